#!/usr/bin/env bash
# The Windows program under Wine, checked against the Linux build of the same sources and date:
# --help and --version; the lines of a missing playlist and an unknown option; recordings byte
# for byte the Linux build's (a looping, fading playlist run on one, two and all encoding
# threads, under names outside ASCII, and the whole show); Ctrl+C during a recording; and a
# window run on a virtual screen (the picture in 4:3, Space freezes it, F12 writes the frame as
# a 1600x1200 PNG whose pixels are the Linux recording's frame, the seek keys move the paused
# show to their targets' frames, Escape ends with status 0).
#   tests/windows/windows_test.sh CORVANDEL_EXE LINUX_CORVANDEL
# Needs Wine (64-bit), Xvfb (started here when there is no DISPLAY), xdotool, xwininfo, ffmpeg
# and python3; windows.sh --test installs them. Works in build/windows/test.
set -euo pipefail
exe=$(realpath "$1")
linux=$(realpath "$2")
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$root/build/windows/test
rm -rf "$work"
mkdir -p "$work"
cd "$work"

export WINEPREFIX=$root/build/windows/wineprefix WINEARCH=win64 WINEDEBUG=-all
# A test machine has no sound card: Wine's sound drivers stay unloaded (the program says once
# that the show is silent, as on Linux), and so do its .NET and HTML engines' installers.
export WINEDLLOVERRIDES="winealsa.drv,winepulse.drv,mscoree,mshtml=d"
# Wine turns the command line into UTF-16 and file names back by the locale's character set.
export LC_ALL=C.UTF-8

failures=0
fail() {
  echo "windows_test: FAIL: $*" >&2
  failures=$((failures + 1))
}
pass() { echo "windows_test: ok: $*"; }

xvfb_pid=""
cleanup() {
  wineserver -k 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT

# A screen for the window run, unless there is one.
if [ -z "${DISPLAY:-}" ]; then
  Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
  done
  export DISPLAY=:$(cat "$work/display")
fi
echo "windows_test: display $DISPLAY"

# The prefix is made once (slow: a minute), then one server stays for the whole run (a server
# left from an earlier run may serve a screen that is gone: it goes first).
started=$SECONDS
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true
mkdir -p "$WINEPREFIX"  # the server starts in the prefix's folder: a clean clone has none yet
wineserver -p
[ -f "$WINEPREFIX/system.reg" ] || wineboot -i >/dev/null 2>&1
echo "windows_test: Wine ready in $((SECONDS - started)) s"

win() { wine "$exe" "$@"; }

# Runs `program args...` in folder `dir`: its standard output in out, standard error in err
# (line ends as on Linux), its status in status.
run_in() {
  local dir=$1
  shift
  mkdir -p "$dir"
  local status=0
  (cd "$dir" && "$@" >out.raw 2>err.raw) || status=$?
  tr -d '\r' <"$dir/out.raw" >"$dir/out"
  tr -d '\r' <"$dir/err.raw" >"$dir/err"
  echo "$status" >"$dir/status"
}

same_run() {
  local what=$1 a=$2 b=$3
  if cmp -s "$a/out" "$b/out" && cmp -s "$a/err" "$b/err" && cmp -s "$a/status" "$b/status"; then
    pass "$what: the same output, messages and status as Linux"
  else
    fail "$what: differs from Linux"
    diff "$b/out" "$a/out" >&2 || true
    diff "$b/err" "$a/err" >&2 || true
    echo "status: Linux $(cat "$b/status"), Windows $(cat "$a/status")" >&2
  fi
}

# Starts the Windows program with the arguments after $1 in the folder $1, in the background
# (its output in out.raw and err.raw, its status in status once it has ended; the subshell's
# process in `runner`), and waits for its window: `window`, "" when none opened.
start_window() {
  local dir=$1
  shift
  mkdir -p "$dir"
  # (set -e holds in the subshell: the status is caught, not left to end it.)
  (cd "$dir" && code=0 && { wine "$exe" "$@" >out.raw 2>err.raw || code=$?; } &&
    echo $code >status) &
  runner=$!
  window=$(timeout 120 xdotool search --sync --name '^CORVANDEL' | head -1 || true)
}
focus_window() { xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"; }

# --- --help and --version ----------------------------------------------------------------
for option in --help --version; do
  run_in "w$option" win "$option"
  run_in "l$option" "$linux" "$option"
  same_run "$option" "w$option" "l$option"
done

# --- a missing playlist and an unknown option ---------------------------------------------
run_in w-bad win /REC bad.avi /FAST /TIME 1 /PLAY absent.txt /BOGUS
run_in l-bad "$linux" /REC bad.avi /FAST /TIME 1 /PLAY absent.txt /BOGUS
same_run "a missing /PLAY file and an unknown option" w-bad l-bad
if grep -q 'absent.txt' w-bad/err && grep -q '"/BOGUS" is not an option' w-bad/err; then
  pass "their lines are on standard error"
else
  fail "the lines of a missing playlist and an unknown option are not on standard error"
fi

# --- MP4: no FFmpeg in the Windows build, the line and status of a Linux build without it ----
run_in w-mp4 win /REC show.mp4 /FAST /TIME 1
if [ "$(cat w-mp4/status)" = 1 ] && grep -q 'this build has no MP4, WebM, FLAC or Opus export' w-mp4/err; then
  pass "an .mp4 name: status 1 and the line of a build without FFmpeg"
else
  fail "an .mp4 name: status $(cat w-mp4/status), $(tr '\n' '|' <w-mp4/err)"
fi

# --- a looping, fading playlist run under names outside ASCII -----------------------------
# The playlist has Windows line ends and a comment; the show loops over it for 20 s.
playlist_text=$'# deux scènes\r\n5\r\n3\r\n'
mkdir -p l-loop
printf '%s' "$playlist_text" >"l-loop/liste é.txt"
run_in l-loop "$linux" /REC "vidéo démo.avi" /FAST /PLAY "liste é.txt" /TIME 0:20 /FADE 5
reference=$(sha256sum <"l-loop/vidéo démo.avi" | cut -d' ' -f1)
for threads in 1 2 all; do
  dir=w-loop-$threads
  mkdir -p "$dir"
  printf '%s' "$playlist_text" >"$dir/liste é.txt"
  # "all": one encoding thread per core, as without the variable.
  [ "$threads" = all ] && count="" || count=$threads
  CORVANDEL_RECORD_THREADS=$count run_in "$dir" win /REC "vidéo démo.avi" /FAST \
    /PLAY "liste é.txt" /TIME 0:20 /FADE 5
  if [ -f "$dir/vidéo démo.avi" ] &&
    [ "$(sha256sum <"$dir/vidéo démo.avi" | cut -d' ' -f1)" = "$reference" ]; then
    pass "playlist run, $threads encoding thread(s): the AVI is the Linux build's ($reference)"
  else
    fail "playlist run, $threads encoding thread(s): the AVI differs from the Linux build's"
  fi
  same_run "playlist run, $threads encoding thread(s)" "$dir" l-loop
done

# --- Ctrl+C during a recording: a complete file and status 130 ----------------------------
mkdir -p w-int
# (set -e holds in the subshell: the status is caught, not left to end it.)
(cd w-int && code=0 && { wine "$exe" /REC int.avi /TIME 0:30 >out.raw 2>err.raw || code=$?; } &&
  echo $code >status) &
runner=$!
for _ in $(seq 120); do
  [ -s w-int/int.avi ] && break
  sleep 0.5
done
sleep 2
pid=$(pgrep -f 'corvandel.exe /REC int.avi' | head -1 || true)
[ -n "$pid" ] && kill -INT "$pid"
wait "$runner" || true
if [ "$(cat w-int/status)" = 130 ] && tr -d '\r' <w-int/out.raw | grep -q '^Enregistrement int.avi : termine$' &&
  [ -z "$(ffmpeg -v error -i w-int/int.avi -f null - 2>&1)" ]; then
  pass "Ctrl+C ended the recording with status 130 and a complete file"
else
  fail "Ctrl+C: status $(cat w-int/status), report: $(tr -d '\r' <w-int/out.raw | tr '\n' '|')"
fi

# --- the whole show -----------------------------------------------------------------------
started=$SECONDS
run_in w-show win /REC show.avi /FAST
windows_time=$((SECONDS - started))
started=$SECONDS
run_in l-show "$linux" /REC show.avi /FAST
linux_time=$((SECONDS - started))
same_run "the whole show" w-show l-show
if cmp -s w-show/show.avi l-show/show.avi; then
  pass "the whole show: the AVI is the Linux build's ($(sha256sum <w-show/show.avi | cut -d' ' -f1);" \
    "Wine ${windows_time} s, Linux ${linux_time} s)"
else
  fail "the whole show: the AVI differs from the Linux build's"
fi
rm -f w-show/show.avi l-show/show.avi

# --- the window ---------------------------------------------------------------------------
grab() { ffmpeg -v error -y -f x11grab -i "$DISPLAY" -frames:v 1 "$1"; }
start_window w-window
if [ -z "$window" ]; then
  fail "the window did not open"
else
  sleep 4  # the show runs a while
  eval "$(xwininfo -id "$window" | sed -n \
    -e 's/^ *Absolute upper-left X: *\([0-9-]*\)/wx=\1/p' \
    -e 's/^ *Absolute upper-left Y: *\([0-9-]*\)/wy=\1/p' \
    -e 's/^ *Width: *\([0-9]*\)/ww=\1/p' -e 's/^ *Height: *\([0-9]*\)/wh=\1/p')"
  if [ $((ww * 3)) -eq $((wh * 4)) ] && [ "$ww" -le 1280 ]; then
    pass "the window opened at ${ww}x${wh} (4:3)"
  else
    fail "the window opened at ${ww}x${wh}"
  fi
  focus_window
  grab w-window/running1.png
  sleep 0.5
  grab w-window/running2.png
  xdotool key space
  sleep 1.5
  grab w-window/paused1.png
  sleep 1.5
  grab w-window/paused2.png
  if ! cmp -s w-window/running1.png w-window/running2.png &&
    cmp -s w-window/paused1.png w-window/paused2.png &&
    xwininfo -id "$window" | grep -q '(paused)'; then
    pass "the picture moves, and Space freezes it (the title says paused)"
  else
    fail "Space: the picture did not move before or did not freeze after"
  fi
  xdotool key F12
  for _ in $(seq 40); do
    grep -q 'screenshot corvandel-' w-window/err.raw 2>/dev/null && break
    sleep 0.5
  done
  shot=$(ls w-window/corvandel-*.png 2>/dev/null | head -1 || true)
  # Resized wider than 4:3 while paused: the picture is drawn again, letterboxed.
  xdotool windowsize "$window" 1000 500
  sleep 2
  grab w-window/resized.png
  resized=$(xwininfo -id "$window" | sed -n -e 's/^ *Width: *\([0-9]*\)/\1/p' \
    -e 's/^ *Height: *\([0-9]*\)/\1/p' | tr '\n' x)
  xdotool key Escape
  wait "$runner" || true
  if [ "$(cat w-window/status)" = 0 ]; then
    pass "Escape ended the show with status 0"
  else
    fail "Escape: status $(cat w-window/status)"
  fi
  if [ -z "$shot" ]; then
    fail "F12 wrote no screenshot: $(tr -d '\r' <w-window/err.raw | tr '\n' '|')"
  else
    size=$(ffprobe -v error -show_entries stream=width,height,pix_fmt -of csv=p=0 "$shot")
    [ "$size" = "1600,1200,pal8" ] && pass "F12 wrote $(basename "$shot"): 1600x1200, indexed" ||
      fail "the screenshot is $size"
    # The frame the screenshot holds (turned into RGB before it is scaled: ffmpeg's scaler
    # rounds an indexed picture's colours), and the screen's picture at each pixel's centre.
    ffmpeg -v error -y -i "$shot" -vf format=rgb24,scale=320:200:flags=neighbor -f rawvideo -pix_fmt rgb24 \
      w-window/shot.rgb
    ffmpeg -v error -y -i "$shot" -f rawvideo -pix_fmt rgb24 w-window/shot_full.rgb
    ffmpeg -v error -y -i w-window/paused1.png -f rawvideo -pix_fmt rgb24 w-window/screen.rgb
    screen_size=$(ffprobe -v error -show_entries stream=width,height -of csv=p=0 w-window/paused1.png)
    if python3 "$root/tests/windows/picture_check.py" w-window/shot_full.rgb w-window/screen.rgb \
      "$screen_size" "$wx" "$wy" "$ww" "$wh"; then
      pass "the screenshot is the picture on the screen, and the screen shows it sharp in 4:3"
    else
      fail "the screenshot and the screen's picture differ"
    fi
    ffmpeg -v error -y -i w-window/resized.png -f rawvideo -pix_fmt rgb24 w-window/resized.rgb
    if [ "$resized" = 1000x500x ] &&
      python3 "$root/tests/windows/picture_check.py" w-window/shot_full.rgb w-window/resized.rgb \
        "$screen_size" "$wx" "$wy" 1000 500; then
      pass "resized to 1000x500, the window shows the picture letterboxed in 4:3"
    else
      fail "resized to 1000x500 (${resized%x}), the window does not show the picture letterboxed"
    fi
  fi
fi

# --- the seek keys ------------------------------------------------------------------------
# A playlist of three entries (0:00 the ring, 0:10 the window, 0:46 the credits; 1:03 in all),
# paused: each key moves the show where a player would and shows that Tick's picture, the show
# staying paused. The title tells where the show is for a moment after each seek, and F12 then
# takes the picture shown, which must be the frame of that Tick in the Linux build's recording
# of the same playlist. Each step's title differs from the step's before, so it is waited for.
mkdir -p w-seek l-seek
printf '0\n6\n9\n' >w-seek/list.txt
cp w-seek/list.txt l-seek/list.txt
run_in l-seek "$linux" /REC seek.avi /FAST /PLAY list.txt
ffmpeg -v error -i l-seek/seek.avi -map 0:v -f framemd5 -pix_fmt rgb24 - >l-seek/frames.md5
start_window w-seek /PLAY list.txt
# Waits up to 20 s for the window's title to be $1; false when it is not.
title_becomes() {
  local title=""
  for _ in $(seq 200); do
    title=$(xdotool getwindowname "$window" 2>/dev/null || true)
    [ "$title" = "$1" ] && return 0
    sleep 0.1
  done
  echo "windows_test: the title is \"$title\", not \"$1\"" >&2
  return 1
}
if [ -z "$window" ]; then
  fail "the window for the seek keys did not open"
else
  sleep 2
  focus_window
  xdotool key space
  base_title=""  # the program's name and version, as the title says them
  for _ in $(seq 100); do
    title=$(xdotool getwindowname "$window" 2>/dev/null || true)
    if [[ "$title" == "CORVANDEL "*" (paused)" ]]; then
      base_title=${title% (paused)}
      break
    fi
    sleep 0.1
  done
  [ -n "$base_title" ] || fail "Space before the seek keys: the title does not say paused"
  shots=0
  for step in "Next 716 0:10 stained-glass window" "Right 1416 0:20 stained-glass window" \
    "Left 716 0:10 stained-glass window" "Next 3237 0:46 credits" \
    "Prior 716 0:10 stained-glass window" "Home 0 0:00 preparation ring"; do
    read -r key tick at name <<<"$step"
    xdotool key "$key"
    if ! title_becomes "$base_title $at / 1:03 $name (paused)"; then
      fail "$key: the title does not tell $at / 1:03 $name (paused)"
      continue
    fi
    xdotool key F12
    shots=$((shots + 1))
    for _ in $(seq 40); do
      [ "$(grep -c 'screenshot corvandel-' w-seek/err.raw 2>/dev/null)" -ge "$shots" ] && break
      sleep 0.25
    done
    shot=$(tr -d '\r' <w-seek/err.raw | sed -n 's/^corvandel: screenshot \(corvandel-.*\.png\)$/\1/p' |
      sed -n "${shots}p")
    if [ -z "$shot" ] || [ ! -f "w-seek/$shot" ]; then
      fail "$key: F12 wrote no screenshot after the seek"
      continue
    fi
    ffmpeg -v error -y -i "w-seek/$shot" -vf format=rgb24,scale=320:200:flags=neighbor \
      -f rawvideo -pix_fmt rgb24 w-seek/shot.rgb
    shot_md5=$(md5sum <w-seek/shot.rgb | cut -d' ' -f1)
    frame_md5=$(awk -F', *' -v n="$tick" '!/^#/ && $3 == n { print $6 }' l-seek/frames.md5)
    if [ "$shot_md5" = "$frame_md5" ]; then
      pass "$key: the show went to Tick $tick ($at, $name), paused, showing the Linux build's frame"
    else
      frames=$(awk -F', *' -v m="$shot_md5" '!/^#/ && $6 == m { printf "%s ", $3 }' l-seek/frames.md5)
      fail "$key: the picture shown is not the Linux build's frame $tick (it is frame(s) ${frames:-none})"
    fi
  done
  xdotool key Escape
  wait "$runner" || true
  if [ "$(cat w-seek/status)" = 0 ]; then
    pass "Escape ended the seeking show with status 0"
  else
    fail "the seeking show: status $(cat w-seek/status)"
  fi
fi

# --- F12 on fixed time: the screenshot is the Linux build's frame ---------------------------
# Playback draws what its timing lets it (a late frame is skipped, and a scene's smoothing and
# rain follow the frames drawn), so its pictures are not a recording's. A recording shows its
# frames in the window too, each the picture of its Tick: F12 during one takes such a frame.
start_window w-fixed /REC fixed.avi /TIME 0:40 /FADE 0
if [ -z "$window" ]; then
  fail "the window of a recording did not open"
else
  sleep 5
  focus_window
  xdotool key F12
  for _ in $(seq 40); do
    grep -q 'screenshot corvandel-' w-fixed/err.raw 2>/dev/null && break
    sleep 0.5
  done
  xdotool key Escape
  wait "$runner" || true
  shot=$(ls w-fixed/corvandel-*.png 2>/dev/null | head -1 || true)
  if [ -z "$shot" ]; then
    fail "F12 during a recording wrote no screenshot: $(tr -d '\r' <w-fixed/err.raw | tr '\n' '|')"
  else
    # The Linux build's recording of the same show on fixed time, frame n the picture of Tick n,
    # no closing fade; the screenshot's frame found among them by its checksum (in RGB before
    # it is scaled down, as above).
    run_in l-fixed "$linux" /REC fixed.avi /FAST /TIME 0:40 /FADE 0
    ffmpeg -v error -y -i "$shot" -vf format=rgb24,scale=320:200:flags=neighbor -f rawvideo -pix_fmt rgb24 \
      w-fixed/shot.rgb
    shot_md5=$(md5sum <w-fixed/shot.rgb | cut -d' ' -f1)
    frame=$(ffmpeg -v error -i l-fixed/fixed.avi -map 0:v -f framemd5 -pix_fmt rgb24 - |
      awk -F', *' -v m="$shot_md5" '!/^#/ && $6 == m && !n++ { print $3 }')
    if [ -n "$frame" ]; then
      pass "F12 during a recording: the screenshot's pixels are the Linux build's frame of Tick $frame"
    else
      fail "F12 during a recording: the screenshot's pixels are no frame of the Linux build's"
    fi
  fi
  if [ "$(cat w-fixed/status)" = 0 ] &&
    tr -d '\r' <w-fixed/out.raw | grep -q '^Enregistrement fixed.avi : termine$'; then
    pass "Escape ended the recording with status 0 and a complete file"
  else
    fail "Escape during a recording: status $(cat w-fixed/status)"
  fi
fi

if [ $failures -ne 0 ]; then
  echo "windows_test: $failures check(s) failed" >&2
  exit 1
fi
echo "windows_test: all checks passed"
