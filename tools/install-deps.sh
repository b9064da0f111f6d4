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
#   tools/install-deps.sh windows   the Windows build: mingw-w64's C++ compiler (POSIX threads),
#                                its zlib, CMake, Ninja and zip
#   tools/install-deps.sh windows-test  the above and the Linux build's (run), plus Wine (64-bit),
#                                Xvfb, xdotool, xwininfo, ffmpeg and python3 for its tests
#   tools/install-deps.sh arm64 (or arm64-test)  the ARM64 build (./arm64.sh): the arm64 architecture added to
#                                dpkg, crossbuild-essential-arm64, qemu-user-static, the arm64
#                                SDL2, libpng, FFmpeg, GoogleTest and zlib development packages,
#                                and the Linux build's own (run) plus ffmpeg for its checks
#   tools/install-deps.sh release   what ./release.sh needs beyond `run` and `web`: git and
#                                dpkg-dev (dpkg-shlibdeps)
#   tools/install-deps.sh release-test  the above, plus lintian, appstream and ffmpeg to check the
#                                package (tests/release/package_check.sh)
set -euo pipefail

case "${1:-run}" in
  run | test) packages=(g++ cmake ninja-build pkg-config libsdl2-dev libpng-dev libavformat-dev
    libavcodec-dev libswresample-dev libavutil-dev) ;;
  web | web-test) packages=(emscripten node-acorn cmake ninja-build) ;;
  windows | windows-test) packages=(g++-mingw-w64-x86-64-posix libz-mingw-w64-dev cmake
    ninja-build zip) ;;
  arm64 | arm64-test) packages=(crossbuild-essential-arm64 qemu-user-static libsdl2-dev:arm64 libpng-dev:arm64
    libavformat-dev:arm64 libavcodec-dev:arm64 libswresample-dev:arm64 libavutil-dev:arm64
    libgtest-dev:arm64 zlib1g-dev:arm64 g++ cmake ninja-build pkg-config libsdl2-dev libpng-dev
    libavformat-dev libavcodec-dev libswresample-dev libavutil-dev ffmpeg dpkg-dev) ;;
  release) packages=(git dpkg-dev) ;;
  release-test) packages=(git dpkg-dev lintian appstream ffmpeg) ;;
  *) echo "usage: tools/install-deps.sh [run|test|web|web-test|windows|windows-test|arm64|arm64-test|release|release-test]" >&2; exit 2 ;;
esac
if [ "${1:-run}" = test ]; then
  packages+=(googletest libgtest-dev libbenchmark-dev zlib1g-dev ffmpeg sox xvfb xdotool
    pulseaudio pulseaudio-utils desktop-file-utils mandoc clang libclang-rt-14-dev
    clang-format-14 ccache flac mediainfo gstreamer1.0-tools gstreamer1.0-plugins-base-apps
    gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
    gstreamer1.0-libav melt mpv)
fi
if [ "${1:-run}" = web-test ]; then
  packages+=(chromium ffmpeg)
  # A Node.js from elsewhere brings its own npm; Debian's npm only goes with Debian's Node.js.
  command -v npm >/dev/null || packages+=(npm)
fi

if [ "${1:-run}" = windows-test ]; then
  # The Linux build to compare with, and Wine without its 32-bit half (wine64 alone runs a 64-bit
  # program; no i386 architecture needed).
  packages+=(g++ pkg-config libsdl2-dev libpng-dev libavformat-dev libavcodec-dev
    libswresample-dev libavutil-dev wine wine64 xvfb xdotool x11-utils ffmpeg python3)
fi

# The arm64 packages come from the same mirror once dpkg knows the architecture.
if [[ "${1:-run}" == arm64* ]] && ! dpkg --print-foreign-architectures | grep -qx arm64; then
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "install-deps: need root (or sudo) to add the arm64 architecture" >&2; exit 1; }
    sudo dpkg --add-architecture arm64
  else
    dpkg --add-architecture arm64
  fi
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
