// Escape key and idle waiting: from keyboard_install to keyboard_remove only Escape (and the
// window's close button, SIGINT and SIGTERM) has an effect; wait_tick_change idles until the
// next Tick.
#pragma once
#include <cstdint>

extern uint32_t idle_enabled;  // 0 with /NOIDLE: waits spin

void keyboard_install();
void keyboard_remove();

// Returns once tick_count differs from t.
void wait_tick_change(uint32_t t);
