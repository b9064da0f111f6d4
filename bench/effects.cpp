// Benchmarks of the wall and the figure: the whole panorama build, each of its 13 steps (the
// slowest must stay under one Tick), figure_build and a full-screen plaster fill. Each result
// carries its ratio to a 64000-byte memset measured in the same run (x_memset) and, for the
// build steps, to one Tick of 1/70 s (x_tick).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "effects/display_list.h"
#include "effects/figure.h"
#include "effects/graffiti_piece.h"
#include "effects/panorama.h"
#include "effects/wall_texture.h"
#include "render/rng.h"
#include "video/frame_buffer.h"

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

void BM_PanoramaWholeBuild(benchmark::State& state) {
  show_seed_reset();
  double total = 0;
  for (auto _ : state) {
    panorama_reset();
    const auto start = Clock::now();
    benchmark::DoNotOptimize(panorama_get());
    const std::chrono::duration<double> t = Clock::now() - start;
    state.SetIterationTime(t.count());
    total += t.count();
  }
  report(state, total);
  panorama_reset();
}
BENCHMARK(BM_PanoramaWholeBuild)->UseManualTime()->Unit(benchmark::kMillisecond);

// Step s alone (step 0 includes the allocation and the layout).
void BM_PanoramaStep(benchmark::State& state) {
  show_seed_reset();
  const int step = static_cast<int>(state.range(0));
  double total = 0;
  for (auto _ : state) {
    panorama_reset();
    for (int i = 0; i < step; ++i) panorama_build_step();
    const auto start = Clock::now();
    benchmark::DoNotOptimize(panorama_build_step());
    const std::chrono::duration<double> t = Clock::now() - start;
    state.SetIterationTime(t.count());
    total += t.count();
  }
  report(state, total);
  panorama_reset();
}
BENCHMARK(BM_PanoramaStep)->DenseRange(0, PANORAMA_STEPS - 1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_FigureBuild(benchmark::State& state) {
  double total = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    benchmark::DoNotOptimize(figure_build(SHOW_SEED));
    const std::chrono::duration<double> t = Clock::now() - start;
    state.SetIterationTime(t.count());
    total += t.count();
  }
  report(state, total);
}
BENCHMARK(BM_FigureBuild)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_PlasterFullScreen(benchmark::State& state) {
  std::vector<uint8_t> frame(FRAME_BYTES);
  FrameBuffer* previous = set_draw_target(frame.data());
  double total = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    plaster_fill(0, 0, SCREEN_WIDTH - 1, SCREEN_HEIGHT - 1, SHOW_SEED, 15);
    benchmark::ClobberMemory();
    const std::chrono::duration<double> t = Clock::now() - start;
    state.SetIterationTime(t.count());
    total += t.count();
  }
  report(state, total);
  set_draw_target(previous);
}
BENCHMARK(BM_PlasterFullScreen)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  memset_seconds = measure_memset();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
