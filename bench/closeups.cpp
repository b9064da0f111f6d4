// Benchmarks of the close-ups: one frame of the shouting close-up (mouth open at a shout's
// hold, torch, tint), one frame of the storm at its end (the most runs and bleached rows), and
// the close-up build at a scene's start (the zoomed wall and the figure at 300 %), which must
// stay under one Tick. Each result carries its ratio to a 64000-byte memset measured in the
// same run (x_memset) and to one Tick of 1/70 s (x_tick).
#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "core/alloc.h"
#include "scenes/scene3_closeup.h"
#include "scenes/scene8_storm.h"
#include "video/frame_buffer.h"

namespace {

void BM_CloseupBuild(benchmark::State& state) {
  bench_show_ready();
  FrameBuffer* view = nullptr;
  bench_timed(
      state,
      [&] {
        view = closeup_build(160, -22, 300);
        benchmark::DoNotOptimize(view);
      },
      BenchNothing{}, [&] { mem_free(view); });
}
BENCHMARK(BM_CloseupBuild)->UseManualTime()->Unit(benchmark::kMillisecond);

// A frame at the first shout's hold, its strobe over: view, open mouth, torch, red tint.
void BM_Scene3Frame(benchmark::State& state) {
  bench_show_ready();
  scene3_init();
  const uint32_t a = uint32_t(scene3.shouts.start[0]) + 40;
  scene3_frame(a, ScenePhase::Main, 500);  // starts the shout and its strobe of at most 47 Ticks
  const uint32_t held = a + 48;
  scene3_frame(held, ScenePhase::Main, 500);  // ends the strobe
  bench_timed(state, [&] { scene3_frame(held, ScenePhase::Main, 500); });
  scene3_cleanup();
}
BENCHMARK(BM_Scene3Frame)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The storm's last frame: 101 runs, the tears, 6 bleached rows, torch and rain.
void BM_Scene8FrameAtEnd(benchmark::State& state) {
  bench_show_ready();
  scene8_init();
  bench_timed(state, [] { scene8_frame(2518, ScenePhase::Closing, 991); });
  scene8_cleanup();
}
BENCHMARK(BM_Scene8FrameAtEnd)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
