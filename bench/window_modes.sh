#!/usr/bin/env bash
# Playback CPU in a window for each way of drawing it: nearest, sharp, integer and sharp with the
# CRT look, at 1280x960 and 1920x1440, on a private Xvfb with SDL's software renderer (no GPU),
# the program held to two cores. Each run is the release build's playback probe for SECONDS
# (default 20) with its sound through SDL's disk driver; printed: the CPU seconds, the share of
# one core, the ratio against the nearest-neighbour window at the same size measured in the same
# run, and the Ticks the clock counted late (the target is 0). Not a timed test: a measurement
# to compare the modes on the same machine.
#   bench/window_modes.sh [SECONDS]
# WINDOW_MODES_SIZES="1920x1440" measures one size, WINDOW_MODES_MODES="sharp+crt" one mode
# beside nearest, WINDOW_MODES_CORES=2,3 other cores.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
cores=${WINDOW_MODES_CORES:-0,1}
cmake --preset release >/dev/null
cmake --build build/release --target corvandel-playback-probe >/dev/null
probe=$(realpath build/release/corvandel-playback-probe)

work=$(mktemp -d)
xvfb=
trap 'kill $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT
exec {ready}<> <(:)
Xvfb -displayfd "$ready" -screen 0 2000x1500x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
read -r -u "$ready" display_number
exec {ready}>&-
export DISPLAY=:$display_number

# One run: prints "CPU_SECONDS LATE_TICKS".
run() {
  local size=$1
  shift
  (
    cd "$work"
    SDL_RENDER_DRIVER=software SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null \
      /usr/bin/time -f '%U %S' -o times.txt taskset -c "$cores" "$probe" "$seconds" "$@" \
      >report.txt 2>/dev/null &
    runner=$!
    id=$(timeout 30 xdotool search --sync --name CORVANDEL | head -1)
    xdotool windowmove "$id" 0 0 windowsize "$id" "${size%x*}" "${size#*x}"
    wait "$runner"
    read -r user system <times.txt
    late=$(sed -n 's/^Late Ticks (counted by a late firing): //p' report.txt)
    echo "$(awk -v u="$user" -v s="$system" 'BEGIN { printf "%.2f", u + s }') ${late:-?}"
  )
}

printf '%-10s %-14s %8s %8s %9s %6s\n' size mode cpu_s core_% vs_near late
for size in ${WINDOW_MODES_SIZES:-1280x960 1920x1440}; do
  read -r base base_late < <(run "$size" /SCALE nearest)
  printf '%-10s %-14s %8s %8.1f %9s %6s\n' "$size" nearest "$base" \
    "$(awk -v c="$base" -v t="$seconds" 'BEGIN { print 100 * c / t }')" 1.00 "$base_late"
  for mode in ${WINDOW_MODES_MODES:-sharp integer sharp+crt}; do
    mode=${mode/+/ }
    set -- /SCALE "${mode% *}"
    [ "$mode" = "sharp crt" ] && set -- "$@" /LOOK crt
    read -r cpu late < <(run "$size" "$@")
    printf '%-10s %-14s %8s %8.1f %9.2f %6s\n' "$size" "$mode" "$cpu" \
      "$(awk -v c="$cpu" -v t="$seconds" 'BEGIN { print 100 * c / t }')" \
      "$(awk -v c="$cpu" -v b="$base" 'BEGIN { print (b > 0 ? c / b : 0) }')" "$late"
  done
done
