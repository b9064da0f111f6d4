#!/usr/bin/env bash
# Installs with apt-get whatever the build needs and the machine lacks (Debian 12).
#   tools/install-deps.sh run    the compiler, CMake, Ninja, SDL2, libpng and FFmpeg's libraries
#                                (the MP4 and WebM recordings)
#   tools/install-deps.sh test   the above, plus GoogleTest, Google Benchmark, zlib, ffmpeg, sox,
#                                Xvfb, xdotool, PulseAudio with its tools, clang with its runtime
#                                (libFuzzer, sanitizers), clang-format 14 and ccache
#   tools/install-deps.sh web    the browser build: Emscripten (with acorn, which its optimiser
#                                needs), CMake and Ninja
#   tools/install-deps.sh web-test  the above, plus Chromium, ffmpeg and npm for its tests
set -euo pipefail

case "${1:-run}" in
  run | test) packages=(g++ cmake ninja-build pkg-config libsdl2-dev libpng-dev libavformat-dev
    libavcodec-dev libswresample-dev libavutil-dev) ;;
  web | web-test) packages=(emscripten node-acorn cmake ninja-build) ;;
  *) echo "usage: tools/install-deps.sh [run|test|web|web-test]" >&2; exit 2 ;;
esac
if [ "${1:-run}" = test ]; then
  packages+=(googletest libgtest-dev libbenchmark-dev zlib1g-dev ffmpeg sox xvfb xdotool
    pulseaudio pulseaudio-utils desktop-file-utils mandoc clang libclang-rt-14-dev
    clang-format-14 ccache)
fi
if [ "${1:-run}" = web-test ]; then
  packages+=(chromium ffmpeg)
  # A Node.js from elsewhere brings its own npm; Debian's npm only goes with Debian's Node.js.
  command -v npm >/dev/null || packages+=(npm)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "install-deps: need root (or sudo) to install: ${missing[*]}" >&2; exit 1; }
  sudo=sudo
fi
echo "install-deps: installing ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
