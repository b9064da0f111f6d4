// The 70 Hz clock thread and idle wait shared by the desktop and headless backends: the thread
// stands in for the programmable interval timer driving IRQ0.
#pragma once
#include <atomic>
#include <cstdint>

#include "platform/backend.h"

// A window's backend passes `on_start`, run first on the clock thread, to raise its priority:
// the thread stands in for the timer chip's interrupt, which no busy program beside the show
// delays.
void clock_thread_start(ClockHandler handler, uint32_t first_fire, void (*on_start)());
void clock_thread_stop();
// Returns once `word` differs from `value` or a viewer's request waits (viewer.h).
void clock_thread_wait(const std::atomic<uint32_t>& word, uint32_t value, bool spin);
