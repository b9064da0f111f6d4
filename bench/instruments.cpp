// Instrument creation against the time the opening scene has for it: one step of the frame
// budget must stay well under one Tick (1/70 s) so that creation never holds up a frame, and
// each generator's speed as samples per second and as a multiple of real-time playback.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <vector>

#include "platform/platform.h"
#include "sound/blaster.h"
#include "sound/capture.h"
#include "sound/instruments/instrument_table.h"
#include "sound/instruments/synth_primitives.h"

namespace {
using Clock = std::chrono::steady_clock;
constexpr double TICK_SECONDS = 1.0 / 70.0;

// The CPU time of this thread: a step's own cost, without the time other processes of a busy
// machine take from it.
double thread_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Sound active without a card and creation back at its start, as at the opening scene.
void fresh_creation() {
  platform_use(&platform_headless);
  sound_reset();
  instruments_reset();
  sound_start_recording();
}

// The whole creation, frame by frame, with the time of each step of 36000 units: wall-clock
// time, and the thread's CPU time for the longest step (a busy machine's preemption is not the
// step's cost).
void BM_CreationSteps(benchmark::State& state) {
  double longest = 0;
  double longest_cpu = 0;
  double total = 0;
  int64_t steps = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fresh_creation();
    state.ResumeTiming();
    int32_t progress = 0;
    while (progress != INSTRUMENT_PROGRESS_DONE) {
      const double start_cpu = thread_seconds();
      const Clock::time_point start = Clock::now();
      progress = instrument_create_step(INSTRUMENT_FRAME_BUDGET);
      const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
      longest_cpu = std::max(longest_cpu, thread_seconds() - start_cpu);
      longest = std::max(longest, seconds);
      total += seconds;
      ++steps;
    }
    benchmark::DoNotOptimize(progress);
  }
  const double mean = total / static_cast<double>(steps);
  state.counters["steps_per_creation"] =
      static_cast<double>(steps) / static_cast<double>(state.iterations());
  state.counters["mean_step_us"] = mean * 1e6;
  state.counters["longest_step_us"] = longest * 1e6;
  state.counters["mean_step_per_tick"] = mean / TICK_SECONDS;
  state.counters["longest_step_per_tick"] = longest / TICK_SECONDS;
  state.counters["longest_step_cpu_us"] = longest_cpu * 1e6;
  state.counters["longest_step_cpu_per_tick"] = longest_cpu / TICK_SECONDS;
  sound_reset();
  instruments_reset();
}
BENCHMARK(BM_CreationSteps)->Unit(benchmark::kMillisecond);

// One generator over its whole instrument, with the noise state it meets during creation
// (irrelevant to its speed).
void BM_Generator(benchmark::State& state) {
  const int number = static_cast<int>(state.range(0));
  const InstrumentDef& e = instrument_table[number];
  const int32_t count = instrument_sample_count(e);
  std::vector<int16_t> samples(static_cast<size_t>(count));
  instruments_reset();
  synth_tables_init();
  for (auto _ : state) {
    e.generator(samples.data(), 0, count, e.rate);
    benchmark::DoNotOptimize(samples.data());
    benchmark::ClobberMemory();
  }
  const double per_run = static_cast<double>(count);
  state.SetItemsProcessed(state.iterations() * count);
  // Seconds of sound generated per second of work.
  state.counters["x_realtime"] = benchmark::Counter(
      per_run / e.rate * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.SetLabel("instrument " + std::to_string(number));
}
BENCHMARK(BM_Generator)
    ->DenseRange(INSTRUMENT_FIRST_GENERATED, INSTRUMENT_COUNT - 1)
    ->Unit(benchmark::kMicrosecond);
}  // namespace
