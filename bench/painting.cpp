// Benchmarks of the painting and the dawn: one scene-2 frame at the busiest moment of the
// painting (the most records painted in one frame, with their spray sound, the mark, the torch
// and the sky) and one scene-7 frame with the widest shadow sweep and the light. Each result
// carries its ratio to a 64000-byte memset measured in the same run (x_memset) and to one Tick
// of 1/70 s (x_tick).
#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "render/rng.h"
#include "scenes/scene2_painting.h"
#include "scenes/scene7_dawn.h"

namespace {

// The drawn frame whose batch of new records weighs the most.
uint32_t busiest_painting_tick(int32_t total) {
  uint32_t best = PAINT_START_TICK + 1;
  int32_t most = -1;
  for (uint32_t a = 2; a < PAINT_END_TICK; a += 2) {
    const int32_t step = paint_target(a, total) - paint_target(a - 2, total);
    if (step > most) {
      most = step;
      best = a;
    }
  }
  return best;
}

void BM_PaintingBusiestFrame(benchmark::State& state) {
  bench_show_ready();
  scene2_reset();
  scene2_init();
  const int count = scene2.paint_count;
  const uint32_t a = busiest_painting_tick(scene2.paint_times[count]);
  // Paint up to the frame before, then repeat the busiest frame from there.
  for (uint32_t t = 2; t < a; t += 2) scene2_frame(t, ScenePhase::Main, 0);
  const int before = scene2.painted_count;
  const Rng rng = scene2.rng;
  int batch = 0;
  bench_timed(
      state, [&] { scene2_frame(a, ScenePhase::Main, 0); },
      [&] {
        scene2.painted_count = before;
        scene2.rng = rng;
        scene2.next_tone11 = scene2.next_tone8 = scene2.next_tone7 = 0;
      },
      [&] { batch = scene2.painted_count - before; });
  state.counters["tick"] = a;
  state.counters["records"] = batch;
  scene2_cleanup();
}
BENCHMARK(BM_PaintingBusiestFrame)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Tick 1200: the shadow covers nearly the whole picture just before the sun is overhead.
void BM_DawnFrame(benchmark::State& state) {
  bench_show_ready();
  scene7_reset();
  scene7_init();
  bench_timed(state, [] { scene7_frame(1200, ScenePhase::Main, 479); });
  scene7_cleanup();
}
BENCHMARK(BM_DawnFrame)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
