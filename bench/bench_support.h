// What the benchmark programs share: the clock they time with, the 64000-byte memset every
// result is compared with (measured in the same run), the loop that times one piece of work per
// iteration and reports its ratios, and the show's world as the opening scene leaves it. The
// benchmark programs are linked with it; bench_show starts through bench_main.
#pragma once
#include <benchmark/benchmark.h>

constexpr double TICK_SECONDS = 1.0 / 70.0;

// What a program times with: the wall clock, or this thread's own CPU time (on a shared machine
// the wall clock also counts the time other processes take).
enum class BenchClock { Wall, ThreadCpu };

struct BenchOptions {
  BenchClock clock = BenchClock::Wall;
  bool report_us = false;  // every result also carries `us`, microseconds per iteration
};

// Seconds by the program's clock, from an arbitrary origin.
double bench_seconds();

// Sets x_memset (one iteration over one 64000-byte memset) and x_tick (over one Tick of 1/70 s)
// for `state.iterations()` iterations that took `total_seconds`; returns the seconds of one.
double bench_report(benchmark::State& state, double total_seconds);

struct BenchNothing {
  void operator()() const {}
};

// Times `body` alone on every iteration as the iteration's manual time (register the benchmark
// with UseManualTime), `before` run untimed ahead of it and `after` untimed behind it, then
// reports as bench_report does.
template <class Body, class Before = BenchNothing, class After = BenchNothing>
double bench_timed(benchmark::State& state, Body body, Before before = {}, After after = {}) {
  double total = 0;
  for (auto _ : state) {
    before();
    const double start = bench_seconds();
    body();
    benchmark::ClobberMemory();
    const double t = bench_seconds() - start;
    after();
    state.SetIterationTime(t);
    total += t;
  }
  return bench_report(state, total);
}

// The baseline itself, timed as the other results are: each program registers it with
// BENCHMARK(BM_Memset64000)->UseManualTime().
void BM_Memset64000(benchmark::State& state);

// The machine without a window, the main FrameBuffer as the draw target and show_seed reset.
// The FrameBuffer is made once and kept for the program's life.
void bench_screen_ready();

// That, and what the opening scene leaves: the figure and the wall built from show_seed and the
// shade tables of the standard palette, the colour cache freed. Built once; false when the
// figure or the wall could not be built.
bool bench_show_ready();

// Measures the memset baseline with the options' clock, then runs the benchmarks the command
// line asks for; what main returns.
int bench_main(int argc, char** argv, BenchOptions options = {});
