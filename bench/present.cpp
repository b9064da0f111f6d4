// Benchmarks of the picture's presentation: one picture scaled in each mode and look at the
// default window (1280x960), a large one (1920x1440) and the 4K export's size (2880x2160), and
// the export's step into YUV at 1600x1200 and 2880x2160. Besides the program's usual ratios
// each result carries, measured in the same benchmark, its ratio to nearest neighbour at the
// same size (x_nearest) and to a memcpy of the output's bytes (x_memcpy), and the share of one
// core that 35 and 70 pictures a second take (core_35, core_70).
#include "platform/present.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "bench_support.h"
#include "core/machine.h"

namespace {

// A real frame's statistics matter little to the scaler (it does the same work for any
// picture) but the CRT look's glow does a little more on bright edges: random blocks of
// colour, dark to bright.
std::vector<uint32_t> bench_picture() {
  std::mt19937 rng(1);
  std::vector<uint32_t> p(SCREEN_PIXELS);
  for (int by = 0; by < SCREEN_HEIGHT; by += 8) {
    for (int bx = 0; bx < SCREEN_WIDTH; bx += 8) {
      const uint32_t c = rng() & 0xFFFFFF;
      for (int y = by; y < by + 8; ++y) {
        for (int x = bx; x < bx + 8; ++x) p[size_t(y) * SCREEN_WIDTH + x] = c;
      }
    }
  }
  return p;
}

// Seconds for one call of `body`, the best of a few rounds.
template <class Body>
double seconds_of(Body body) {
  double best = 1e9;
  for (int round = 0; round < 5; ++round) {
    const double start = bench_seconds();
    body();
    benchmark::ClobberMemory();
    best = std::min(best, bench_seconds() - start);
  }
  return best;
}

void report_against_baselines(benchmark::State& state, double per, int w, int h,
                              const std::vector<uint32_t>& source, std::vector<uint32_t>& out) {
  PresentScaler nearest;
  if (!present_scaler_build(nearest, w, h, PresentMode::Nearest, PresentLook::Clean)) {
    state.SkipWithError("no memory for the nearest scaler");
    return;
  }
  const double nearest_s =
      seconds_of([&] { present_scale(nearest, source.data(), out.data(), w); });
  present_scaler_release(nearest);
  std::vector<uint32_t> copy(out.size());
  const double memcpy_s =
      seconds_of([&] { std::memcpy(copy.data(), out.data(), out.size() * sizeof out[0]); });
  state.counters["x_nearest"] = per / nearest_s;
  state.counters["x_memcpy"] = per / memcpy_s;
  state.counters["core_35"] = per * 35;
  state.counters["core_70"] = per * 70;
}

void BM_PresentScale(benchmark::State& state) {
  const int h = int(state.range(0));
  const int w = h * 4 / 3;
  const auto mode = PresentMode(state.range(1));
  const auto look = PresentLook(state.range(2));
  state.SetLabel(std::string(present_mode_name(mode)) + " " + present_look_name(look));
  const std::vector<uint32_t> source = bench_picture();
  std::vector<uint32_t> out(size_t(w) * h);
  PresentScaler s;
  if (!present_scaler_build(s, w, h, mode, look)) {
    state.SkipWithError("no memory for the scaler");
    return;
  }
  const double per = bench_timed(state, [&] { present_scale(s, source.data(), out.data(), w); });
  present_scaler_release(s);
  report_against_baselines(state, per, w, h, source, out);
}

void present_sizes(benchmark::internal::Benchmark* b) {
  for (int h : {960, 1440, 2160}) {
    b->Args({h, int(PresentMode::Nearest), int(PresentLook::Clean)});
    b->Args({h, int(PresentMode::Sharp), int(PresentLook::Clean)});
    b->Args({h, int(PresentMode::Integer), int(PresentLook::Clean)});
    b->Args({h, int(PresentMode::Sharp), int(PresentLook::Crt)});
  }
}
BENCHMARK(BM_PresentScale)
    ->Apply(present_sizes)
    ->ArgNames({"lines", "mode", "look"})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

void BM_PresentExport(benchmark::State& state) {
  const auto size = ExportSize(state.range(0));
  const auto look = PresentLook(state.range(1));
  const int w = export_width(size);
  const int h = export_height(size);
  state.SetLabel(std::string(present_look_name(look)));
  const std::vector<uint32_t> source = bench_picture();
  std::vector<uint32_t> work(size_t(w) * h);
  std::vector<uint8_t> y(size_t(w) * h), cb(size_t(w / 2) * (h / 2)), cr(cb.size());
  const ExportPlanes planes{y.data(), w, cb.data(), w / 2, cr.data(), w / 2};
  PresentScaler s;
  if (!present_scaler_build(s, w, h, PresentMode::Sharp, look)) {
    state.SkipWithError("no memory for the scaler");
    return;
  }
  const double per = bench_timed(
      state, [&] { present_export_picture(source.data(), size, &s, work.data(), planes); });
  present_scaler_release(s);
  report_against_baselines(state, per, w, h, source, work);
}
BENCHMARK(BM_PresentExport)
    ->Args({int(ExportSize::Lines1200), int(PresentLook::Clean)})
    ->Args({int(ExportSize::Lines2160), int(PresentLook::Clean)})
    ->Args({int(ExportSize::Lines2160), int(PresentLook::Crt)})
    ->ArgNames({"size", "look"})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
