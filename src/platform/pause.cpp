// The pause flag, and the permission that fixed time takes away.
#include "platform/pause.h"

#include <atomic>
#include <mutex>

namespace {
struct PauseState {
  std::atomic<bool> paused{false};  // cleared by the signal handlers too
  std::mutex mutex;                 // orders `allowed` against pausing
  std::atomic<bool> allowed{true};  // written under `mutex`; read by SIGTSTP's handler
  std::atomic<void (*)()> on_change{nullptr};
};
PauseState pause_state;
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler stores the pause flag");
}  // namespace

void platform_pause_set(bool on) {
  {
    std::lock_guard lock(pause_state.mutex);
    if (on && !pause_state.allowed) return;
    pause_state.paused.store(on);
  }
  if (void (*watcher)() = pause_state.on_change.load()) watcher();
}

void platform_pause_toggle() { platform_pause_set(!platform_paused()); }

bool platform_paused() { return pause_state.paused.load(); }

void platform_pause_allow(bool allowed) {
  {
    std::lock_guard lock(pause_state.mutex);
    pause_state.allowed = allowed;
  }
  if (!allowed) platform_pause_set(false);
}

void platform_pause_reset() {
  platform_pause_allow(true);
  platform_pause_set(false);
}

void pause_watch(void (*on_change)()) { pause_state.on_change.store(on_change); }

bool pause_for_stop() {
  if (!pause_state.allowed.load() || pause_state.paused.load()) return false;
  pause_state.paused.store(true);
  return true;
}

void pause_clear() { pause_state.paused.store(false); }
