#!/usr/bin/env bash
# CPU per second of the show's page playing in headless Chromium, as a ratio to the browser's
# floor (bench/page_floor), measured in the same run (see bench/page_cpu.mjs). Builds the page
# first (./web.sh). Not a test: the numbers depend on the machine and its load.
#   bench/page_cpu.sh
#   PAGE_CPU_SECONDS=60 PAGE_CPU_ROUNDS=5 taskset -c 2,3 bench/page_cpu.sh
set -euo pipefail
cd "$(dirname "$0")/.."
./web.sh >/dev/null
tools/install-deps.sh web-test
(cd tests/web && npm ci --no-audit --no-fund --loglevel=error)
node bench/page_cpu.mjs
