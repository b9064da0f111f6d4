// Benchmarks of the torch and the night pan: spotlight_draw of a full-radius light (black
// outside, and remapped outside), the show's usual light, and one whole scene-1 frame (window,
// torch, sky, rain, palette, present) at points across the pan. Each result carries its ratio
// to a 64000-byte memset measured in the same run (x_memset) and to one Tick of 1/70 s
// (x_tick). The times are the thread's own CPU time: the build machine is shared, and
// wall-clock times there mostly measure the other processes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench_support.h"
#include "effects/spotlight.h"
#include "scenes/scene1_night_pan.h"
#include "video/frame_buffer.h"

namespace {

// A torch at (160, 100) of radius range(0) and cap range(1), on a picture of every colour.
void BM_SpotlightDraw(benchmark::State& state) {
  bench_show_ready();
  std::vector<uint8_t> picture(FRAME_BYTES), frame(FRAME_BYTES);
  for (int i = 0; i < FRAME_BYTES; ++i) picture[size_t(i)] = uint8_t(i * 7 + i / 320 * 13);
  FrameBuffer* previous = set_draw_target(frame.data());
  const int radius = int(state.range(0)), cap = int(state.range(1));
  bench_timed(
      state, [&] { spotlight_draw(160, 100, radius, cap); },
      [&] { std::memcpy(frame.data(), picture.data(), FRAME_BYTES); });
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
  bench_show_ready();
  scene1_init();
  uint32_t a = 116;
  bench_timed(
      state, [&] { scene1_frame(a, ScenePhase::Main, int((a - 105) * 1000 / 6965)); },
      [&] {
        a += 2;
        if (a >= 7070) a = 116;
      });
  scene1_cleanup();
}
BENCHMARK(BM_NightPanFrame)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(3477);

}  // namespace
