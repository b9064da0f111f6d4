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
    select=(-L threads)
    export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tools/tsan.supp"
    jobs=1  # the window tests wait a bounded time for their window: one at a time under TSan
    ;;
  *) echo "usage: ./test.sh [--sanitize | --tsan]" >&2; exit 2 ;;
esac
if [ $# -gt 1 ]; then echo "usage: ./test.sh [--sanitize | --tsan]" >&2; exit 2; fi
cmake -S . -B "$dir" -G Ninja "${flags[@]}" >/dev/null
cmake --build "$dir" --target "${targets[@]}"
# Every suite a label stands for has tests in the build (a renamed suite would lose its label).
for pair in threads:threaded_suites.txt realtime:realtime_suites.txt; do
  label=${pair%%:*}
  listed=$(ctest --test-dir "$dir" -N -L "$label")
  while read -r suite; do
    if ! grep -qF ": $suite." <<<"$listed"; then
      echo "test.sh: no test of the suite $suite is labelled $label (renamed or removed?)" >&2
      exit 1
    fi
  done <"$dir/${pair#*:}"
done
run_ctest() {
  ctest --test-dir "$dir" --output-on-failure --no-tests=error -j"$jobs" --timeout 900 "$@"
}
status=0
run_ctest -LE realtime "${select[@]}" || status=1
# The tests that run the program in real time on Xvfb or a sound device (label realtime: a
# window, a stop and continue, the disk audio device) can miss a deadline when the machine is
# loaded by other work: those that fail are named and run once more, and fail the suite only if
# they fail again. No other test gets a second run.
if ! run_ctest -L realtime "${select[@]}"; then
  echo "test.sh: real-time tests failed; running them once more:" >&2
  sed 's/^[0-9]*:/  /' "$dir/Testing/Temporary/LastTestsFailed.log" >&2 || true
  run_ctest --rerun-failed || status=1
fi
# The whole test program once in one process, its tests in a shuffled order (a fixed seed, so
# that a failure can be repeated; CORVANDEL_TEST_SEED sets another): no test may depend on what
# another left behind. The real-time suites ran above.
if [ ${#select[@]} -eq 0 ]; then
  seed=${CORVANDEL_TEST_SEED:-2027}
  realtime=$(sed -e '/^$/d' -e 's/$/.*/' "$dir/realtime_suites.txt" | paste -sd: -)
  echo "test.sh: the test program shuffled, seed $seed"
  CORVANDEL_BIN="$PWD/$dir/corvandel" "$dir/tests/corvandel_tests" --gtest_shuffle \
    --gtest_random_seed="$seed" --gtest_brief=1 --gtest_filter="-$realtime" || status=1
fi
exit $status
