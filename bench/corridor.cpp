// The corridor's picture, drawn once per frame: backdrop copy, floor lines, all sixteen arches
// and the eye, at the start of the walk (no eye), with the eye open and at the end (the pupil
// over the whole screen). Each result carries its ratio to a 64000-byte memset measured in the
// same run (x_memset) and to one Tick of 1/70 s (x_tick).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "core/alloc.h"
#include "scenes/scene_corridor.h"
#include "video/frame_buffer.h"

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

// One picture at elapsed range(0), 0 units walked: every arch is at its slot, none skipped.
void BM_CorridorFrame(benchmark::State& state) {
  corridor_reset();
  corridor.corridor_backdrop = offscreen_alloc();
  corridor_backdrop_fill(corridor.corridor_backdrop);
  corridor_arch_fill();
  corridor.corridor_travel = 0;
  FrameBuffer* target = offscreen_alloc();
  FrameBuffer* previous = set_draw_target(target);
  const auto a = static_cast<uint32_t>(state.range(0));
  double total = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    corridor_draw(a);
    benchmark::ClobberMemory();
    const std::chrono::duration<double> t = Clock::now() - start;
    state.SetIterationTime(t.count());
    total += t.count();
  }
  report(state, total);
  set_draw_target(previous);
  mem_free(target);
  corridor_reset();
}
BENCHMARK(BM_CorridorFrame)->Arg(2)->Arg(1400)->Arg(2238)->UseManualTime()->Unit(
    benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  memset_seconds = measure_memset();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
