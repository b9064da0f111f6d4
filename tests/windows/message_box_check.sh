#!/usr/bin/env bash
# The Windows program started as from the desktop (Wine's `start`, which gives it a console of
# its own, as a double click does) says what it would print in a message box: a recording to a
# .mp4 name, which this build cannot make, ends with a box titled CORVANDEL while the console
# window stays hidden; clicking its OK ends the program. Started from a shell (a console shared
# with its parent, as from a command prompt) it shows no box and prints as on Linux.
#   tests/windows/message_box_check.sh CORVANDEL_EXE
# Needs Wine (64-bit), Xvfb (started here when there is no DISPLAY), xdotool and xwininfo.
set -euo pipefail
exe=$(realpath "$1")
root=$(cd "$(dirname "$0")/../.." && pwd)
fail() { echo "message box check: $*" >&2; exit 1; }
export WINEPREFIX=${WINEPREFIX:-$root/build/windows/wineprefix} WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES="winealsa.drv,winepulse.drv,mscoree,mshtml=d"
work=$(mktemp -d)
xvfb=
cleanup() {
  [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ]; then
  Xvfb :"$((90 + RANDOM % 9))" -screen 0 1024x768x24 -displayfd 3 3>"$work/display" >/dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
  export DISPLAY=:$(cat "$work/display")
fi
[ -f "$WINEPREFIX/system.reg" ] || wineboot -i >/dev/null 2>&1
boxes() { xdotool search --onlyvisible --name '^CORVANDEL$' 2>/dev/null || true; }
[ -z "$(boxes)" ] || fail "a CORVANDEL box is open before the check"
cd "$work"

# From a shell: the program's own console is its parent's, so no box; it prints at once.
out=$(timeout 60 wine "$exe" /REC x.mp4 /FAST 2>&1) || true
grep -q "impossible de creer le fichier" <<<"$out" || fail "from a shell, no report: $out"
grep -q "no MP4, WebM, FLAC or Opus export" <<<"$out" || fail "from a shell, no reason: $out"
[ -z "$(boxes)" ] || fail "a box opened for a program started from a shell"

# As from the desktop.
wine start /unix "$exe" /REC x.mp4 /FAST
box=
for _ in $(seq 300); do
  box=$(boxes | head -n 1)
  [ -n "$box" ] && break
  sleep 0.1
done
[ -n "$box" ] || fail "no message box within 30 s of a program started with start"
for console in $(xdotool search --name 'corvandel\.exe$' 2>/dev/null); do
  xwininfo -id "$console" | grep -q IsUnMapped || fail "the program's console is shown"
done
# Several lines of text (the report's three and the reason's): a box taller than one line's.
read -r width height < <(xwininfo -id "$box" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w, h}')
[ "$height" -ge 120 ] || fail "the box is ${width}x${height}: too small for the report"
# OK sits at the middle of the box's bottom.
read -r x y < <(xwininfo -id "$box" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} END {print x, y}')
xdotool mousemove $((x + width / 2)) $((y + height - 22)) click 1
for _ in $(seq 100); do
  [ -z "$(boxes)" ] && break
  sleep 0.1
done
[ -z "$(boxes)" ] || fail "the box stayed after its OK was clicked"
echo "message box check: from a shell no box; as from the desktop a ${width}x${height} box" \
  "with the report, its console hidden, closed by OK"
