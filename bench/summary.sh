#!/usr/bin/env bash
# Every speed figure of the program in one table, measured in one run on the cores given, each
# beside the baseline it is judged against (measured in the same run where it can be) and the
# ratio of the two. Rows:
#   avi          the whole show, /REC show.avi /FAST, against its floor: the show alone
#                (/REC show.wav /FAST: the drawing and sound without the pictures' encoding)
#                plus writing as many bytes as the AVI holds
#   avi.floor    that floor itself, and the show alone against real time
#   mp4, webm    the whole show, /REC /FAST, against the show's real time (381.36 s)
#   mp4.2160     a 60 s clip at /SIZE 2160 against its real time (skipped with a note when the
#                program refuses or ignores the size, or has no MP4 export)
#   seek         the seek benchmark (bench/seek.cpp): median and worst seek against a straight
#                fixed-time run of the whole show
#   page         bench/page_cpu.sh's figure, when that script exists (else a note)
#   start        bench/start.sh: --version's peak memory against a minimal SDL2 program's, the
#                first picture against the 0.1 s it should take at most, and the CPU time up
#                to it
# Not a test: the figures depend on the machine and its load (printed first). PSNR and sizes of
# the exports: bench/export.sh.
#   bench/summary.sh [CPUS]        e.g. bench/summary.sh 2,3 (taskset -c); default: every core
set -euo pipefail
cd "$(dirname "$0")/.."
cpus=${1:-}
pin=()
[ -n "$cpus" ] && pin=(taskset -c "$cpus")

tools/install-deps.sh test >/dev/null
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVANDEL_TESTS=OFF \
  -DCORVANDEL_BENCH=OFF >/dev/null
cmake --build build/release >/dev/null
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVANDEL_TESTS=OFF \
  -DCORVANDEL_BENCH=ON >/dev/null
cmake --build build/bench --target bench_show >/dev/null
program=$PWD/build/release/corvandel
repo=$PWD

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
show_seconds=381.36

echo "$(date -u '+%Y-%m-%d %H:%M UTC'), cores ${cpus:-all} of $(nproc)," \
  "load average $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-10s %-34s %12s %-28s %12s %9s\n' row measure figure baseline base_figure ratio
row() {  # name measure figure baseline base_figure  (ratio = figure / base_figure)
  awk -v r="$1" -v m="$2" -v f="$3" -v b="$4" -v g="$5" 'BEGIN {
    ratio = (g + 0 > 0 && f + 0 > 0) ? sprintf("%.2f", f / g) : "-"
    printf "%-10s %-34s %12s %-28s %12s %9s\n", r, m, f, b, g, ratio }'
}
note() { printf '%-10s %s\n' "$1" "$2"; }

# Wall seconds of a pinned command (its output thrown away); fails the script if it fails.
wall() {
  /usr/bin/time -f '%e' -o "$work/t" "${pin[@]}" "$@" >/dev/null 2>"$work/err" ||
    { echo "failed: $*" >&2; cat "$work/err" >&2; exit 1; }
  cat "$work/t"
}

# The AVI and its floor.
avi_s=$(wall "$program" /REC show.avi /FAST)
avi_bytes=$(stat -c %s show.avi)
rm -f show.avi
show_s=$(wall "$program" /REC show.wav /FAST)
rm -f show.wav
write_s=$(wall sh -c "head -c $avi_bytes /dev/zero >written.bin")
rm -f written.bin
floor_s=$(awk -v a="$show_s" -v b="$write_s" 'BEGIN { printf "%.2f", a + b }')
row avi "whole show, wall s" "$avi_s" "show alone + write" "$floor_s"
row avi "whole show, times real time" \
  "$(awk -v w="$avi_s" -v s=$show_seconds 'BEGIN { printf "%.1f", s / w }')" "target" 250
row avi.floor "show alone (/REC show.wav), wall s" "$show_s" "whole-show AVI" "$avi_s"
row avi.floor "write $((avi_bytes / 1000000)) MB, wall s" "$write_s" "whole-show AVI" "$avi_s"

# The exports, when this build has them.
times_real() {  # seconds-of-show wall
  awk -v s="$1" -v w="$2" 'BEGIN { printf "%.2f", s / w }'
}
if "$program" /REC probe.mp4 /FAST /TIME 0:01 >/dev/null 2>"$work/probe"; then
  rm -f probe.mp4
  for format in mp4 webm; do
    s=$(wall "$program" /REC "show.$format" /FAST)
    rm -f "show.$format"
    row "$format" "whole show, times real time" "$(times_real $show_seconds "$s")" \
      "real time" 1
  done
  # A program without the size takes /SIZE for an unknown word and makes 1600x1200: the
  # height of what it made says.
  height=0
  if "$program" /REC probe.mp4 /FAST /SIZE 2160 /TIME 0:01 >/dev/null 2>"$work/probe"; then
    height=$(ffprobe -v error -select_streams v:0 -show_entries stream=height -of csv=p=0 \
      probe.mp4 || echo 0)
    [ "$height" = 2160 ] || echo "it made ${height} lines" >"$work/probe"
  fi
  rm -f probe.mp4
  if [ "$height" = 2160 ]; then
    s=$(wall "$program" /REC big.mp4 /FAST /SIZE 2160 /START 1:00 /TIME 1:00)
    rm -f big.mp4
    row mp4.2160 "60 s clip, times real time" "$(times_real 60 "$s")" "real time" 1
  else
    note mp4.2160 "skipped: no /SIZE 2160 in this program ($(head -c 100 "$work/probe"))"
  fi
else
  note mp4 "skipped: no MP4 export ($(head -c 100 "$work/probe"))"
fi

# The seek benchmark.
"${pin[@]}" "$repo/build/bench/bench/bench_show" --benchmark_filter=BM_SeekLatency \
  --benchmark_format=json >seek.json 2>/dev/null
read -r straight median worst < <(python3 -c '
import json, sys
b = [x for x in json.load(open("seek.json"))["benchmarks"] if x.get("run_type") != "aggregate"][0]
print(b["straight_s"], b["median_s"], b["worst_s"])')
row seek "median seek, s" "$(printf '%.3f' "$median")" "straight run of the show" \
  "$(printf '%.3f' "$straight")"
row seek "worst seek, s" "$(printf '%.3f' "$worst")" "straight run of the show" \
  "$(printf '%.3f' "$straight")"

# The page.
if [ -x "$repo/bench/page_cpu.sh" ]; then
  "${pin[@]}" "$repo/bench/page_cpu.sh" >page.txt 2>&1 || true
  note page "bench/page_cpu.sh: $(tail -n 1 page.txt)"
else
  note page "skipped: bench/page_cpu.sh is not in this tree"
fi

# The start.
"${pin[@]}" "$repo/bench/start.sh" 11 >start.txt 2>&1
peak=$(awk '$1 == "version" && $2 == "after" { print $5 }' start.txt)
yard=$(awk '$1 == "version" && $2 == "yardstick" { print $5 }' start.txt)
field() { grep '^after:' start.txt | tr ' ' '\n' | awk -F= -v f="$1" '$1 == f { print $2 }'; }
row start "--version, peak MiB" "$peak" "minimal SDL2 program" "$yard"
row start "first picture, wall ms" "$(field picture_ms)" "target" 100
row start "first picture, CPU ms" "$(field cpu_picture_ms)" "first picture, wall ms" \
  "$(field picture_ms)"
