// The timer thread that stands in for the programmable interval timer driving IRQ0, and the
// idle wait that its Ticks end.
#include "platform/clock_thread.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/idle_wake.h"
#include "platform/interrupts.h"
#include "platform/pause.h"
#include "platform/viewer.h"

namespace {
// The clock thread sleeps on its own mutex, which only pausing and stopping take, so that its
// firing never waits for the show's thread: a show thread descheduled while it held the mutex
// of the idle waits (idle_wake.h) would make a firing late. After each firing it takes that
// mutex only to order its wake-up against a wait that is about to sleep.
struct ClockThread {
  std::thread thread;
  std::mutex sleep_mutex;  // guards `running`; the clock thread's sleeps
  std::condition_variable sleep;
  bool running = false;
};
ClockThread clock_thread;

constexpr auto PAUSE_POLL = std::chrono::milliseconds(20);

using Clock = std::chrono::steady_clock;

Clock::duration clocks_to_duration(uint64_t clocks) {
  return std::chrono::duration_cast<Clock::duration>(
      std::chrono::nanoseconds(clocks * 1000000000ull / TIMER_HZ));
}

uint64_t duration_to_clocks(Clock::duration d) {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
  return ns <= 0 ? 0 : uint64_t(ns) * TIMER_HZ / 1000000000ull;
}

// A pause or a resume wakes the clock's sleep at once.
void clock_rouse() {
  { std::lock_guard ordered(clock_thread.sleep_mutex); }
  clock_thread.sleep.notify_all();
}

void clock_loop(ClockHandler handler, uint32_t first_fire) {
  Clock::time_point fire = Clock::now() + clocks_to_duration(first_fire);
  std::unique_lock lock(clock_thread.sleep_mutex);
  while (clock_thread.running) {
    if (platform_paused()) {
      // The timer stands still: the firing comes as far after the resume as it was due after
      // the pause, so the time paused is never counted as late Ticks.
      Clock::time_point paused_at = Clock::now();
      while (clock_thread.running && platform_paused()) {
        clock_thread.sleep.wait_for(lock, PAUSE_POLL);
      }
      fire += Clock::now() - paused_at;
      continue;
    }
    // Wake at the retrace that follows the firing; how late we are is what the handler sees.
    Clock::time_point retrace = fire + clocks_to_duration(RETRACE_LEAD);
    if (clock_thread.sleep.wait_until(lock, retrace,
                                      [] { return !clock_thread.running || platform_paused(); })) {
      continue;
    }
    const Clock::time_point now = Clock::now();
    uint64_t elapsed = duration_to_clocks(now - fire);
    if (elapsed > TIMER_ELAPSED_MAX) {
      // Stopped for longer than the handler is told: as if the timer had fired that long ago.
      elapsed = TIMER_ELAPSED_MAX;
      fire = now - clocks_to_duration(elapsed);
    }
    uint32_t next;
    {
      InterruptLock irq;
      next = handler(uint32_t(elapsed));
    }
    fire += clocks_to_duration(next);
    // A wait that saw the old count is asleep by now, or sees the new one.
    idle_wake_all();
  }
}
}  // namespace

void clock_thread_start(ClockHandler handler, uint32_t first_fire, void (*on_start)()) {
  clock_thread_stop();
  clock_thread.running = true;
  pause_watch(clock_rouse);
  clock_thread.thread = std::thread([handler, first_fire, on_start] {
    if (on_start) on_start();
    clock_loop(handler, first_fire);
  });
}

void clock_thread_stop() {
  {
    std::lock_guard lock(clock_thread.sleep_mutex);
    clock_thread.running = false;
  }
  clock_thread.sleep.notify_all();
  if (clock_thread.thread.joinable()) clock_thread.thread.join();
}

void clock_thread_wait(const std::atomic<uint32_t>& word, uint32_t value, bool spin) {
  if (spin) {
    while (word.load() == value && !platform_viewer_waiting()) {
    }
    return;
  }
  IdleWake& idle = idle_wake();
  std::unique_lock lock(idle.mutex);
  // The clock thread notifies under the same mutex after every Tick; the timeout only guards
  // against a stopped clock. A request that waits ends the wait, so that a paused show seeks.
  while (word.load() == value && !platform_viewer_waiting()) {
    idle.wake.wait_for(lock, std::chrono::milliseconds(20));
  }
}
