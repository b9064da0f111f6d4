// The TickClock: the show's only clock, one Tick per 70 Hz display frame. The timer thread of
// the stand-in machine calls timer_interrupt(); everything else reads Ticks from here.
#pragma once
#include <atomic>
#include <cstdint>

#include "core/machine.h"

using Tick = uint32_t;
using TickHook = void (*)();

constexpr uint32_t FALLBACK_DIVISOR = TIMER_CLOCKS_PER_FRAME;  // 70.0019 Hz square wave
constexpr uint32_t RETRACE_PERIOD_MIN = 12969;                 // 92 Hz
constexpr uint32_t RETRACE_PERIOD_MAX = 19886;                 // 60 Hz

extern std::atomic<uint32_t> tick_count;  // written only by the timer interrupt

void timer_install();
void timer_remove();

Tick time_now();
// The Ticks from `from` to `to`: to - from modulo 2^32, right across a wrap of the counter.
uint32_t tick_diff(uint32_t from, uint32_t to);

void fixed_time_set(int on);
void fixed_time_advance();
// A seek runs the show forward on fixed time from `at` (on); off gives the scenes the Tick
// clock again, their time going on from `at` (time_now is then tick_count plus a constant).
// Unlike fixed_time_set it leaves pausing as it is, so a paused show stays paused.
void fixed_time_run(int on, Tick at);

void set_tick_hook(TickHook hook);
TickHook get_tick_hook();
int is_retrace_locked();

// A firing later than this (a second, in timer input clocks) is taken as a machine that stood
// still (the process stopped by job control or SIGSTOP), not as Ticks missed: the late-Tick
// arithmetic is for a clock thread woken a few frames late, not for a stopped program.
constexpr uint32_t CLOCK_STOPPED_GAP = TIMER_HZ;

// The timer interrupt's logic layer: called with the interrupt lock held `elapsed` clocks after
// the timer fired; counts the Ticks, runs the hook, returns the clocks to the next firing. A
// firing more than CLOCK_STOPPED_GAP late counts one Tick and starts the clock again from now.
uint32_t timer_interrupt(uint32_t elapsed);

// The late-interrupt arithmetic: Ticks to count and the next firing, measured from this one.
struct Resync {
  uint32_t ticks;
  uint32_t next_fire;
};
Resync resync_one_shot(uint32_t elapsed, uint32_t period);

// Number of times the previous timer handler (the BIOS time of day) would have been entered.
uint32_t clock_bios_calls();

void tick_clock_reset();  // tests: back to the state at program start
