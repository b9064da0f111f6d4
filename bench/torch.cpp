// Benchmarks of the torch and the night pan: spotlight_draw of a full-radius light (black
// outside, and remapped outside), the show's usual light, and one whole scene-1 frame (window,
// torch, sky, rain, palette, present) at points across the pan. Each result carries its ratio
// to a 64000-byte memset measured in the same run (x_memset) and to one Tick of 1/70 s
// (x_tick). The times are the thread's own CPU time: the build machine is shared, and
// wall-clock times there mostly measure the other processes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <ctime>
#include <vector>

#include "effects/panorama.h"
#include "effects/shade_tables.h"
#include "effects/spotlight.h"
#include "platform/platform.h"
#include "scenes/scene_night_pan.h"
#include "video/frame_buffer.h"
#include "video/palette.h"

namespace {

constexpr double TICK_SECONDS = 1.0 / 70.0;

double cpu_now() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}
double memset_seconds = 0;  // one 64000-byte memset, measured in main

double measure_memset() {
  std::vector<uint8_t> frame(FRAME_BYTES);
  constexpr int ROUNDS = 20000;
  const double start = cpu_now();
  for (int i = 0; i < ROUNDS; ++i) {
    std::memset(frame.data(), i & 255, FRAME_BYTES);
    benchmark::ClobberMemory();
  }
  return (cpu_now() - start) / ROUNDS;
}

void report(benchmark::State& state, double total_seconds) {
  const double per = total_seconds / static_cast<double>(state.iterations());
  state.counters["x_memset"] = per / memset_seconds;
  state.counters["x_tick"] = per / TICK_SECONDS;
}

// Times `body` alone on every iteration; `before` runs untimed first.
template <class Before, class Body>
void timed(benchmark::State& state, Before before, Body body) {
  double total = 0;
  for (auto _ : state) {
    before();
    const double start = cpu_now();
    body();
    benchmark::ClobberMemory();
    const double t = cpu_now() - start;
    state.SetIterationTime(t);
    total += t;
  }
  report(state, total);
}

void tables_ready() {
  static bool done = false;
  if (done) return;
  Palette pal[PALETTE_BYTES];
  palette_standard(pal);
  shade_tables_prepare(pal);
  done = true;
}

void BM_Memset64000(benchmark::State& state) {
  std::vector<uint8_t> frame(FRAME_BYTES);
  timed(
      state, [] {}, [&] { std::memset(frame.data(), 0x55, FRAME_BYTES); });
}
BENCHMARK(BM_Memset64000)->UseManualTime();

// A torch at (160, 100) of radius range(0) and cap range(1), on a picture of every colour.
void BM_SpotlightDraw(benchmark::State& state) {
  tables_ready();
  std::vector<uint8_t> picture(FRAME_BYTES), frame(FRAME_BYTES);
  for (int i = 0; i < FRAME_BYTES; ++i) picture[size_t(i)] = uint8_t(i * 7 + i / 320 * 13);
  FrameBuffer* previous = set_draw_target(frame.data());
  const int radius = int(state.range(0)), cap = int(state.range(1));
  timed(
      state, [&] { std::memcpy(frame.data(), picture.data(), FRAME_BYTES); },
      [&] { spotlight_draw(160, 100, radius, cap); });
  set_draw_target(previous);
}
BENCHMARK(BM_SpotlightDraw)
    ->Args({180, 32})
    ->Args({180, 12})
    ->Args({96, 32})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// Whole scene-1 frames, one after another from Tick 116 on (every frame lit), wrapping before
// the scene's end.
void BM_NightPanFrame(benchmark::State& state) {
  platform_use(&platform_headless);
  framebuffer_alloc();
  show_seed_reset();
  panorama_get();
  scene1_init();
  uint32_t a = 116;
  timed(
      state,
      [&] {
        a += 2;
        if (a >= 7070) a = 116;
      },
      [&] { scene1_frame(a, Main, int((a - 105) * 1000 / 6965)); });
  scene1_cleanup();
  framebuffer_free();
}
BENCHMARK(BM_NightPanFrame)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(3477);

}  // namespace

int main(int argc, char** argv) {
  memset_seconds = measure_memset();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
