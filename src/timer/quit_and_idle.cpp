// The quit flag, handed to the machine's keys, and the idle wait.
#include "timer/quit_and_idle.h"

#include "platform/platform.h"
#include "timer/tick_clock.h"

std::atomic<uint32_t> quit_requested{0};
bool idle_enabled = true;

void keyboard_install() { platform_keyboard_install(&quit_requested); }

void keyboard_remove() { platform_keyboard_remove(); }

void wait_tick_change(uint32_t t) {
  if (tick_count.load() != t) return;
  platform().wait_change(tick_count, t, !idle_enabled);
}

void quit_and_idle_reset() {
  quit_requested.store(0);
  idle_enabled = true;
}
