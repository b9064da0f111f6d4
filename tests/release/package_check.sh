#!/usr/bin/env bash
# Checks the Debian package as a user gets it, on this machine (as root): lintian reports no
# error and no warning but the explained ones (docs/install.md), the AppStream file validates,
# `apt-get install ./DEB` installs it with what it depends on, the installed program answers
# --version and records five seconds headless from a fresh folder (checked with ffprobe), and
# `apt-get purge` leaves none of its files. A command given after the package runs while it is
# installed (the CI runs the one-file page's test against the installed program).
#   package_check.sh DEB [COMMAND ARGS...]
set -euo pipefail
deb=$(realpath "$1")
shift
fail() { echo "package check: $*" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || fail "needs root to install the package"
purge() { DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq corvandel >/dev/null; }
if dpkg-query -W -f='${Status}' corvandel 2>/dev/null | grep -q "installed"; then
  echo "package check: corvandel is installed already: purging it first"
  purge
fi
version=$(dpkg-deb -f "$deb" Version)
work=$(mktemp -d)
installed=0
# A check that fails leaves nothing installed either.
trap 'if [ $installed -eq 1 ]; then purge; fi; rm -rf "$work"' EXIT

# Lintian's warnings that docs/install.md explains (none at present).
explained=()
lintian -I --tag-display-limit 0 "$deb" >"$work/lintian.txt" 2>&1 || true
cat "$work/lintian.txt"
grep -q '^E: ' "$work/lintian.txt" && fail "lintian reports errors"
while read -r tag; do
  printf '%s\n' "${explained[@]}" | grep -qx "$tag" || fail "lintian warning not explained: $tag"
done < <(sed -n 's/^W: [^ ]* \([^ ]*\).*/\1/p' "$work/lintian.txt" | sort -u)

# What the package holds and what it depends on.
dpkg-deb -x "$deb" "$work/tree"
metainfo=("$work"/tree/usr/share/metainfo/*.metainfo.xml)
appstreamcli validate --no-net "${metainfo[@]}"
grep -q "<release version=\"$version\"" "${metainfo[0]}" || fail "AppStream file without $version"
depends=$(dpkg-deb -f "$deb" Depends)
grep -q 'libsdl2-2.0-0' <<<"$depends" || fail "Depends lacks SDL2: $depends"
echo "package check: Depends: $depends"

installed=1
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >/dev/null
dpkg -L corvandel | LC_ALL=C sort >"$work/listed"
[ "$(command -v corvandel)" = /usr/bin/corvandel ] || fail "corvandel is not /usr/bin/corvandel"
case "$(cd "$work" && corvandel --version)" in
  "corvandel $version (built "*) ;;
  *) fail "corvandel --version: $(corvandel --version)" ;;
esac
zgrep -q "corvandel $version" /usr/share/man/man6/corvandel.6.gz || fail "no man page of $version"

# Five seconds recorded headless in a folder of its own: the default name, ZMBV at 320x200 and
# 70 frames a second, with the card's sound, and nothing on standard error.
mkdir "$work/run"
(cd "$work/run" && env -u DISPLAY -u WAYLAND_DISPLAY corvandel /REC /FAST /TIME 0:05 \
  >"$work/run.out" 2>"$work/run.err") || fail "corvandel /REC /FAST /TIME 0:05 failed: $(cat "$work/run.err")"
[ ! -s "$work/run.err" ] || fail "standard error: $(cat "$work/run.err")"
avi="$work/run/DEMO.AVI"
[ -f "$avi" ] || fail "no DEMO.AVI in the folder: $(ls "$work/run")"
video=$(ffprobe -v error -select_streams v:0 -count_frames -show_entries \
  stream=codec_name,width,height,r_frame_rate,nb_read_frames -of csv=p=0 "$avi")
[ "$video" = "zmbv,320,200,70/1,350" ] || fail "video stream: $video"
audio=$(ffprobe -v error -select_streams a:0 -show_entries stream=codec_name,sample_rate \
  -of csv=p=0 "$avi")
case "$audio" in pcm_*,22050) ;; *) fail "audio stream: $audio" ;; esac
decode=$(ffmpeg -v error -i "$avi" -f null - 2>&1) || true
[ -z "$decode" ] || fail "ffmpeg: $decode"
echo "package check: the installed program recorded $video with $audio sound"

if [ $# -gt 0 ]; then
  "$@" || fail "$*: failed"
fi

# Purged: not known to dpkg, and every file gone; a folder may stay only when another package
# owns it or it holds other files.
purge
installed=0
dpkg-query -W -f='${Status}' corvandel 2>/dev/null | grep -q installed && fail "still installed"
left=0
while read -r path; do
  [ -e "$path" ] || [ -L "$path" ] || continue
  if [ -d "$path" ] && { dpkg-query -S "$path" >/dev/null 2>&1 || [ -n "$(ls -A "$path")" ]; }; then
    continue
  fi
  echo "package check: left after the purge: $path" >&2
  left=1
done <"$work/listed"
[ $left -eq 0 ] || fail "the purge left files"
echo "package check: $(wc -l <"$work/listed") paths installed, all gone after the purge"
echo "package check: passed"
