#!/usr/bin/env bash
# The whole built-in show recorded with /REC /FAST by one encoding thread and by all of them,
# in turns in the same run (ROUNDS rounds, default 3): each one's wall time, the ratio, the
# real-time factor (381.35 s of show) and the peak resident memory, the medians over the rounds;
# the two files compared byte for byte; then, for reference, ffmpeg's ZMBV encoder at its
# fastest (zlib level 1, motion range 1) on the same frames, less the time ffmpeg takes to
# decode them. Not a timed test: a measurement to compare on the same machine.
#   bench/record_show.sh PROGRAM [ROUNDS]      (NO_FFMPEG=1: without the ffmpeg reference)
set -euo pipefail
program=$(realpath "$1")
rounds=${2:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
show_seconds=381.35

# Runs a command under GNU time; appends "wall_seconds peak_kilobytes cpu_seconds" to the
# file $1.
timed() {
  local into=$1
  shift
  /usr/bin/time -f '%e %M %U %S' -o "$work/t.txt" "$@" >/dev/null
  awk '{ printf "%s %s %.2f\n", $1, $2, $3 + $4 }' "$work/t.txt" >"$work/t2.txt"
  mv "$work/t2.txt" "$work/t.txt"
  cat "$work/t.txt" >>"$into"
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

for _ in $(seq "$rounds"); do
  timed one.txt env CORVANDEL_RECORD_THREADS=1 "$program" /REC one.avi /FAST
  timed all.txt env -u CORVANDEL_RECORD_THREADS "$program" /REC all.avi /FAST
  cmp one.avi all.avi || { echo "the two recordings differ"; exit 1; }
  rm -f one.avi
done

one=$(cut -d' ' -f1 one.txt | median)
all=$(cut -d' ' -f1 all.txt | median)
one_kb=$(cut -d' ' -f2 one.txt | median)
all_kb=$(cut -d' ' -f2 all.txt | median)
one_cpu=$(cut -d' ' -f3 one.txt | median)
all_cpu=$(cut -d' ' -f3 all.txt | median)
echo "the whole show, /REC /FAST, $(nproc) cores, median of $rounds rounds (identical files):"
awk -v t="$one" -v k="$one_kb" -v c="$one_cpu" -v s="$show_seconds" \
  'BEGIN { printf "  one encoding thread: %6.2f s wall, x%5.1f real time, %5.2f s CPU, peak RSS %5.1f MB\n", t, s / t, c, k / 1024 }'
awk -v t="$all" -v k="$all_kb" -v c="$all_cpu" -v s="$show_seconds" \
  'BEGIN { printf "  all threads:         %6.2f s wall, x%5.1f real time, %5.2f s CPU, peak RSS %5.1f MB\n", t, s / t, c, k / 1024 }'
awk -v a="$one" -v b="$all" 'BEGIN { printf "  one thread / all threads: %.2f\n", a / b }'

if [ -z "${NO_FFMPEG:-}" ] && command -v ffmpeg >/dev/null; then
  timed decode.txt ffmpeg -v error -i all.avi -an -f null -
  timed encode.txt ffmpeg -v error -i all.avi -an -c:v zmbv -compression_level 1 -me_range 1 \
    -f null -
  decode=$(cut -d' ' -f1 decode.txt)
  encode=$(cut -d' ' -f1 encode.txt)
  awk -v d="$decode" -v e="$encode" -v a="$all" \
    'BEGIN { printf "  ffmpeg ZMBV, level 1, motion range 1: %.2f s (%.2f s with its decoding), %.1f x all threads\n", e - d, e, (e - d) / a }'
fi
