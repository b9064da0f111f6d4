// The per-frame drawing primitives against a memset of the same pixel count, measured in the
// same run: polygon fill of a figure-sized polygon, disc, ring and thick line. Each benchmark
// reports `pixels` (pixels the shape covers) and `vs_memset` (its time over the memset's).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "core/alloc.h"
#include "effects/shapes.h"
#include "render/fixed.h"
#include "render/raster.h"
#include "video/frame_buffer.h"

namespace {

using Clock = std::chrono::steady_clock;

template <class Draw>
void against_memset(benchmark::State& state, Draw draw) {
  FrameBuffer* buffer = offscreen_alloc();
  FrameBuffer* previous = set_draw_target(buffer);
  draw();
  int pixels = 0;
  for (int i = 0; i < FRAME_BYTES; ++i) pixels += buffer[i] != 0;

  const Clock::time_point shape_start = Clock::now();
  for (auto _ : state) {
    draw();
    benchmark::ClobberMemory();
  }
  const double shape_time = std::chrono::duration<double>(Clock::now() - shape_start).count();

  std::vector<uint8_t> scratch(static_cast<size_t>(pixels));
  uint8_t* bytes = scratch.data();
  const Clock::time_point fill_start = Clock::now();
  for (int64_t i = 0; i < state.iterations(); ++i) {
    benchmark::DoNotOptimize(bytes);
    std::memset(bytes, static_cast<int>(i), scratch.size());
    benchmark::ClobberMemory();
  }
  const double fill_time = std::chrono::duration<double>(Clock::now() - fill_start).count();

  state.counters["pixels"] = pixels;
  state.counters["vs_memset"] = fill_time > 0 ? shape_time / fill_time : 0;
  set_draw_target(previous);
  mem_free(buffer);
}

// A torso-like octagon about 90 by 130 pixels, the size of the figure's larger polygons.
void BM_polygon_figure(benchmark::State& state) {
  const RasterPoint torso[] = {{130, 40},  {190, 38},  {215, 70},  {208, 130},
                               {185, 168}, {140, 170}, {122, 128}, {118, 72}};
  against_memset(state, [&] { raster_polygon(torso, 8, 5); });
}

// A 200-vertex outline: above 64 vertices the fill walks the edges once per row.
void BM_polygon_many_vertices(benchmark::State& state) {
  std::vector<RasterPoint> outline;
  for (int k = 0; k < 200; ++k) {
    const int32_t angle = k * ANGLE_STEPS / 200;
    const int32_t r = 70 + (k % 2) * 8;
    outline.push_back({160 + (r * fixed_cos(angle) >> 16), 100 + (r * fixed_sin(angle) >> 16)});
  }
  against_memset(state, [&] { raster_polygon(outline.data(), 200, 5); });
}

void BM_disc(benchmark::State& state) {
  against_memset(state, [] { raster_disc(160, 100, 60, 5); });
}

void BM_ring(benchmark::State& state) {
  against_memset(state, [] { ring_fill(160, 100, 40, 60, 5); });
}

void BM_thick_line(benchmark::State& state) {
  against_memset(state, [] { thick_line(40, 30, 260, 170, 8, 5); });
}

}  // namespace

BENCHMARK(BM_polygon_figure);
BENCHMARK(BM_polygon_many_vertices);
BENCHMARK(BM_disc);
BENCHMARK(BM_ring);
BENCHMARK(BM_thick_line);
