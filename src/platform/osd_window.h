// The display's behaviour in a window, the same for every backend: what the pointer and the
// keys do to it (activity, the bar's clicks and drags, the wheel, the help), when its parts
// fade, and when the pointer shows. The backend hands over its events in canvas pixels (the
// window's drawable size) with the time, acts on what they return (pause, fullscreen), draws
// the scene this gives when it changed, and shows the pointer when told.
#pragma once
#include <cstdint>

#include "platform/osd.h"

constexpr auto OSD_POINTER_TIME = std::chrono::milliseconds(2000);  // the pointer at rest hides
constexpr auto OSD_NOTE_TIME = std::chrono::milliseconds(4000);     // a screenshot's message
constexpr auto OSD_HINT_TIME = std::chrono::milliseconds(5000);     // "F1: keys" at start
constexpr int32_t OSD_WHEEL_SECONDS = 10;

struct OsdWindow {
  int width = 0, height = 0;  // the canvas
  OsdClock::time_point started{}, active{}, moved{}, noted{};
  bool has_active = false, has_moved = false, has_noted = false;
  uint32_t seeks = 0, volume_changes = 0, notes = 0;
  bool paused = false;
  bool help = false;
  bool on_bar = false, dragging = false;
  uint32_t dragged_to = UINT32_MAX;
  char note[256] = {};
  uint32_t starts[256] = {};
  int count = 0;
  uint32_t length = 0;
  char entry[64] = {};
};

// A new window at `now`: the hint shows for its first seconds.
void osd_window_start(OsdWindow& w, OsdClock::time_point now);
void osd_window_resize(OsdWindow& w, int width, int height);

// The left button down at (x, y), the clicks of a double click counted by the backend.
struct OsdClick {
  bool pause_toggle = false;
  bool fullscreen_toggle = false;
};
OsdClick osd_window_press(OsdWindow& w, int x, int y, int clicks, OsdClock::time_point now);
void osd_window_release(OsdWindow& w);
// The pointer left the window: it rests on no bar.
void osd_window_leave(OsdWindow& w);
void osd_window_motion(OsdWindow& w, int x, int y, OsdClock::time_point now);
void osd_window_wheel(OsdWindow& w, int steps, OsdClock::time_point now);  // > 0 forward
// Keys: help asks for the help; any key closes it. True when the key was taken (it does
// nothing else then); Escape is never taken.
enum class OsdKey { Help, Escape, Other };
bool osd_window_key(OsdWindow& w, OsdKey key, OsdClock::time_point now);

// The scene to draw now, from the show's position, the pause, the volume and the screenshot's
// outcome as the machine has them.
OsdScene osd_window_scene(OsdWindow& w, OsdClock::time_point now);
// Whether two scenes draw the same overlay.
bool osd_scene_same(const OsdScene& a, const OsdScene& b);
// Whether the pointer shows now.
bool osd_window_pointer(const OsdWindow& w, OsdClock::time_point now);
