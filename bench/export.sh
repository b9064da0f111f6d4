#!/usr/bin/env bash
# The whole show recorded to each format with /REC /FAST: the AVI (the reference), MP4 and
# WebM straight from the program, the sound alone (WAV, FLAC, Ogg Opus), and the MP4 converted
# from the AVI by the ffmpeg command the README gives; the MP4 and WebM also at the variable
# rate (mp4-vfr, webm-vfr: repeated pictures not sent again), against the constant default in
# the same run. Prints, per file, the wall time, the CPU
# time, the speed against the show's real time (26695 Ticks, 381.36 s), the peak memory
# (maximum resident set), the size and, for the pictures, the PSNR against the AVI's frames
# scaled 5x6 by nearest neighbour (every tenth Tick of the show, compared in BT.709 YUV 4:2:0
# as the export encodes; the export's pictures taken at each Tick's time). Not a test: the
# numbers depend on the machine and its load (the load average is printed first).
#   bench/export.sh                 every row
#   bench/export.sh mp4 mp4-vfr     only those rows (avi, mp4, mp4-vfr, webm, webm-vfr, wav,
#                                   flac, opus, convert)
#   CORES=2,3 bench/export.sh       each row pinned to those cores (taskset)
#   PSNR=0 bench/export.sh          without the PSNR column (it takes minutes per format)
set -euo pipefail
cd "$(dirname "$0")/.."
rows=("$@")
[ ${#rows[@]} -eq 0 ] && rows=(avi mp4 mp4-vfr webm webm-vfr wav flac opus convert)
pin=()
[ -n "${CORES:-}" ] && pin=(taskset -c "$CORES")

tools/install-deps.sh test
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVANDEL_TESTS=OFF \
  -DCORVANDEL_BENCH=OFF >/dev/null
cmake --build build/release >/dev/null
program=$PWD/build/release/corvandel

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
show_seconds=381.36

# PSNR of a picture file's frames against the AVI's, in RGB, over every tenth Tick.
psnr() {  # file
  [ "${PSNR:-1}" = 0 ] && { echo "-"; return; }
  [ -f show.avi ] || "$program" /REC show.avi /FAST >/dev/null
  ffmpeg -v error -nostats -i "$1" -i show.avi -lavfi \
    "[0:v]fps=70,select='not(mod(n\,10))',format=yuv420p[a];
     [1:v]select='not(mod(n\,10))',scale=1600:1200:flags=neighbor:out_color_matrix=bt709:out_range=tv,format=yuv420p[b];
     [a][b]psnr=stats_file=psnr.txt" -f null - 2>/dev/null
  awk '{ for (i = 1; i <= NF; i++) if ($i ~ /^mse_avg:/) { split($i, v, ":"); s += v[2]; n++ } }
       END { if (n == 0) print "-"; else if (s == 0) print "inf";
             else printf "%.2f", 10 * log(255 * 255 / (s / n)) / log(10) }' psnr.txt
}

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores"
printf '%-8s %9s %9s %8s %9s %12s %9s\n' file wall_s cpu_s speed peak_MB bytes psnr_dB
measure() {  # name output pictures(0/1) command...
  local name=$1 output=$2 pictures=$3
  shift 3
  /usr/bin/time -f '%e %U %S %M' -o time.txt "${pin[@]}" "$@" >/dev/null 2>err.txt ||
    { echo "$name failed:" >&2; cat err.txt >&2; exit 1; }
  read -r wall user sys peak <time.txt
  local quality=-
  [ "$pictures" = 1 ] && quality=$(psnr "$output")
  awk -v n="$name" -v w="$wall" -v c="$user" -v k="$sys" -v s="$show_seconds" -v p="$peak" \
    -v b="$(stat -c %s "$output")" -v q="$quality" \
    'BEGIN { printf "%-8s %9.1f %9.1f %7.2fx %9.1f %12d %9s\n", n, w, c + k, s / w, p / 1024, b, q }'
}
for row in "${rows[@]}"; do
  case $row in
    avi) measure avi show.avi 0 "$program" /REC show.avi /FAST ;;
    mp4 | webm | wav | flac | opus)
      pictures=0
      case $row in mp4 | webm) pictures=1 ;; esac
      measure "$row" "show.$row" "$pictures" "$program" /REC "show.$row" /FAST
      ;;
    mp4-vfr | webm-vfr)
      format=${row%-vfr}
      measure "$row" "variable.$format" 1 env CORVANDEL_EXPORT_RATE=variable "$program" /REC \
        "variable.$format" /FAST
      ;;
    convert)
      [ -f show.avi ] || "$program" /REC show.avi /FAST >/dev/null
      measure convert converted.mp4 1 ffmpeg -v error -y -i show.avi \
        -vf scale=1600:1200:flags=neighbor -c:v libx264 -preset veryfast -tune animation \
        -crf 22 -pix_fmt yuv420p -c:a aac -b:a 96k -movflags +faststart converted.mp4
      ;;
    *) echo "export.sh: unknown row $row (avi, mp4, mp4-vfr, webm, webm-vfr, wav, flac, opus, convert)" >&2
      exit 2 ;;
  esac
done
