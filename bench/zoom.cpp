// Benchmarks of the zoomed views of the wall, on the real panorama and figure built from
// show_seed as the opening scene builds them: the 300 % and 170 % views alone, and the whole
// off-screen builds of the close-up (300 %) and the mid shot (170 %) with the figure drawn over
// the view. A build happens once at a scene's start and must stay within one Tick. Each result
// carries its ratio to a 64000-byte memset measured in the same run (x_memset) and to one Tick
// of 1/70 s (x_tick); the time column is the absolute time of one build.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench_support.h"
#include "core/alloc.h"
#include "effects/display_list.h"
#include "effects/panorama_zoom.h"
#include "video/frame_buffer.h"

namespace {

constexpr uint32_t LAYERS_BUT_MOUTH = 0xFFEF;

// The wall and the figure, built once; false (the benchmark skipped) when they could not be.
bool show_ready(benchmark::State& state) {
  if (bench_show_ready()) return true;
  state.SkipWithError("the wall or the figure could not be built");
  return false;
}

// The view alone: percent, with the mural anchor at (160, py).
void BM_ZoomView(benchmark::State& state) {
  if (!show_ready(state)) return;
  const int percent = static_cast<int>(state.range(0)), py = static_cast<int>(state.range(1));
  std::vector<uint8_t> frame(FRAME_BYTES);
  FrameBuffer* previous = set_draw_target(frame.data());
  bench_timed(state, [&] { panorama_zoom_at(percent, 160, py); });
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
  if (!show_ready(state)) return;
  const int percent = static_cast<int>(state.range(0)), py = static_cast<int>(state.range(1));
  FrameBuffer* view = nullptr;
  bench_timed(
      state,
      [&] {
        view = offscreen_alloc();
        FrameBuffer* previous = set_draw_target(view);
        panorama_zoom_at(percent, 160, py);
        display_list_draw(0, display_list.count, LAYERS_BUT_MOUTH, 160, py, percent);
        set_draw_target(previous);
      },
      BenchNothing{}, [&] { mem_free(view); });
}
BENCHMARK(BM_SceneViewBuild)
    ->Args({300, -22})  // scenes 3 and 8
    ->Args({170, -32})  // scene 4
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
