// Benchmarks of the close-ups: one frame of the shouting close-up (mouth open at a shout's
// hold, torch, tint), one frame of the storm at its end (the most runs and bleached rows), and
// the close-up build at a scene's start (the zoomed wall and the figure at 300 %), which must
// stay under one Tick. Each result carries its ratio to a 64000-byte memset measured in the
// same run (x_memset) and to one Tick of 1/70 s (x_tick).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "core/alloc.h"
#include "effects/figure.h"
#include "effects/panorama.h"
#include "effects/shade_tables.h"
#include "platform/platform.h"
#include "render/rng.h"
#include "scenes/scene_closeup.h"
#include "scenes/scene_storm.h"
#include "video/frame_buffer.h"
#include "video/palette.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double TICK_SECONDS = 1.0 / 70.0;
double memset_seconds = 0;  // one 64000-byte memset, measured in main

double measure_memset() {
  std::vector<uint8_t> frame(FRAME_BYTES);
  constexpr int ROUNDS = 20000;
  const auto start = Clock::now();
  for (int i = 0; i < ROUNDS; ++i) {
    std::memset(frame.data(), i & 255, FRAME_BYTES);
    benchmark::ClobberMemory();
  }
  const std::chrono::duration<double> elapsed = Clock::now() - start;
  return elapsed.count() / ROUNDS;
}

void report(benchmark::State& state, double total_seconds) {
  const double per = total_seconds / static_cast<double>(state.iterations());
  state.counters["x_memset"] = per / memset_seconds;
  state.counters["x_tick"] = per / TICK_SECONDS;
}

// What the opening scene leaves: the seed, the wall, the figure and the shade tables.
void prepare_show() {
  static bool done = false;
  if (done) return;
  done = true;
  platform_use(&platform_headless);
  framebuffer_alloc();
  show_seed_reset();
  benchmark::DoNotOptimize(panorama_get());
  figure_build(show_seed);
  Palette standard[PALETTE_BYTES];
  palette_standard(standard);
  shade_tables_prepare(standard);
}

void BM_Memset64000(benchmark::State& state) {
  std::vector<uint8_t> frame(FRAME_BYTES);
  double total = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    std::memset(frame.data(), 0x55, FRAME_BYTES);
    benchmark::ClobberMemory();
    const std::chrono::duration<double> t = Clock::now() - start;
    state.SetIterationTime(t.count());
    total += t.count();
  }
  report(state, total);
}
BENCHMARK(BM_Memset64000)->UseManualTime();

void BM_CloseupBuild(benchmark::State& state) {
  prepare_show();
  double total = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    FrameBuffer* view = closeup_build(160, -22, 300);
    benchmark::DoNotOptimize(view);
    const std::chrono::duration<double> t = Clock::now() - start;
    mem_free(view);
    state.SetIterationTime(t.count());
    total += t.count();
  }
  report(state, total);
}
BENCHMARK(BM_CloseupBuild)->UseManualTime()->Unit(benchmark::kMillisecond);

// A frame at the first shout's hold, its strobe over: view, open mouth, torch, red tint.
void BM_Scene3Frame(benchmark::State& state) {
  prepare_show();
  scene3_init();
  const uint32_t a = uint32_t(scene3.scene3_shouts.start[0]) + 60;
  scene3_frame(a, Main, 500);  // starts the shout and ends its strobe
  scene3_frame(a, Main, 500);
  double total = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    scene3_frame(a, Main, 500);
    const std::chrono::duration<double> t = Clock::now() - start;
    state.SetIterationTime(t.count());
    total += t.count();
  }
  report(state, total);
  scene3_cleanup();
}
BENCHMARK(BM_Scene3Frame)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The storm's last frame: 101 runs, the tears, 6 bleached rows, torch and rain.
void BM_Scene8FrameAtEnd(benchmark::State& state) {
  prepare_show();
  scene8_init();
  double total = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    scene8_frame(2518, Closing, 991);
    const std::chrono::duration<double> t = Clock::now() - start;
    state.SetIterationTime(t.count());
    total += t.count();
  }
  report(state, total);
  scene8_cleanup();
}
BENCHMARK(BM_Scene8FrameAtEnd)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  memset_seconds = measure_memset();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
