// The benchmark programs' shared clock, memset baseline, ratio counters and show set-up.
#include "bench_support.h"

#include <chrono>
#include <cstring>
#include <ctime>
#include <vector>

#include "effects/figure.h"
#include "effects/panorama.h"
#include "effects/shade_tables.h"
#include "platform/platform.h"
#include "render/rng.h"
#include "video/frame_buffer.h"
#include "video/palette.h"

namespace {
BenchOptions options;
double memset_seconds = 0;  // one 64000-byte memset, measured before the benchmarks run

// Averages 20000 rounds, so clock resolution hardly matters; ClobberMemory forces the compiler to
// keep each fill.
double measure_memset() {
  std::vector<uint8_t> frame(FRAME_BYTES);
  constexpr int ROUNDS = 20000;
  const double start = bench_seconds();
  for (int i = 0; i < ROUNDS; ++i) {
    std::memset(frame.data(), i & 255, FRAME_BYTES);
    benchmark::ClobberMemory();
  }
  return (bench_seconds() - start) / ROUNDS;
}
}  // namespace

double bench_seconds() {
  // This clock counts only the calling thread, so work that other threads do for a benchmark is
  // not in its result.
  if (options.clock == BenchClock::ThreadCpu) {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
  }
  // Set on the first call, before the second now() is read, so readings start near zero and never
  // go negative.
  static const auto origin = std::chrono::steady_clock::now();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - origin).count();
}

double bench_report(benchmark::State& state, double total_seconds) {
  const double per = total_seconds / static_cast<double>(state.iterations());
  // Needs the baseline from bench_main first, or it divides by zero. As an example, 140 iterations
  // in 1 s give x_tick 0.5.
  state.counters["x_memset"] = per / memset_seconds;
  state.counters["x_tick"] = per / TICK_SECONDS;
  if (options.report_us) state.counters["us"] = per * 1e6;
  return per;
}

void BM_Memset64000(benchmark::State& state) {
  std::vector<uint8_t> frame(FRAME_BYTES);
  bench_timed(state, [&] { std::memset(frame.data(), 0x55, FRAME_BYTES); });
}

void bench_screen_ready() {
  platform_use(&platform_headless);
  if (!draw_target) framebuffer_alloc();
  show_seed_reset();
}

bool bench_show_ready() {
  static bool ready = false;
  // Later calls stop here and leave seed and draw target alone; after a failure the flag stays
  // false, so the next call builds again.
  if (ready) return true;
  bench_screen_ready();
  if (!figure_build(show_seed) || !panorama_get()) return false;
  Palette standard[PALETTE_BYTES];
  palette_standard(standard);
  shade_tables_prepare(standard);
  colour_cache_free();
  ready = true;
  return true;
}

int bench_main(int argc, char** argv, BenchOptions chosen) {
  // Must precede measure_memset, which reads its clock through options; baseline and results then
  // share one clock.
  options = chosen;
  memset_seconds = measure_memset();
  benchmark::Initialize(&argc, argv);
  // Initialize has removed the flags it knows, so anything left ends the run with status 1.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
