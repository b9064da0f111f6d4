// Benchmarks of the mid shot: its set-up (the shade-table check, the zoomed wall at 170 % and
// the figure into the view; it must not hold the show longer than one Tick), one busy frame (a
// beat with its flare, waves and a nearly full set of sparks), and the two passes of steps plus
// the drawing of a full set of 360 sparks. Each result carries its ratio to a 64000-byte memset
// measured in the same run (x_memset) and to one Tick of 1/70 s (x_tick).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "effects/display_list.h"
#include "effects/figure.h"
#include "effects/panorama.h"
#include "effects/particles.h"
#include "effects/shade_tables.h"
#include "platform/platform.h"
#include "render/rng.h"
#include "scenes/scene_midshot.h"
#include "video/frame_buffer.h"
#include "video/palette.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double TICK_SECONDS = 1.0 / 70.0;
double memset_seconds = 0;  // one 64000-byte memset, measured in main

double measure_memset() {
  std::vector<uint8_t> frame(FRAME_BYTES);
  constexpr int ROUNDS = 20000;
  const auto start = Clock::now();
  for (int i = 0; i < ROUNDS; ++i) {
    std::memset(frame.data(), i & 255, FRAME_BYTES);
    benchmark::ClobberMemory();
  }
  const std::chrono::duration<double> elapsed = Clock::now() - start;
  return elapsed.count() / ROUNDS;
}

void report(benchmark::State& state, double total_seconds) {
  const double per = total_seconds / static_cast<double>(state.iterations());
  state.counters["x_memset"] = per / memset_seconds;
  state.counters["x_tick"] = per / TICK_SECONDS;
}

// The world as the opening scene leaves it: the screen, the figure, the wall and the shade
// tables of the standard palette.
void prepare_show() {
  static bool done = false;
  if (done) return;
  done = true;
  platform_use(&platform_headless);
  framebuffer_alloc();
  show_seed_reset();
  figure_build(show_seed);
  benchmark::DoNotOptimize(panorama_get());
  Palette standard[PALETTE_BYTES];
  palette_standard(standard);
  shade_tables_prepare(standard);
  colour_cache_free();
}

void BM_Memset64000(benchmark::State& state) {
  std::vector<uint8_t> frame(FRAME_BYTES);
  double total = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    std::memset(frame.data(), 0x55, FRAME_BYTES);
    benchmark::ClobberMemory();
    const std::chrono::duration<double> t = Clock::now() - start;
    state.SetIterationTime(t.count());
    total += t.count();
  }
  report(state, total);
}
BENCHMARK(BM_Memset64000)->UseManualTime();

// The scene's set-up as the show runs it after the opening scene.
void BM_MidshotSetUp(benchmark::State& state) {
  prepare_show();
  double total = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    scene4_init();
    const std::chrono::duration<double> t = Clock::now() - start;
    scene4_cleanup();
    state.SetIterationTime(t.count());
    total += t.count();
  }
  report(state, total);
}
BENCHMARK(BM_MidshotSetUp)->UseManualTime()->Unit(benchmark::kMillisecond);

// A beat frame late in the scene: the set nearly full from the Closing's sparks, a beat forced.
void BM_MidshotBusyFrame(benchmark::State& state) {
  prepare_show();
  scene4_init();
  uint32_t a = 2;
  for (; a < 2700; a += 2) scene4_frame(a, a < 210 ? Opening : a < 2625 ? Main : Closing, 500);
  const MidshotState saved = scene4;
  const std::vector<Particle> saved_sparks(scene4.sparks.particles,
                                           scene4.sparks.particles + scene4.sparks.count);
  state.counters["sparks"] = scene4.sparks.count;
  double total = 0;
  for (auto _ : state) {
    scene4 = saved;
    std::memcpy(scene4.sparks.particles, saved_sparks.data(),
                sizeof(Particle) * saved_sparks.size());
    scene4.beat_next = a;
    const auto start = Clock::now();
    scene4_frame(a, Main, 500);
    const std::chrono::duration<double> t = Clock::now() - start;
    state.SetIterationTime(t.count());
    total += t.count();
  }
  report(state, total);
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
  double total = 0;
  for (auto _ : state) {
    set.count = int(saved.size());
    std::memcpy(set.particles, saved.data(), sizeof(Particle) * saved.size());
    const auto start = Clock::now();
    particles_step(set, 2);
    particles_draw(set);
    benchmark::ClobberMemory();
    const std::chrono::duration<double> t = Clock::now() - start;
    state.SetIterationTime(t.count());
    total += t.count();
  }
  state.counters["sparks"] = set.count;
  report(state, total);
  particles_free(set);
  set_draw_target(previous);
}
BENCHMARK(BM_ParticlesFullSet)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  memset_seconds = measure_memset();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
