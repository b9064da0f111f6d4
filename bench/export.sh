#!/usr/bin/env bash
# The whole show recorded to each format with /REC /FAST: the AVI (the reference), MP4 and
# WebM straight from the program, and the MP4 converted from the AVI by the ffmpeg command the
# README gives. Prints, per file, the wall time, the CPU time, the speed against the show's real
# time (26695 Ticks, 381.36 s) and the size. Not a test: the numbers depend on the machine and
# its load (the load average is printed first).
#   bench/export.sh             every row
#   bench/export.sh mp4 webm    only those rows (avi, mp4, webm, convert)
set -euo pipefail
cd "$(dirname "$0")/.."
rows=("$@")
[ ${#rows[@]} -eq 0 ] && rows=(avi mp4 webm convert)

tools/install-deps.sh test
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVANDEL_TESTS=OFF \
  -DCORVANDEL_BENCH=OFF >/dev/null
cmake --build build/release --target corvandel >/dev/null
program=$PWD/build/release/corvandel

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
show_seconds=381.36

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores"
printf '%-8s %10s %10s %8s %12s\n' file wall_s cpu_s speed bytes
measure() {  # name output command...
  local name=$1 output=$2
  shift 2
  /usr/bin/time -f '%e %U %S' -o time.txt "$@" >/dev/null 2>err.txt ||
    { echo "$name failed:" >&2; cat err.txt >&2; exit 1; }
  read -r wall user sys <time.txt
  awk -v n="$name" -v w="$wall" -v c="$user" -v k="$sys" -v s="$show_seconds" \
    -v b="$(stat -c %s "$output")" \
    'BEGIN { printf "%-8s %10.1f %10.1f %7.2fx %12d\n", n, w, c + k, s / w, b }'
}
for row in "${rows[@]}"; do
  case $row in
    avi) measure avi show.avi "$program" /REC show.avi /FAST ;;
    mp4) measure mp4 show.mp4 "$program" /REC show.mp4 /FAST ;;
    webm) measure webm show.webm "$program" /REC show.webm /FAST ;;
    convert)
      [ -f show.avi ] || "$program" /REC show.avi /FAST >/dev/null
      measure convert converted.mp4 ffmpeg -v error -y -i show.avi \
        -vf scale=1600:1200:flags=neighbor -c:v libx264 -preset veryfast -tune animation \
        -crf 22 -pix_fmt yuv420p -c:a aac -b:a 96k -movflags +faststart converted.mp4
      ;;
    *) echo "export.sh: unknown row $row (avi, mp4, webm, convert)" >&2; exit 2 ;;
  esac
done
