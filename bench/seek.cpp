// Seek latency: from a seek's request to the target's picture handed to the display
// (seek_poll: the show put back as at start, run forward unseen, the target's pass, the
// picture shown), for a table of targets spread over the show and visited back and forth,
// against a straight fixed-time run of the whole show measured in the same run (every pass
// drawn, presented and its Tick of sound mixed, as /REC does before encoding). Reports the
// median and the worst seek in seconds and as ratios to that straight run.
#include "app/seek.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "app/seek_queue.h"
#include "bench_support.h"
#include "platform/platform.h"
#include "scenes/sequencer.h"
#include "sound/capture.h"
#include "timer/quit_and_idle.h"
#include "timer/tick_clock.h"
#include "video/frame_buffer.h"
#include "video/palette.h"

namespace {
// Targets as eighths of the show (and its last frame), in the order they are visited.
constexpr int TARGET_EIGHTHS[] = {4, 1, 7, 2, 6, 0, 5, 3, 8};

// The machine as playback sets it up, without a window or a card: the show's sound is mixed
// as a recording mixes it.
void seek_machine_ready() {
  static bool ready = false;  // the machine is set up once for the program's life
  if (ready) return;
  bench_screen_ready();
  palette_read_dac();
  timer_install();
  set_tick_hook(palette_upload_pending);
  sound_start_recording();
  next_scene_callback = show_advance;
  show_start(0);
  seek_origin_set();
  std::atexit(timer_remove);  // the clock's thread ends before the program does
  ready = true;
}

double straight_run_seconds() {
  fixed_time_run(1, time_now());
  show_rewind();
  int16_t sound[315];
  const double start = bench_seconds();
  for (uint32_t k = 0; k < show_map_length(); ++k) {
    scene_run();
    sound_capture(sound, 315);
    fixed_time_advance();
  }
  const double t = bench_seconds() - start;
  fixed_time_run(0, time_now());
  return t;
}

void BM_SeekLatency(benchmark::State& state) {
  seek_machine_ready();
  const uint32_t length = show_map_length();
  std::vector<double> seeks;
  double straight = 0;
  double total = 0;
  for (auto _ : state) {
    straight += straight_run_seconds();
    double iteration = 0;
    for (int eighth : TARGET_EIGHTHS) {
      const uint32_t target = eighth == 8 ? length - 1 : uint32_t(uint64_t(length) * eighth / 8);
      seek_queue_post({ViewerAsk::SeekTick, int32_t(target)});
      const double start = bench_seconds();
      seek_poll();
      const double t = bench_seconds() - start;
      seeks.push_back(t);
      iteration += t;
    }
    state.SetIterationTime(iteration);
    total += iteration;
  }
  straight /= double(state.iterations());
  std::sort(seeks.begin(), seeks.end());
  const double median = seeks[seeks.size() / 2];
  const double worst = seeks.back();
  bench_report(state, total);  // one iteration: every target once
  state.counters["straight_s"] = straight;
  state.counters["median_s"] = median;
  state.counters["worst_s"] = worst;
  state.counters["median_x_straight"] = median / straight;
  state.counters["worst_x_straight"] = worst / straight;
}
}  // namespace

BENCHMARK(BM_SeekLatency)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
