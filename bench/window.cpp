// Benchmarks of the stained-glass window: one frame with the widest bands of light (both layers
// over the whole screen, the scene's last frame), the mosaic build that runs at the scene's
// start (with a plain all-cells search beside it for comparison) and the whole set-up. Each
// result carries its ratio to a 64000-byte memset measured in the same run (x_memset) and to
// one Tick of 1/70 s (x_tick), and its time in microseconds (us).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "../tests/support/window_reference.h"
#include "bench_support.h"
#include "render/fixed.h"
#include "render/rng.h"
#include "scenes/scene6_window.h"
#include "video/frame_buffer.h"

namespace {

// The scene set up on the headless machine, as the show starts it.
struct SceneUp {
  SceneUp() {
    bench_screen_ready();
    scene6_reset();
    scene6_init();
  }
  ~SceneUp() { scene6_cleanup(); }
};

// The last frame of the Closing: both band layers are wider than their period.
void BM_WindowFrameWidestBands(benchmark::State& state) {
  SceneUp up;
  bench_timed(state, [] { scene6_frame(2518, ScenePhase::Closing, 990); });
}
BENCHMARK(BM_WindowFrameWidestBands)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_WindowMosaic(benchmark::State& state) {
  SceneUp up;
  std::vector<uint8_t> out(FRAME_BYTES);
  bench_timed(state, [&] { window_mosaic(out.data(), scene6.cells); });
}
BENCHMARK(BM_WindowMosaic)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_WindowMosaicPlainSearch(benchmark::State& state) {
  SceneUp up;
  std::vector<uint8_t> out(FRAME_BYTES);
  bench_timed(state, [&] { window_reference_mosaic(out.data(), scene6.cells); });
}
BENCHMARK(BM_WindowMosaicPlainSearch)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The whole set-up: cells, mosaic, tracery, colour cache and both tint tables.
void BM_WindowSetUp(benchmark::State& state) {
  bench_screen_ready();
  scene6_reset();
  bench_timed(state, [] {
    scene6_init();
    scene6_cleanup();
  });
}
BENCHMARK(BM_WindowSetUp)->UseManualTime()->Unit(benchmark::kMicrosecond);
}  // namespace
