// The one condition variable that idle waits sleep on.
#include "platform/idle_wake.h"

namespace {
IdleWake idle_wake_state;
}  // namespace

IdleWake& idle_wake() { return idle_wake_state; }

void idle_wake_all() {
  { std::lock_guard ordered(idle_wake_state.mutex); }
  idle_wake_state.wake.notify_all();
}

void idle_wake_nudge() { idle_wake_state.wake.notify_all(); }
