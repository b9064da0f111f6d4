#!/usr/bin/env bash
# Builds the browser version of CORVANDEL (installing what is missing) into build/web/site, a
# static folder any web server can serve, and build/web/corvandel.html, the same page as one file
# that opens from disk, and says how to open them.
#   ./web.sh          build the page
#   ./web.sh --test   build it, then test it in headless Chromium against the desktop program
#                     (CORVANDEL_NATIVE names a desktop build to compare with; without it
#                     build/release is built)
set -euo pipefail
cd "$(dirname "$0")"

# What is missing, installed with apt-get: Emscripten, and for the tests Chromium, ffmpeg and
# npm. Node.js comes with Emscripten.
source tools/test_option.sh web "$@"

# Debian's Emscripten finds acorn through NODE_PATH.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
started=$(date +%s)
emcmake cmake -S . -B build/web -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/web -j2
echo "web.sh: built build/web/site in $(($(date +%s) - started)) s"

if [ $testing -eq 1 ]; then
  native=${CORVANDEL_NATIVE:-}
  if [ -z "$native" ]; then
    tools/install-deps.sh run
    cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCORVANDEL_TESTS=OFF -DCORVANDEL_BENCH=OFF >/dev/null
    cmake --build build/release --target corvandel
    native=build/release/corvandel
  fi
  (cd tests/web && npm ci --no-audit --no-fund --loglevel=error)
  started=$(date +%s)
  CORVANDEL_NATIVE=$(realpath "$native") node --test tests/web/
  echo "web.sh: tested the page in $(($(date +%s) - started)) s (screenshots in build/web/shots)"
  exit 0
fi

cat <<EOF

The show's page is in build/web/site (index.html, address.js, page.js and its modules
display.js, sound.js, seekbar.js, input.js and capture.js, card_worklet.js, corvandel.js,
corvandel.wasm).
Serve the folder with any static web server and open it, for example:

    python3 -m http.server -b 127.0.0.1 8000 -d build/web/site

then open http://127.0.0.1:8000/ (http://127.0.0.1:8000/?play=0,5,6 plays scenes 0, 5, 6).

The same page as one file, build/web/corvandel.html ($(stat -c %s build/web/corvandel.html) bytes), needs no server: open it
from disk (double-click it, or file://$PWD/build/web/corvandel.html?play=0,5,6).
EOF
