// Benchmarks of the wall and the figure: the whole panorama build, each of its 13 steps (the
// slowest must stay under one Tick), figure_build and a full-screen plaster fill. Each result
// carries its ratio to a 64000-byte memset measured in the same run (x_memset) and, for the
// build steps, to one Tick of 1/70 s (x_tick).
#include <benchmark/benchmark.h>

#include <vector>

#include "bench_support.h"
#include "effects/figure.h"
#include "effects/panorama.h"
#include "effects/wall_texture.h"
#include "render/rng.h"
#include "video/frame_buffer.h"

namespace {

void BM_PanoramaWholeBuild(benchmark::State& state) {
  show_seed_reset();
  bench_timed(
      state, [] { benchmark::DoNotOptimize(panorama_get()); }, [] { panorama_reset(); });
  panorama_reset();
}
BENCHMARK(BM_PanoramaWholeBuild)->UseManualTime()->Unit(benchmark::kMillisecond);

// Step s alone (step 0 includes the allocation and the layout).
void BM_PanoramaStep(benchmark::State& state) {
  show_seed_reset();
  const int step = static_cast<int>(state.range(0));
  bench_timed(
      state, [] { benchmark::DoNotOptimize(panorama_build_step()); },
      [&] {
        panorama_reset();
        for (int i = 0; i < step; ++i) panorama_build_step();
      });
  panorama_reset();
}
BENCHMARK(BM_PanoramaStep)
    ->DenseRange(0, PANORAMA_STEPS - 1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_FigureBuild(benchmark::State& state) {
  bench_timed(state, [] { benchmark::DoNotOptimize(figure_build(SHOW_SEED)); });
}
BENCHMARK(BM_FigureBuild)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_PlasterFullScreen(benchmark::State& state) {
  std::vector<uint8_t> frame(FRAME_BYTES);
  FrameBuffer* previous = set_draw_target(frame.data());
  bench_timed(state,
              [] { plaster_fill(0, 0, SCREEN_WIDTH - 1, SCREEN_HEIGHT - 1, SHOW_SEED, 15); });
  set_draw_target(previous);
}
BENCHMARK(BM_PlasterFullScreen)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
