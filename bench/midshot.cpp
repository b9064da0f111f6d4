// Benchmarks of the mid shot: its set-up (the shade-table check, the zoomed wall at 170 % and
// the figure into the view; it must not hold the show longer than one Tick), one busy frame (a
// beat with its flare, waves and a nearly full set of sparks), and the two passes of steps plus
// the drawing of a full set of 360 sparks. Each result carries its ratio to a 64000-byte memset
// measured in the same run (x_memset) and to one Tick of 1/70 s (x_tick).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench_support.h"
#include "effects/particles.h"
#include "render/rng.h"
#include "scenes/scene4_midshot.h"
#include "video/frame_buffer.h"

namespace {

// The scene's set-up as the show runs it after the opening scene.
void BM_MidshotSetUp(benchmark::State& state) {
  bench_show_ready();
  bench_timed(
      state, [] { scene4_init(); }, BenchNothing{}, [] { scene4_cleanup(); });
}
BENCHMARK(BM_MidshotSetUp)->UseManualTime()->Unit(benchmark::kMillisecond);

// A beat frame late in the scene: the set nearly full from the Closing's sparks, a beat forced.
void BM_MidshotBusyFrame(benchmark::State& state) {
  bench_show_ready();
  scene4_init();
  uint32_t a = 2;
  for (; a < 2700; a += 2)
    scene4_frame(a,
                 a < 210    ? ScenePhase::Opening
                 : a < 2625 ? ScenePhase::Main
                            : ScenePhase::Closing,
                 500);
  const Scene4State saved = scene4;
  const std::vector<Particle> saved_sparks(scene4.sparks.particles,
                                           scene4.sparks.particles + scene4.sparks.count);
  state.counters["sparks"] = scene4.sparks.count;
  bench_timed(
      state, [&] { scene4_frame(a, ScenePhase::Main, 500); },
      [&] {
        scene4 = saved;
        std::memcpy(scene4.sparks.particles, saved_sparks.data(),
                    sizeof(Particle) * saved_sparks.size());
        scene4.beat_next = a;
      });
  scene4_cleanup();
}
BENCHMARK(BM_MidshotBusyFrame)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Two passes of steps (as the scene takes per frame) and the drawing of 360 sparks.
void BM_ParticlesFullSet(benchmark::State& state) {
  std::vector<uint8_t> frame(FRAME_BYTES, 40);
  FrameBuffer* previous = set_draw_target(frame.data());
  ParticleSet set{};
  particles_init(set, MIDSHOT_SPARKS);
  set.ay = -72;
  set.jitter = 2520;
  set.drag = 252;
  Rng rng;
  rng_seed(rng, 55);
  while (Particle* p =
             particle_emit(set, (150 + int32_t(rng_below(rng, 20))) << 16,
                           (60 + int32_t(rng_below(rng, 80))) << 16, rng_range(rng, -10922, 10922),
                           -13107, 0, 220 + int32_t(rng_below(rng, 4)), -26)) {
    if (rng_below(rng, 3) == 0) p->size = 2;
  }
  const std::vector<Particle> saved(set.particles, set.particles + set.count);
  bench_timed(
      state,
      [&] {
        particles_step(set, 2);
        particles_draw(set);
      },
      [&] {
        set.count = int(saved.size());
        std::memcpy(set.particles, saved.data(), sizeof(Particle) * saved.size());
      });
  state.counters["sparks"] = set.count;
  particles_free(set);
  set_draw_target(previous);
}
BENCHMARK(BM_ParticlesFullSet)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
