// Pause (Space on the window, Ctrl+Z): the machine stands still. The clock counts no Ticks and
// the time paused is not lateness when it goes on; the card plays silence without moving its
// play position or counting interrupts. Quitting resumes it, so that the show can end. A show on
// fixed time (a recording) takes no pause: fixed time turns pausing off and resumes.
#pragma once

void platform_pause_set(bool on);  // ignored while pausing is off
void platform_pause_toggle();
bool platform_paused();
void platform_pause_allow(bool allowed);
void platform_pause_reset();  // tests: running, pausing allowed
// Called after every change of the pause (the clock thread's, to wake its sleep at once).
void pause_watch(void (*on_change)());

// For the signal handlers, async-signal-safe (lock-free atomics only): pauses for a stop when
// pausing is allowed and the machine runs, and says whether it did; and resumes, as a quit does.
bool pause_for_stop();
void pause_clear();
