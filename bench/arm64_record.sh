#!/usr/bin/env bash
# The whole show recorded with /REC /FAST by the arm64 program under qemu-aarch64-static and by
# the amd64 build of the same sources, in the same run, in turns: wall and CPU time of each, and
# the ratio qemu / native of the wall times. Not a test, and nothing about a real ARM machine's
# speed (the emulator translates every instruction): the numbers depend on this machine and its
# load (the load average is printed first). The two files must be the same.
#   bench/arm64_record.sh [ROUNDS]   (default 2 rounds)
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-2}

export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || echo 1700000000)}
./arm64.sh >/dev/null
cmake -S . -B build/arm64-amd64 -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVANDEL_TESTS=OFF \
  -DCORVANDEL_BENCH=OFF >/dev/null
cmake --build build/arm64-amd64 -j2 --target corvandel >/dev/null
arm=$PWD/build/arm64/corvandel
native=$PWD/build/arm64-amd64/corvandel
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores"
printf '%-7s %6s %10s %10s\n' program round wall_s cpu_s
measure() {  # name round command...
  local name=$1 round=$2
  shift 2
  /usr/bin/time -f '%e %U %S' -o time.txt "$@" /REC show.avi /FAST >/dev/null 2>err.txt ||
    { echo "$name failed:" >&2; cat err.txt >&2; exit 1; }
  read -r wall user sys <time.txt
  printf '%-7s %6d %10.1f %10.1f\n' "$name" "$round" "$wall" "$(echo "$user + $sys" | bc)"
  echo "$name $wall $(echo "$user + $sys" | bc)" >>walls.txt
  sha256sum show.avi | cut -d' ' -f1 >>"$name.sha"
  rm -f show.avi
}
for round in $(seq "$rounds"); do
  measure native "$round" "$native"
  measure qemu "$round" qemu-aarch64-static "$arm"
done
[ "$(sort -u native.sha qemu.sha | wc -l)" -eq 1 ] || { echo "the recordings differ" >&2; exit 1; }
awk '{ wall[$1] += $2; cpu[$1] += $3; n[$1]++ }
  END { printf "mean wall: native %.1f s, qemu %.1f s; qemu / native = %.2f (CPU %.2f; identical files)\n",
        wall["native"] / n["native"], wall["qemu"] / n["qemu"],
        (wall["qemu"] / n["qemu"]) / (wall["native"] / n["native"]),
        (cpu["qemu"] / n["qemu"]) / (cpu["native"] / n["native"]) }' walls.txt
