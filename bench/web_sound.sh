#!/usr/bin/env bash
# The browser's sound over a minute of play in headless Chromium: underruns, worklet gaps, and
# the pause (see bench/web_sound.mjs). Builds the page first (./web.sh).
#   bench/web_sound.sh
#   WEB_SOUND_SECONDS=120 bench/web_sound.sh
# Not a test: the numbers depend on the machine and its load.
set -euo pipefail
cd "$(dirname "$0")/.."
./web.sh >/dev/null
tools/install-deps.sh web-test
(cd tests/web && npm ci --no-audit --no-fund --loglevel=error)
node bench/web_sound.mjs
