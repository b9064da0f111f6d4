#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, AddressSanitizer and UBSan) in build/fuzz and runs
# each for a bounded time from its seed corpus in fuzz/corpus/<target>/. Fails on any finding:
# the input that caused it is left in build/fuzz/findings/<target>/. The page's own code is
# fuzzed in node: fuzz/<target>.mjs runs FUZZ_RUNS (1,000,000) generated inputs.
#   fuzz/run.sh                       every target, FUZZ_SECONDS (60) each
#   fuzz/run.sh playlist text         only these targets
#   FUZZ_SECONDS=600 fuzz/run.sh blaster
#   FUZZ_RUNS=10000000 fuzz/run.sh page_address
# What a run finds beyond the seeds is kept in build/fuzz/corpus/<target>/ for the next run. A
# finding, once fixed, belongs in fuzz/corpus/<target>/: the ordinary tests replay that folder.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-60}
dir=build/fuzz

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for src in fuzz/*.cpp fuzz/*.mjs; do targets+=("$(basename "${src%.*}")"); done
fi
native=()
for t in "${targets[@]}"; do [ -f "fuzz/$t.mjs" ] || native+=("fuzz_$t"); done

if [ ${#native[@]} -gt 0 ]; then
  cmake --preset fuzz >/dev/null
  cmake --build "$dir" --target "${native[@]}"
fi

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
failed=()
for t in "${targets[@]}"; do
  if [ -f "fuzz/$t.mjs" ]; then
    echo "fuzz: $t, ${FUZZ_RUNS:-1000000} inputs (node)"
    if ! node "fuzz/$t.mjs" "${FUZZ_RUNS:-1000000}"; then
      failed+=("$t")
      echo "fuzz: $t FAILED"
    fi
    continue
  fi
  corpus="$dir/corpus/$t"
  findings="$dir/findings/$t"
  mkdir -p "$corpus" "$findings"
  echo "fuzz: $t for ${seconds}s"
  if ! "$dir/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$findings/" "$corpus" "fuzz/corpus/$t" \
      >"$dir/fuzz_$t.log" 2>&1; then
    failed+=("$t")
    tail -n 60 "$dir/fuzz_$t.log"
    echo "fuzz: $t FAILED; the input is in $findings/ (log: $dir/fuzz_$t.log)"
  else
    grep -E '^stat::number_of_executed_units|^#[0-9]+.*DONE' "$dir/fuzz_$t.log" | tail -n 2 || true
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: findings in ${failed[*]}"
  exit 1
fi
echo "fuzz: ${targets[*]} clean"
