// Benchmarks of the painting and the dawn: one scene-2 frame at the busiest moment of the
// painting (the most records painted in one frame, with their spray sound, the mark, the torch
// and the sky) and one scene-7 frame with the widest shadow sweep and the light. Each result
// carries its ratio to a 64000-byte memset measured in the same run (x_memset) and to one Tick
// of 1/70 s (x_tick).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "effects/display_list.h"
#include "effects/figure.h"
#include "effects/panorama.h"
#include "platform/platform.h"
#include "render/rng.h"
#include "scenes/scene_dawn.h"
#include "scenes/scene_painting.h"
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

// The show's wall and figure, the headless machine and a main FrameBuffer.
void show_ready() {
  platform_use(&platform_headless);
  if (!draw_target) framebuffer_alloc();
  show_seed_reset();
  panorama_get();
  figure_build(show_seed);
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

// The drawn frame whose batch of new records weighs the most.
uint32_t busiest_painting_tick(int32_t total) {
  uint32_t best = PAINT_START_TICK + 1;
  int32_t most = -1;
  for (uint32_t a = 2; a < PAINT_END_TICK; a += 2) {
    const int32_t step = paint_target(a, total) - paint_target(a - 2, total);
    if (step > most) {
      most = step;
      best = a;
    }
  }
  return best;
}

void BM_PaintingBusiestFrame(benchmark::State& state) {
  show_ready();
  painting_reset();
  scene2_init();
  const int count = painting.paint_count;
  const uint32_t a = busiest_painting_tick(painting.paint_times[count]);
  // Paint up to the frame before, then repeat the busiest frame from there.
  for (uint32_t t = 2; t < a; t += 2) scene2_frame(t, Main, 0);
  const int before = painting.painted_count;
  const Rng rng = painting.scene2_rng;
  double total = 0;
  int batch = 0;
  for (auto _ : state) {
    painting.painted_count = before;
    painting.scene2_rng = rng;
    painting.next_tone11 = painting.next_tone8 = painting.next_tone7 = 0;
    const auto start = Clock::now();
    scene2_frame(a, Main, 0);
    const std::chrono::duration<double> t = Clock::now() - start;
    state.SetIterationTime(t.count());
    total += t.count();
    batch = painting.painted_count - before;
  }
  report(state, total);
  state.counters["tick"] = a;
  state.counters["records"] = batch;
  scene2_cleanup();
}
BENCHMARK(BM_PaintingBusiestFrame)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Tick 1200: the shadow covers nearly the whole picture just before the sun is overhead.
void BM_DawnFrame(benchmark::State& state) {
  show_ready();
  dawn_reset();
  scene7_init();
  double total = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    scene7_frame(1200, Main, 479);
    const std::chrono::duration<double> t = Clock::now() - start;
    state.SetIterationTime(t.count());
    total += t.count();
  }
  report(state, total);
  scene7_cleanup();
}
BENCHMARK(BM_DawnFrame)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  memset_seconds = measure_memset();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
