#!/usr/bin/env bash
# Builds CORVANDEL with its tests and benchmarks (installing what is missing) and runs the
# whole test suite. With --sanitize: the same under AddressSanitizer and UBSan.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh test
dir=build/test
flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
if [ "${1:-}" = --sanitize ]; then
  dir=build/sanitize
  flags=(-DCMAKE_BUILD_TYPE=Debug -DCORVANDEL_SANITIZE=ON -DCORVANDEL_BENCH=OFF)
fi
cmake -S . -B "$dir" -G Ninja "${flags[@]}" >/dev/null
cmake --build "$dir"
ctest --test-dir "$dir" --output-on-failure -j2 --timeout 900
