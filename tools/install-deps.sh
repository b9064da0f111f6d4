#!/usr/bin/env bash
# Installs with apt-get whatever the build needs and the machine lacks (Debian 12).
#   tools/install-deps.sh run    the compiler, CMake, Ninja and SDL2
#   tools/install-deps.sh test   the above, plus GoogleTest, Google Benchmark, zlib, ffmpeg, sox,
#                                Xvfb, xdotool, and clang with its runtime (libFuzzer, sanitizers)
set -euo pipefail

packages=(g++ cmake ninja-build pkg-config libsdl2-dev libpng-dev)
if [ "${1:-run}" = test ]; then
  packages+=(googletest libgtest-dev libbenchmark-dev zlib1g-dev ffmpeg sox xvfb xdotool
    desktop-file-utils mandoc clang libclang-rt-14-dev)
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
