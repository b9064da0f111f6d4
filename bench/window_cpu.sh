#!/usr/bin/env bash
# CPU time of playback in a real window: runs the program under a private Xvfb with SDL's
# software renderer and its disk audio driver for SECONDS (default 60), ends it with SIGTERM as
# a user's Ctrl+C would, and prints the process's user and system CPU seconds and the share of
# one core. Not a timed test: a measurement to compare builds on the same machine.
#   bench/window_cpu.sh PROGRAM [SECONDS]
set -euo pipefail
program=$(realpath "$1")
seconds=${2:-60}
work=$(mktemp -d)
trap 'kill "${xvfb:-}" 2>/dev/null || true; rm -rf "$work"' EXIT
display=:$((200 + $$ % 300))
Xvfb "$display" -screen 0 1400x1100x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
cd "$work"
DISPLAY=$display SDL_RENDER_DRIVER=software SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null \
  /usr/bin/time -f '%U %S' -o times.txt "$program" > report.txt 2>/dev/null &
runner=$!
sleep "$seconds"
pkill -TERM -P "$runner" 2>/dev/null || true
wait "$runner" || true
read -r user system < times.txt
awk -v u="$user" -v s="$system" -v t="$seconds" \
  'BEGIN { printf "user %.2f s, system %.2f s, %.1f %% of one core over %d s\n", u, s, 100 * (u + s) / t, t }'
grep 'Trous de son' report.txt
