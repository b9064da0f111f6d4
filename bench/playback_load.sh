#!/usr/bin/env bash
# Playback under load: the show plays for a minute in a window on a private X server, its sound
# going through SDL's disk audio driver (written to a file at the real pace, as a sound card
# plays), while every other core of the machine is kept busy. Prints the report, with the sound
# underruns (the target is 0), and what the clock thread saw: Ticks counted late.
#   bench/playback_load.sh                 60 seconds, the release build
#   PLAYBACK_SECONDS=20 bench/playback_load.sh /PLAY my.txt
# Arguments go to the program. Not a test: the numbers depend on the machine and its load.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${PLAYBACK_SECONDS:-60}

source bench/lib/load.sh
build_playback_probe
start_private_display
# Every core but one busy.
busy=$(( $(nproc) - 1 ))
keep_cores_busy "$busy"

echo "playback_load: ${seconds} s of playback with $busy other core(s) busy"
DISPLAY=:$display_number SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/played.raw" \
  "$probe" "$seconds" "$@" 2>"$work/err" ||
  { cat "$work/err"; exit 1; }
played=$(stat -c %s "$work/played.raw")
echo "Sound played by the device: $((played / 44100)) s ($played bytes)"
