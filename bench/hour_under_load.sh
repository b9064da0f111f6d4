#!/usr/bin/env bash
# An hour of playback under load: the show plays in a window on a private X server for an hour
# (it starts again after its last scene), its sound going through SDL's disk audio driver (which
# consumes it at the real pace, as a sound card plays), while one busy process per core keeps
# every core of the machine busy. Prints the report's sound underruns, the Ticks the clock
# counted late, and the process's memory: the peak resident size at five minutes and at the end
# (the target: no more than 5 % above), with a sample every minute in between.
#   bench/hour_under_load.sh                      an hour, the release build's probe
#   HOUR_SECONDS=600 bench/hour_under_load.sh     ten minutes
#   HOUR_PROBE=path/to/corvandel-playback-probe bench/hour_under_load.sh   a probe already built
#   HOUR_BUSY=0 bench/hour_under_load.sh          no busy process: the idle machine, to compare
# Targets: 0 underruns, 0 late Ticks, peak at the end <= 1.05 x peak at five minutes. Not a test:
# the figures depend on the machine and its load.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${HOUR_SECONDS:-3600}
early=${HOUR_EARLY_SECONDS:-300}  # the early peak is read this long after the start
every=${HOUR_SAMPLE_SECONDS:-60}   # memory sampled this often

source bench/lib/load.sh
probe=${HOUR_PROBE:-}
[ -n "$probe" ] || build_playback_probe
probe=$(realpath "$probe")
start_private_display
# Every core busy (or HOUR_BUSY processes).
cores=$(nproc)
busy=${HOUR_BUSY:-$cores}
keep_cores_busy "$busy"

# The peak resident size so far (VmHWM) and the resident size now (VmRSS), in kB.
memory() { awk '/^VmHWM:/ { h = $2 } /^VmRSS:/ { r = $2 } END { print h, r }' "/proc/$1/status"; }

echo "hour_under_load: ${seconds} s of playback in a window, $busy busy process(es) on $cores core(s)"
echo "started $(date -u '+%Y-%m-%d %H:%M:%S UTC'), load average $(cut -d' ' -f1-3 /proc/loadavg)"
(cd "$work" && exec env DISPLAY=":$display_number" SDL_AUDIODRIVER=disk \
  SDL_DISKAUDIOFILE=/dev/null "$probe" "$seconds" >"$work/out" 2>"$work/err") &
player=$!
pids+=("$player")

start=$(date +%s)
early_peak=
echo "second  peak kB  now kB  load"
while kill -0 "$player" 2>/dev/null; do
  sleep "$every" &
  wait $! || true
  kill -0 "$player" 2>/dev/null || break
  elapsed=$(($(date +%s) - start))
  read -r peak now < <(memory "$player") || break
  if [ -z "$early_peak" ] && [ "$elapsed" -ge "$early" ]; then early_peak=$peak; fi
  last_peak=$peak
  printf '%6d  %7d  %6d  %s\n' "$elapsed" "$peak" "$now" "$(cut -d' ' -f1 /proc/loadavg)"
done
status=0
wait "$player" || status=$?
if [ "$status" != 0 ]; then
  cat "$work/err"
  echo "hour_under_load: the program ended with status $status"
  exit 1
fi
echo "ended $(date -u '+%Y-%m-%d %H:%M:%S UTC')"
cat "$work/out"
[ -s "$work/err" ] && sed 's/^/stderr: /' "$work/err"
if [ -n "$early_peak" ]; then
  awk -v a="$early_peak" -v b="$last_peak" -v e="$early" 'BEGIN {
    printf "Peak memory: %d kB at %d s, %d kB at the end: %+.2f %%\n", a, e, b, 100 * (b - a) / a }'
fi
