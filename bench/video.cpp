// Per-frame video work: a full palette fade and a present, against a memcpy of one frame.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "platform/platform.h"
#include "timer/tick_clock.h"
#include "video/frame_buffer.h"
#include "video/palette.h"

namespace {
void BM_MemcpyFrame(benchmark::State& state) {
  std::vector<uint8_t> a(FRAME_BYTES, 1), b(FRAME_BYTES);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), FRAME_BYTES);
    benchmark::DoNotOptimize(b.data());
  }
}
BENCHMARK(BM_MemcpyFrame);

void BM_PaletteFadeChanging(benchmark::State& state) {
  platform_use(&platform_headless);
  uint8_t src[PALETTE_BYTES];
  palette_standard(src);
  int level = 0;
  for (auto _ : state) palette_fade(src, (level++) & 255, 10, 20, 30, 64);
}
BENCHMARK(BM_PaletteFadeChanging);

void BM_PresentHeadless(benchmark::State& state) {
  platform_use(&platform_headless);
  framebuffer_alloc();
  for (auto _ : state) present();
  framebuffer_free();
}
BENCHMARK(BM_PresentHeadless);
}  // namespace
