#!/usr/bin/env bash
# Builds CORVANDEL with its tests and benchmarks (installing what is missing) and runs the
# whole test suite. With --sanitize: the same under AddressSanitizer and UBSan. With --tsan:
# under ThreadSanitizer, only the tests labelled `threads` (the GoogleTest suites that run the
# program's threads: the clock, the audio device, the window and the recording's encoding
# workers, listed in tests/CMakeLists.txt), suppressions in tools/tsan.supp. A selection that
# matches no test fails, and so does a listed suite without a test.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh test
dir=build/test
flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
targets=(all)
select=()
jobs=2
case "${1:-}" in
  "") ;;
  --sanitize)
    dir=build/sanitize
    flags=(-DCMAKE_BUILD_TYPE=Debug -DCORVANDEL_SANITIZE=ON -DCORVANDEL_BENCH=OFF)
    ;;
  --tsan)
    dir=build/tsan
    flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANDEL_TSAN=ON -DCORVANDEL_BENCH=OFF)
    targets=(corvandel corvandel_tests)
    select=(-L '^threads$')
    export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tools/tsan.supp"
    jobs=1  # the window tests wait a bounded time for their window: one at a time under TSan
    ;;
  *) echo "usage: ./test.sh [--sanitize | --tsan]" >&2; exit 2 ;;
esac
if [ $# -gt 1 ]; then echo "usage: ./test.sh [--sanitize | --tsan]" >&2; exit 2; fi
cmake -S . -B "$dir" -G Ninja "${flags[@]}" >/dev/null
cmake --build "$dir" --target "${targets[@]}"
if [ ${#select[@]} -gt 0 ]; then
  # Every suite the label stands for has tests in the selection.
  listed=$(ctest --test-dir "$dir" -N "${select[@]}")
  while read -r suite; do
    if ! grep -qF ": $suite." <<<"$listed"; then
      echo "test.sh: no test of the suite $suite is labelled threads (renamed or removed?)" >&2
      exit 1
    fi
  done <"$dir/threaded_suites.txt"
fi
# The tests that run the program in real time on Xvfb or a sound device (a window, a stop and
# continue, the disk audio device) can miss a deadline when the machine is loaded by other work:
# a test that fails is run once more, and fails the suite only if it fails again.
ctest --test-dir "$dir" --output-on-failure --no-tests=error -j"$jobs" --timeout 900 \
  --repeat until-pass:2 "${select[@]}"
