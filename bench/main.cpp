// The show's benchmark program: every bench/*.cpp but the recorder's registers its benchmarks
// here, beside one 64000-byte memset baseline. Run one with --benchmark_filter=NAME. The times
// are the thread's own CPU time: on a shared machine the wall clock mostly measures the others.
#include "bench_support.h"

BENCHMARK(BM_Memset64000)->UseManualTime();

int main(int argc, char** argv) {
  return bench_main(argc, argv, {.clock = BenchClock::ThreadCpu, .report_us = true});
}
