#!/usr/bin/env bash
# The sound device coming and going under a playing show, on a real sound server this test
# starts itself: a private PulseAudio with a null sink (the show's sound recorded from the
# sink's monitor) and a private X server for the window. The sink is unloaded mid-show: the show
# goes on, saying so in one line on standard error; the sink is loaded again: the sound comes
# back by itself. Then the server itself is restarted: the sound comes back again. The show ends
# as Ctrl+C ends it, with its report and status 0.
#   tests/platform/sound_server_check.sh PROGRAM
set -euo pipefail
program=$(realpath "$1")
for tool in Xvfb pulseaudio pactl parec xdotool; do
  command -v "$tool" >/dev/null || { echo "sound_server_check: $tool is missing (tools/install-deps.sh test)"; exit 1; }
done

work=$(mktemp -d)
xvfb=
server=
show=
cleanup() {
  for pid in $show $server $xvfb; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "sound_server_check: $*"
  [ -f "$work/err" ] && sed 's/^/  program stderr: /' "$work/err"
  [ -f "$work/pulse.log" ] && tail -n 20 "$work/pulse.log" | sed 's/^/  pulseaudio: /'
  exit 1
}

# A private display; Xvfb writes its number to the pipe once it is ready.
exec {ready}<> <(:)
Xvfb -displayfd "$ready" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
read -r -t 30 -u "$ready" display_number || fail "Xvfb did not start"
exec {ready}>&-
export DISPLAY=":$display_number"

# A private PulseAudio: its own runtime, state and home folders, a socket that needs no cookie,
# no module but the protocol (the null sink is loaded and unloaded by the test), never exiting
# when idle. Run as root it warns that it is not meant to be; it works all the same. Clients
# find it by PULSE_SERVER and never start a server of their own.
mkdir -p "$work/pulse/run" "$work/pulse/state" "$work/pulse/home"
export PULSE_RUNTIME_PATH="$work/pulse/run" PULSE_STATE_PATH="$work/pulse/state"
export PULSE_SERVER="unix:$work/pulse/run/native"
echo "autospawn = no" >"$work/pulse/client.conf"
export PULSE_CLIENTCONFIG="$work/pulse/client.conf"
start_server() {
  HOME="$work/pulse/home" XDG_RUNTIME_DIR="$work/pulse/run" pulseaudio -n --daemonize=no \
    --exit-idle-time=-1 --disallow-exit --disallow-module-loading=no --log-target=stderr \
    -L "module-native-protocol-unix socket=$work/pulse/run/native auth-anonymous=1" \
    >>"$work/pulse.log" 2>&1 &
  server=$!
  for _ in $(seq 100); do pactl info >/dev/null 2>&1 && return 0; sleep 0.1; done
  fail "PulseAudio did not start"
}
load_sink() { pactl load-module module-null-sink sink_name=show rate=22050 channels=1; }

# The loudest sample the sink played over the next `seconds`, from its monitor (0: silence).
loudest() {
  timeout "$1" parec --device=show.monitor --raw --format=s16le --channels=1 --rate=22050 \
    --latency-msec=50 2>/dev/null | od -An -v -td2 -w2 |
    awk '{ v = $1 < 0 ? -$1 : $1; if (v > m) m = v } END { print m + 0 }' || true
}
# Waits up to `seconds` for the sink to play sound (the show's).
wait_for_sound() {
  local until=$(($(date +%s) + $1))
  while [ "$(date +%s)" -lt "$until" ]; do
    kill -0 "$show" 2>/dev/null || fail "the program ended"
    [ "$(loudest 1)" -gt 100 ] && return 0
  done
  return 1
}
lines_gone() { grep -c 'sound device went away' "$work/err" || true; }
wait_for_lines() {
  for _ in $(seq 100); do [ "$(lines_gone)" -ge "$1" ] && return 0; sleep 0.1; done
  return 1
}

start_server
load_sink >/dev/null
pactl set-default-sink show

# Built with AddressSanitizer, the program is not checked for leaks here: when its server goes
# away, PulseAudio's client library and SDL's audio driver keep blocks of the dead connection
# (and, through them, of the window's GL driver) that the program cannot reach to free. The
# other tests check the program's own allocations for leaks.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

# The opening, then the heartbeat of scene 4: sound all along from 11 s into the show.
printf '0\n4\n' >"$work/play.txt"
(cd "$work" && SDL_AUDIODRIVER=pulseaudio exec "$program" /PLAY play.txt >"$work/out" 2>"$work/err") &
show=$!
wait_for_sound 90 || fail "no sound from the show on the sink"
echo "sound_server_check: the show plays on the sink"

# The sink goes away mid-show: one line, and the show goes on.
pactl unload-module module-null-sink
wait_for_lines 1 || fail "no line when the sound device went away"
sleep 3
kill -0 "$show" 2>/dev/null || fail "the program ended when the sound device went away"
[ "$(lines_gone)" -eq 1 ] || fail "$(lines_gone) lines for one loss"
echo "sound_server_check: the sink unloaded: one line, the show goes on"

# A sink again: the sound comes back by itself.
load_sink >/dev/null
pactl set-default-sink show
wait_for_sound 30 || fail "the sound did not come back when the sink was loaded again"
[ -n "$(pactl list short sink-inputs)" ] || fail "no stream on the sink"
echo "sound_server_check: the sink loaded again: the sound is back"

# The server restarted: gone once more, back once more.
kill "$server"
wait "$server" 2>/dev/null || true
wait_for_lines 2 || fail "no line when the sound server went away"
sleep 2
kill -0 "$show" 2>/dev/null || fail "the program ended when the sound server went away"
start_server
load_sink >/dev/null
pactl set-default-sink show
wait_for_sound 30 || fail "the sound did not come back when the server started again"
echo "sound_server_check: the server restarted: the sound is back"

# Ctrl+C: the show ends with its report.
kill -INT "$show"
status=0
wait "$show" || status=$?
show=
[ "$status" -eq 0 ] || fail "status $status after Ctrl+C"
grep -q '^Trous de son (sous-alimentations) : [0-9]*$' "$work/out" || fail "no report: $(cat "$work/out")"
[ "$(lines_gone)" -eq 2 ] || fail "$(lines_gone) lines for two losses"
other=$(grep -v 'sound device went away' "$work/err" || true)
[ -z "$other" ] || fail "more on standard error than the two lines"
echo "sound_server_check: ended with the report ($(head -n 1 "$work/out"))"
