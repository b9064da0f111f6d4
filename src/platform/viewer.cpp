// The viewer's requests handed to the program's hooks, and the show's position and map kept
// for the backends to display.
#include "platform/viewer.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>

#include "platform/idle_wake.h"
#include "platform/volume.h"

namespace {
std::atomic<const ViewerHooks*> viewer_hooks{nullptr};

struct Shown {
  std::mutex mutex;  // the position: the show's thread writes, the backend's reads
  ShowPosition position{};
  char map[256 * 40 + 16] = {};  // set by the show's thread, read by a window's display
};
Shown shown;
}  // namespace

void platform_viewer_install(const ViewerHooks* hooks) { viewer_hooks.store(hooks); }

void platform_viewer_ask(ViewerRequest request) {
  // The volume is the device's, not the show's: it changes here, on the backend's thread.
  if (request.kind == ViewerAsk::VolumeStep) {
    volume_step(request.amount > 0 ? 1 : request.amount < 0 ? -1 : 0);
    return;
  }
  if (request.kind == ViewerAsk::MuteToggle) {
    volume_mute_toggle();
    return;
  }
  const ViewerHooks* hooks = viewer_hooks.load();
  if (!hooks || !hooks->ask) return;
  hooks->ask(request);
  idle_wake_nudge();
}

bool platform_viewer_key(ViewerKey key) {
  const ViewerHooks* hooks = viewer_hooks.load();
  if (!hooks || !hooks->key || !hooks->key(key)) return false;
  idle_wake_nudge();
  return true;
}

bool platform_viewer_char(uint32_t ch) {
  switch (ch) {
    case '9': platform_viewer_ask({ViewerAsk::VolumeStep, -1}); return true;
    case '0': platform_viewer_ask({ViewerAsk::VolumeStep, 1}); return true;
    case 'm': platform_viewer_ask({ViewerAsk::MuteToggle, 0}); return true;
    case '.': platform_viewer_ask({ViewerAsk::FrameStep, 1}); return true;
    case ',': platform_viewer_ask({ViewerAsk::FrameStep, -1}); return true;
    case '[': platform_viewer_ask({ViewerAsk::SpeedStep, -1}); return true;
    case ']': platform_viewer_ask({ViewerAsk::SpeedStep, 1}); return true;
    default: return false;
  }
}

bool platform_viewer_waiting() {
  const ViewerHooks* hooks = viewer_hooks.load();
  return hooks && hooks->waiting && hooks->waiting();
}

void platform_position_set(uint32_t tick, uint32_t length, const char* entry, bool seeked) {
  std::lock_guard lock(shown.mutex);
  ShowPosition& p = shown.position;
  p.tick = tick;
  p.length = length;
  std::snprintf(p.entry, sizeof p.entry, "%s", entry ? entry : "");
  if (seeked) ++p.seeks;
}

ShowPosition platform_position() {
  std::lock_guard lock(shown.mutex);
  return shown.position;
}

void platform_show_map_set(const uint32_t* starts, const char* const* titles, int count,
                           uint32_t length) {
  std::lock_guard lock(shown.mutex);
  char* text = shown.map;
  const size_t size = sizeof shown.map;
  int used = 0;
  for (int e = 0; e < count && used < int(size) - 40; ++e) {
    used += std::snprintf(text + used, size - size_t(used), "%u %s\n", starts[e],
                          titles[e] ? titles[e] : "");
  }
  std::snprintf(text + used, size - size_t(used), "%u\n", length);
}

const char* platform_show_map() { return shown.map; }

std::string platform_show_map_copy() {
  std::lock_guard lock(shown.mutex);
  return shown.map;
}
