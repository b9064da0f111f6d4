// Backend selection, the interrupt lock, the signal handlers (and which signal came), the audio
// device's last failure, and the timer thread that stands in for the programmable interval
// timer driving IRQ0.
#include "platform/platform.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {
struct PlatformState {
  const Platform* backend = &platform_headless;
  std::atomic<std::atomic<uint32_t>*> quit_flag{nullptr};
  std::atomic<int> quit_signal{0};
#ifndef _WIN32
  struct sigaction old_int {};
  struct sigaction old_term {};
  struct sigaction old_tstp {};
#endif
  bool signals_installed = false;
  bool stop_handled = false;              // SIGTSTP is ours (it was not ignored at install)
  std::atomic<bool> paused{false};        // cleared by the signal handler too
  std::mutex pause_mutex;                 // orders pause_allowed against pausing
  std::atomic<bool> pause_allowed{true};  // written under pause_mutex; read by SIGTSTP's handler
  bool signals_by_keyboard = false;       // installed by platform_keyboard_install: it removes them
  char audio_error[256] = {};
  std::atomic<bool> display_lost{false};
};
PlatformState platform_state;
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler stores the pause flag");

std::mutex interrupt_mutex;

struct SeekQueue {
  std::mutex mutex;
  SeekRequest requests[SEEK_QUEUE] = {};
  int count = 0;
  std::atomic<int> waiting{0};  // count, read without the mutex by the waits
  ShowPosition position{};
};
SeekQueue seek_queue;
char show_map_text[256 * 40 + 16] = {};  // set by the show's thread before the show starts

// The clock thread sleeps on its own mutex, which only pausing and stopping take, so that its
// firing never waits for the show's thread: a show thread descheduled while it held the mutex
// of the idle waits would make a firing late. After each firing it takes that mutex only to
// order its wake-up against a wait that is about to sleep.
struct ClockThread {
  std::thread thread;
  std::mutex sleep_mutex;  // guards `running`; the clock thread's sleeps
  std::condition_variable sleep;
  bool running = false;
  std::mutex mutex;  // orders the wake-ups of idle waits against the Ticks
  std::condition_variable wake;
};
ClockThread clock_thread;

// Async-signal-safe: lock-free stores only. A paused clock notices the resume within its poll.
void request_quit() {
  if (std::atomic<uint32_t>* flag = platform_state.quit_flag.load()) flag->store(1);
  platform_state.paused.store(false);
}

constexpr auto PAUSE_POLL = std::chrono::milliseconds(20);

void on_signal(int signal) {
  int none = 0;
  platform_state.quit_signal.compare_exchange_strong(none, signal);
  request_quit();
}

#ifndef _WIN32
// Job control's stop (Ctrl+Z): the machine pauses as Space pauses it, then the process stops
// as SIGTSTP's default action stops it, so that the shell sees a stopped job; when it continues
// (fg, bg, SIGCONT) the machine goes on where it stopped. A show already paused stays paused,
// and a recording (pausing off) only stops: its time is fixed anyway. Async-signal-safe: atomic
// stores, sigaction, sigprocmask, nanosleep and raise only.
constexpr long STOP_SETTLE_NS = 40000000;  // the clock, the card and the window see the pause

void on_stop_signal(int) {
  const int saved_errno = errno;
  const bool pause = platform_state.pause_allowed.load() && !platform_state.paused.load();
  if (pause) {
    platform_state.paused.store(true);
    const timespec settle{0, STOP_SETTLE_NS};
    nanosleep(&settle, nullptr);
  }
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  struct sigaction ours {};
  sigaction(SIGTSTP, &stop, &ours);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, SIGTSTP);
  sigset_t before;
  sigprocmask(SIG_UNBLOCK, &unblock, &before);
  raise(SIGTSTP);  // the whole process stops here, and goes on from here when continued
  sigprocmask(SIG_SETMASK, &before, nullptr);
  sigaction(SIGTSTP, &ours, nullptr);
  if (pause) platform_state.paused.store(false);
  errno = saved_errno;
}
#endif

#ifdef _WIN32
// The console's events stand in for the signals: Ctrl+C and Ctrl+Break are SIGINT; closing the
// console, logging off and shutting down are SIGTERM. The handler runs on a thread of its own.
// Returning from a closing event ends the process at once, so that handler waits, a little
// longer than the system grants it, for the show to close its recording and exit.
BOOL WINAPI on_console_event(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT: on_signal(SIGINT); return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      on_signal(SIGTERM);
      Sleep(20000);
      return TRUE;
    default: return FALSE;
  }
}
#endif

void signals_install() {
  if (platform_state.signals_installed) return;
#ifdef _WIN32
  SetConsoleCtrlHandler(on_console_event, TRUE);
#else
  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, &platform_state.old_int);
  sigaction(SIGTERM, &sa, &platform_state.old_term);
  // A stop that the shell made the program ignore (no job control) stays ignored.
  sigaction(SIGTSTP, nullptr, &platform_state.old_tstp);
  platform_state.stop_handled = platform_state.old_tstp.sa_handler != SIG_IGN;
  if (platform_state.stop_handled) {
    struct sigaction stop {};
    stop.sa_handler = on_stop_signal;
    sigemptyset(&stop.sa_mask);
    sigaddset(&stop.sa_mask, SIGINT);  // a quit while stopping waits until the process goes on
    sigaddset(&stop.sa_mask, SIGTERM);
    sigaction(SIGTSTP, &stop, nullptr);
  }
#endif
  platform_state.signals_installed = true;
}

void signals_remove() {
  if (!platform_state.signals_installed) return;
#ifdef _WIN32
  SetConsoleCtrlHandler(on_console_event, FALSE);
#else
  sigaction(SIGINT, &platform_state.old_int, nullptr);
  sigaction(SIGTERM, &platform_state.old_term, nullptr);
  if (platform_state.stop_handled) sigaction(SIGTSTP, &platform_state.old_tstp, nullptr);
  platform_state.stop_handled = false;
#endif
  platform_state.signals_installed = false;
  platform_state.signals_by_keyboard = false;
}

using Clock = std::chrono::steady_clock;

Clock::duration clocks_to_duration(uint64_t clocks) {
  return std::chrono::duration_cast<Clock::duration>(
      std::chrono::nanoseconds(clocks * 1000000000ull / TIMER_HZ));
}

uint64_t duration_to_clocks(Clock::duration d) {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
  return ns <= 0 ? 0 : uint64_t(ns) * TIMER_HZ / 1000000000ull;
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
    { std::lock_guard ordered(clock_thread.mutex); }
    clock_thread.wake.notify_all();
  }
}
}  // namespace

void platform_request_quit() { request_quit(); }

const Platform& platform() { return *platform_state.backend; }
void platform_use(const Platform* backend) { platform_state.backend = backend; }

void platform_keyboard_install(std::atomic<uint32_t>* quit_flag) {
  platform_state.quit_flag.store(quit_flag);
  if (platform_state.signals_installed) return;
  signals_install();
  platform_state.signals_by_keyboard = true;
}

// Handlers that platform_signals_install set stay until platform_signals_remove: a signal during
// shutdown and the report is still noted instead of ending the program.
void platform_keyboard_remove() {
  if (!platform_state.signals_by_keyboard) return;
  platform_state.quit_flag.store(nullptr);
  signals_remove();
}

void platform_signals_install(std::atomic<uint32_t>* quit_flag) {
  platform_state.quit_flag.store(quit_flag);
  platform_state.quit_signal.store(0);
  signals_install();
  platform_state.signals_by_keyboard = false;
}

void platform_signals_remove() {
  platform_state.quit_flag.store(nullptr);
  signals_remove();
}

int platform_quit_signal() { return platform_state.quit_signal.load(); }

bool platform_display_lost() { return platform_state.display_lost.load(); }
void platform_display_lost_set() { platform_state.display_lost.store(true); }

const char* platform_audio_error() { return platform_state.audio_error; }

void platform_set_audio_error(const char* reason) {
  std::snprintf(platform_state.audio_error, sizeof platform_state.audio_error, "%s",
                reason ? reason : "");
}

WindowSize window_fit(int width, int height) {
  int steps = std::min(width / DISPLAY_ASPECT_WIDTH, height / DISPLAY_ASPECT_HEIGHT);
  steps = std::clamp(steps, SCREEN_WIDTH / DISPLAY_ASPECT_WIDTH,
                     WINDOW_WIDTH_MAX / DISPLAY_ASPECT_WIDTH);
  return WindowSize{DISPLAY_ASPECT_WIDTH * steps, DISPLAY_ASPECT_HEIGHT * steps};
}

void platform_pause_set(bool on) {
  {
    std::lock_guard lock(platform_state.pause_mutex);
    if (on && !platform_state.pause_allowed) return;
    platform_state.paused.store(on);
  }
  { std::lock_guard ordered(clock_thread.sleep_mutex); }
  clock_thread.sleep.notify_all();
}

void platform_pause_toggle() { platform_pause_set(!platform_paused()); }

bool platform_paused() { return platform_state.paused.load(); }

void platform_pause_allow(bool allowed) {
  {
    std::lock_guard lock(platform_state.pause_mutex);
    platform_state.pause_allowed = allowed;
  }
  if (!allowed) platform_pause_set(false);
}

void platform_pause_reset() {
  platform_pause_allow(true);
  platform_pause_set(false);
}

void platform_seek_post(SeekRequest request) {
  std::lock_guard lock(seek_queue.mutex);
  if (seek_queue.count == SEEK_QUEUE) {
    std::copy(seek_queue.requests + 1, seek_queue.requests + SEEK_QUEUE, seek_queue.requests);
    --seek_queue.count;
  }
  seek_queue.requests[seek_queue.count++] = request;
  seek_queue.waiting.store(seek_queue.count);
  clock_thread.wake.notify_all();
}

bool platform_seek_key(int64_t key, const int64_t (&codes)[5]) {
  constexpr SeekRequest REQUESTS[5] = {
      {SEEK_BY_SECONDS, -10}, {SEEK_BY_SECONDS, 10}, {SEEK_BY_ENTRIES, -1},
      {SEEK_BY_ENTRIES, 1},   {SEEK_TO_TICK, 0},
  };
  for (int i = 0; i < 5; ++i) {
    if (key == codes[i]) {
      platform_seek_post(REQUESTS[i]);
      return true;
    }
  }
  return false;
}

int platform_seek_take(SeekRequest* out, int max) {
  std::lock_guard lock(seek_queue.mutex);
  int n = std::min(max, seek_queue.count);
  std::copy(seek_queue.requests, seek_queue.requests + n, out);
  std::copy(seek_queue.requests + n, seek_queue.requests + seek_queue.count, seek_queue.requests);
  seek_queue.count -= n;
  seek_queue.waiting.store(seek_queue.count);
  return n;
}

bool platform_seek_waiting() { return seek_queue.waiting.load() > 0; }

void platform_position_set(uint32_t tick, uint32_t length, const char* entry, bool seeked) {
  std::lock_guard lock(seek_queue.mutex);
  ShowPosition& p = seek_queue.position;
  p.tick = tick;
  p.length = length;
  std::snprintf(p.entry, sizeof p.entry, "%s", entry ? entry : "");
  if (seeked) ++p.seeks;
}

void platform_map_set(const char* text) {
  std::snprintf(show_map_text, sizeof show_map_text, "%s", text ? text : "");
}

const char* platform_map() { return show_map_text; }

ShowPosition platform_position() {
  std::lock_guard lock(seek_queue.mutex);
  return seek_queue.position;
}

void interrupts_disable() { interrupt_mutex.lock(); }
void interrupts_enable() { interrupt_mutex.unlock(); }

void clock_thread_start(ClockHandler handler, uint32_t first_fire, void (*on_start)()) {
  clock_thread_stop();
  clock_thread.running = true;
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
    while (word.load() == value && !platform_seek_waiting()) {
    }
    return;
  }
  std::unique_lock lock(clock_thread.mutex);
  // The clock thread notifies under the same mutex after every Tick; the timeout only guards
  // against a stopped clock. A seek asked for ends the wait, so that a paused show seeks too.
  while (word.load() == value && !platform_seek_waiting()) {
    clock_thread.wake.wait_for(lock, std::chrono::milliseconds(20));
  }
}
