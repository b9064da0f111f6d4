// Benchmarks of the zoomed views of the wall, on the real panorama and figure built from
// show_seed as the opening scene builds them: the 300 % and 170 % views alone, and the whole
// off-screen builds of the close-up (300 %) and the mid shot (170 %) with the figure drawn over
// the view. A build happens once at a scene's start and must stay within one Tick. Each result
// carries its ratio to a 64000-byte memset measured in the same run (x_memset) and to one Tick
// of 1/70 s (x_tick); the time column is the absolute time of one build.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "core/alloc.h"
#include "effects/display_list.h"
#include "effects/figure.h"
#include "effects/panorama.h"
#include "effects/panorama_view.h"
#include "render/rng.h"
#include "video/frame_buffer.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double TICK_SECONDS = 1.0 / 70.0;
constexpr uint32_t LAYERS_BUT_MOUTH = 0xFFEF;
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

// The view alone: percent, with the mural anchor at (160, py).
void BM_ZoomView(benchmark::State& state) {
  const int percent = static_cast<int>(state.range(0)), py = static_cast<int>(state.range(1));
  std::vector<uint8_t> frame(FRAME_BYTES);
  FrameBuffer* previous = set_draw_target(frame.data());
  double total = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    panorama_zoom_at(percent, 160, py);
    benchmark::ClobberMemory();
    const std::chrono::duration<double> t = Clock::now() - start;
    state.SetIterationTime(t.count());
    total += t.count();
  }
  report(state, total);
  set_draw_target(previous);
}
BENCHMARK(BM_ZoomView)
    ->Args({300, -22})  // the close-up
    ->Args({170, -32})  // the mid shot
    ->Args({100, 100})  // 1x on the anchor
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// What a close-up scene does once at its start: an off-screen buffer, the view, the figure.
void BM_SceneViewBuild(benchmark::State& state) {
  const int percent = static_cast<int>(state.range(0)), py = static_cast<int>(state.range(1));
  double total = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    FrameBuffer* view = offscreen_alloc();
    FrameBuffer* previous = set_draw_target(view);
    panorama_zoom_at(percent, 160, py);
    display_list_draw(0, display_list.count, LAYERS_BUT_MOUTH, 160, py, percent);
    set_draw_target(previous);
    benchmark::ClobberMemory();
    const std::chrono::duration<double> t = Clock::now() - start;
    mem_free(view);
    state.SetIterationTime(t.count());
    total += t.count();
  }
  report(state, total);
}
BENCHMARK(BM_SceneViewBuild)
    ->Args({300, -22})  // scenes 3 and 8
    ->Args({170, -32})  // scene 4
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  show_seed_reset();
  if (!figure_build(show_seed) || !panorama_get()) return 1;
  memset_seconds = measure_memset();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
