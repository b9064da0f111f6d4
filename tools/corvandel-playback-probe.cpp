// corvandel-playback-probe SECONDS [options]: plays the show as the program does (the same
// start-up, main loop and SDL machine: window, clock thread, audio device) for SECONDS, then
// ends it as Escape would, and prints the report followed by what the clock thread saw: its
// firings, the Ticks counted, the Ticks it counted late (a firing that came after one or more
// Ticks had passed) and its latest firing. bench/playback_load.sh runs it under load.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "app/startup.h"
#include "platform/platform.h"
#include "timer/tick_clock.h"

namespace {
struct ClockWatch {
  ClockHandler handler = nullptr;
  uint64_t firings = 0;
  uint64_t ticks = 0;
  uint64_t late_ticks = 0;  // Ticks beyond one counted by a single firing
  uint32_t latest = 0;      // clocks after the timer fired, at the latest firing
};
ClockWatch watch;  // touched only by the clock thread while the clock runs

uint32_t watched_handler(uint32_t elapsed) {
  const uint32_t before = tick_count.load();
  const uint32_t next = watch.handler(elapsed);
  const uint32_t counted = tick_count.load() - before;
  watch.firings += 1;
  watch.ticks += counted;
  if (counted > 1) watch.late_ticks += counted - 1;
  if (elapsed > watch.latest) watch.latest = elapsed;
  return next;
}

void watched_clock_start(ClockHandler handler, uint32_t first_fire) {
  watch.handler = handler;
  platform_sdl.clock_start(watched_handler, first_fire);
}

Platform probe_platform() {
  Platform p = platform_sdl;
  p.name = "sdl, clock watched";
  p.clock_start = watched_clock_start;
  return p;
}
const Platform probe = probe_platform();

bool open_window(bool) {
  platform_use(&probe);
  return probe.display_open();
}
}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 0;
  if (seconds <= 0) {
    std::fprintf(stderr, "usage: corvandel-playback-probe SECONDS [program options]\n");
    return 2;
  }
  std::vector<const char*> args = {"corvandel"};
  for (int i = 2; i < argc; ++i) args.push_back(argv[i]);
  const Options options = parse_options(int(args.size()), args.data());

  // Ends the show after SECONDS, as Escape would; sooner if the show ends by itself.
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  std::thread timer([&] {
    std::unique_lock lock(mutex);
    if (!finished.wait_for(lock, std::chrono::seconds(seconds), [&] { return done; })) {
      platform_request_quit();
    }
  });
  const int status = corvandel_run(options, stdout, open_window);
  {
    std::lock_guard lock(mutex);
    done = true;
  }
  finished.notify_all();
  timer.join();
  if (status != 0) return status;

  std::printf("Clock firings: %llu, Ticks counted: %llu\n",
              static_cast<unsigned long long>(watch.firings),
              static_cast<unsigned long long>(watch.ticks));
  std::printf("Late Ticks (counted by a late firing): %llu\n",
              static_cast<unsigned long long>(watch.late_ticks));
  std::printf("Latest firing: %.2f ms after the timer\n", watch.latest * 1000.0 / TIMER_HZ);
  return 0;
}
