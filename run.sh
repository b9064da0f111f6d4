#!/usr/bin/env bash
# Builds CORVANDEL (installing what is missing) and plays the show. Arguments go to the program.
# Without a display the show is recorded to DEMO.AVI instead.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh run
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCORVANDEL_TESTS=OFF -DCORVANDEL_BENCH=OFF >/dev/null
cmake --build build/release
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: recording the show to DEMO.AVI instead (/REC /FAST)."
  exec build/release/corvandel /REC DEMO.AVI /FAST "$@"
fi
exec build/release/corvandel "$@"
