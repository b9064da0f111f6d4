// Benchmarks of the stained-glass window: one frame with the widest bands of light (both layers
// over the whole screen, the scene's last frame), the mosaic build that runs at the scene's
// start (with a plain all-cells search beside it for comparison) and the whole set-up. Each
// result carries its ratio to a 64000-byte memset measured in the same run (x_memset) and to
// one Tick of 1/70 s (x_tick), and its time in microseconds (us).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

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
  bench_timed(state, [] { scene6_frame(2518, Closing, 990); });
}
BENCHMARK(BM_WindowFrameWidestBands)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_WindowMosaic(benchmark::State& state) {
  SceneUp up;
  std::vector<uint8_t> out(FRAME_BYTES);
  bench_timed(state, [&] { window_mosaic(out.data(), scene6.cells); });
}
BENCHMARK(BM_WindowMosaic)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The same mosaic by the plain search over every cell for every pixel.
void plain_mosaic(uint8_t* out, const WindowCell* cells) {
  for (int32_t y = 0; y < MOSAIC_HEIGHT; ++y) {
    for (int32_t x = 0; x < MOSAIC_WIDTH; ++x) {
      uint32_t d1 = 1000000, d2 = 1000000;
      int k = 0;
      for (int i = 0; i < WINDOW_CELLS; ++i) {
        const int32_t dx = x - cells[i].cx, dy = y - cells[i].cy;
        const uint32_t d = uint32_t(dx * dx + dy * dy);
        if (d < d1) {
          d2 = d1;
          d1 = d;
          k = i;
        } else if (d < d2) {
          d2 = d;
        }
      }
      const int32_t v = int32_t(isqrt(d2)) - int32_t(isqrt(d1));
      const uint8_t c = v < 1 ? uint8_t(LEAD_COLOUR)
                              : uint8_t(cells[k].base + cells[k].shade - 9 + std::min(v, 9));
      uint8_t* p = out + 2 * y * SCREEN_WIDTH + 2 * x;
      p[0] = p[1] = p[SCREEN_WIDTH] = p[SCREEN_WIDTH + 1] = c;
    }
  }
}

void BM_WindowMosaicPlainSearch(benchmark::State& state) {
  SceneUp up;
  std::vector<uint8_t> out(FRAME_BYTES);
  bench_timed(state, [&] { plain_mosaic(out.data(), scene6.cells); });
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
