#!/usr/bin/env bash
# The whole show recorded with /REC /FAST by the Windows program under Wine and by the Linux
# build of the same sources, in the same run, in turns: wall and CPU time of each, and the ratio
# Wine / Linux of the wall times (Wine's start included, its prefix made beforehand). Not a
# test: the numbers depend on the machine and its load (the load average is printed first).
#   bench/windows_record.sh [ROUNDS]   (default 2 rounds)
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-2}

./windows.sh >/dev/null
tools/install-deps.sh windows-test
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || echo 1700000000)}
cmake --preset release -B build/windows-linux >/dev/null
cmake --build build/windows-linux -j2 --target corvandel >/dev/null
exe=$PWD/build/windows/corvandel.exe
linux=$PWD/build/windows-linux/corvandel

export WINEPREFIX=$PWD/build/windows/wineprefix WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES="winealsa.drv,winepulse.drv,mscoree,mshtml=d"
unset DISPLAY  # recordings need no window
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true
wineserver -p
[ -f "$WINEPREFIX/system.reg" ] || wineboot -i >/dev/null 2>&1
work=$(mktemp -d)
trap 'wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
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
  echo "$name $wall" >>walls.txt
  sha256sum show.avi | cut -d' ' -f1 >>"$name.sha"
  rm -f show.avi
}
for round in $(seq "$rounds"); do
  measure linux "$round" "$linux"
  measure wine "$round" wine "$exe"
done
[ "$(sort -u linux.sha wine.sha | wc -l)" -eq 1 ] || { echo "the recordings differ" >&2; exit 1; }
awk '{ sum[$1] += $2; n[$1]++ }
  END { printf "mean wall: linux %.1f s, wine %.1f s; wine / linux = %.2f (identical files)\n",
        sum["linux"] / n["linux"], sum["wine"] / n["wine"],
        (sum["wine"] / n["wine"]) / (sum["linux"] / n["linux"]) }' walls.txt
