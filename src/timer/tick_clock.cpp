// TickClock logic layer: Tick counting, the retrace hook, the late-interrupt arithmetic, the
// BIOS time-of-day accumulator and the fixed time seen by scenes while recording.
#include "timer/tick_clock.h"

#include "platform/platform.h"

std::atomic<uint32_t> tick_count{0};

namespace {
struct TickClockState {
  int retrace_locked = 0;
  uint32_t retrace_period = 0;
  uint32_t bios_accumulator = 0;
  uint32_t bios_calls = 0;
  std::atomic<TickHook> tick_hook{nullptr};
  int fixed_mode = 0;
  uint32_t fixed_time = 0;
  uint32_t seek_offset = 0;  // what a seek added to the scenes' time: 0 until the first one
  bool installed = false;
};
TickClockState clock_state;

// Late enough that the retrace has surely begun; the on-time window of the handler.
constexpr uint32_t ON_TIME_LIMIT = 672;
constexpr uint32_t MIN_REARM = 1024;
static_assert(CLOCK_STOPPED_GAP == TIMER_HZ, "a second of timer input clocks");

void bios_account(uint32_t increment) {
  clock_state.bios_accumulator += increment;
  while (clock_state.bios_accumulator >= 65536) {
    clock_state.bios_accumulator -= 65536;
    ++clock_state.bios_calls;
  }
}
}  // namespace

Resync resync_one_shot(uint32_t elapsed, uint32_t period) {
  if (elapsed <= ON_TIME_LIMIT) {
    // On time: the retrace begins RETRACE_LEAD clocks after the firing; re-arm from there.
    return {1, period};
  }
  uint32_t x = elapsed > RETRACE_LEAD ? elapsed - RETRACE_LEAD : 0;
  uint32_t n = x / period + 1;
  uint32_t r = x % period;
  int64_t next = int64_t(period) - RETRACE_LEAD - r;
  if (next < MIN_REARM) {
    next += period;
    ++n;
  }
  return {n, elapsed + uint32_t(next)};
}

uint32_t timer_interrupt(uint32_t elapsed) {
  if (elapsed > CLOCK_STOPPED_GAP) {
    // The machine itself stood still (the process was stopped): the time it stood is no Ticks
    // to catch up. The Tick that was due is counted and the clock starts again from here, as
    // after a pause, with its next firing one frame on.
    tick_count.fetch_add(1);
    if (clock_state.retrace_locked) {
      if (TickHook hook = clock_state.tick_hook.load()) hook();
      bios_account(clock_state.retrace_period);
      return elapsed + clock_state.retrace_period - RETRACE_LEAD;
    }
    bios_account(FALLBACK_DIVISOR);
    return elapsed + FALLBACK_DIVISOR;
  }
  if (clock_state.retrace_locked) {
    Resync rs = resync_one_shot(elapsed, clock_state.retrace_period);
    tick_count.fetch_add(rs.ticks);
    if (TickHook hook = clock_state.tick_hook.load()) hook();
    bios_account(clock_state.retrace_period * rs.ticks);
    return rs.next_fire;
  }
  tick_count.fetch_add(1);
  bios_account(FALLBACK_DIVISOR);
  return FALLBACK_DIVISOR;
}

void timer_install() {
  uint32_t m = platform().measure_retrace();
  if (m != 0 && (m < RETRACE_PERIOD_MIN || m > RETRACE_PERIOD_MAX)) m = 0;
  {
    InterruptLock lock;
    clock_state.retrace_locked = 0;
    clock_state.bios_accumulator = 0;
    if (m != 0) {
      clock_state.retrace_period = m;
      clock_state.retrace_locked = 1;
    }
  }
  platform().clock_start(timer_interrupt, m != 0 ? m - RETRACE_LEAD : FALLBACK_DIVISOR);
  clock_state.installed = true;
}

void timer_remove() {
  if (!clock_state.installed) return;
  platform().clock_stop();
  InterruptLock lock;
  clock_state.retrace_locked = 0;
  clock_state.installed = false;
}

Tick time_now() {
  return clock_state.fixed_mode ? clock_state.fixed_time
                                : tick_count.load() + clock_state.seek_offset;
}

uint32_t tick_diff(uint32_t from, uint32_t to) { return to - from; }

// On fixed time (a recording) every frame is one Tick whatever the keys do: no pause.
void fixed_time_set(int on) {
  clock_state.fixed_time = tick_count.load();
  clock_state.fixed_mode = on != 0;
  platform_pause_allow(on == 0);
}

void fixed_time_advance() { ++clock_state.fixed_time; }

void fixed_time_run(int on, Tick at) {
  clock_state.fixed_time = at;
  clock_state.fixed_mode = on != 0;
  if (!on) clock_state.seek_offset = at - tick_count.load();
}

void set_tick_hook(TickHook hook) {
  InterruptLock lock;
  clock_state.tick_hook.store(hook);
}

TickHook get_tick_hook() { return clock_state.tick_hook.load(); }
int is_retrace_locked() { return clock_state.retrace_locked; }
uint32_t clock_bios_calls() { return clock_state.bios_calls; }

void tick_clock_reset() {
  tick_count.store(0);
  clock_state.retrace_locked = 0;
  clock_state.retrace_period = 0;
  clock_state.bios_accumulator = 0;
  clock_state.bios_calls = 0;
  clock_state.tick_hook.store(nullptr);
  clock_state.fixed_mode = 0;
  clock_state.fixed_time = 0;
  clock_state.seek_offset = 0;
  clock_state.installed = false;
}
