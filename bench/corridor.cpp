// The corridor's picture, drawn once per frame: backdrop copy, floor lines, all sixteen arches
// and the eye, at the start of the walk (no eye), with the eye open and at the end (the pupil
// over the whole screen). Each result carries its ratio to a 64000-byte memset measured in the
// same run (x_memset) and to one Tick of 1/70 s (x_tick).
#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "core/alloc.h"
#include "scenes/scene5_corridor.h"
#include "video/frame_buffer.h"

namespace {

// One picture at elapsed range(0), 0 units walked: every arch is at its slot, none skipped.
void BM_CorridorFrame(benchmark::State& state) {
  scene5_reset();
  scene5.corridor_backdrop = offscreen_alloc();
  corridor_backdrop_fill(scene5.corridor_backdrop);
  corridor_arch_fill();
  scene5.corridor_travel = 0;
  FrameBuffer* target = offscreen_alloc();
  FrameBuffer* previous = set_draw_target(target);
  const auto a = static_cast<uint32_t>(state.range(0));
  bench_timed(state, [&] { corridor_draw(a); });
  set_draw_target(previous);
  mem_free(target);
  scene5_reset();
}
BENCHMARK(BM_CorridorFrame)
    ->Arg(2)
    ->Arg(1400)
    ->Arg(2238)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
