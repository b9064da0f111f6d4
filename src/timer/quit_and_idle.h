// The show's quit flag and the wait for the next Tick. From keyboard_install to keyboard_remove
// Escape (and the window's close button, SIGINT and SIGTERM) sets quit_requested, which ends the
// main loop; the keys themselves are read by the machine (platform.h), and the window's own keys
// (pause, screenshot, fullscreen) never reach the show. wait_tick_change idles until the next
// Tick.
#pragma once
#include <atomic>
#include <cstdint>

// Set to 1 (never back to 0) by Escape, by the end of an untimed recording, by the recorder
// when it ends or fails, and by start-up when the recording cannot be opened.
extern std::atomic<uint32_t> quit_requested;
extern bool idle_enabled;  // false with /NOIDLE: waits spin

void keyboard_install();
void keyboard_remove();

// Returns once tick_count differs from t.
void wait_tick_change(uint32_t t);

void quit_and_idle_reset();  // tests: quit_requested clear, idling on
