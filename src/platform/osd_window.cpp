// The display in a window: events to activity, seeks, pause and fullscreen; the scene and the
// pointer as time passes.
#include "platform/osd_window.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/pause.h"
#include "platform/screenshot.h"
#include "platform/viewer.h"
#include "platform/volume.h"

namespace {
void activity(OsdWindow& w, OsdClock::time_point now) {
  w.active = now;
  w.has_active = true;
}

// The show map as the program gave it: "<start> <title>" lines, then "<length>".
void read_map(OsdWindow& w) {
  const std::string map = platform_show_map_copy();
  const char* text = map.c_str();
  int count = 0;
  uint32_t last = 0;
  bool last_alone = false;
  while (*text) {
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 10);
    if (end == text) break;
    last_alone = *end == '\n' || *end == '\0';
    last = uint32_t(value);
    if (!last_alone && count < int(sizeof w.starts / sizeof w.starts[0])) {
      w.starts[count++] = last;
    }
    const char* line_end = std::strchr(end, '\n');
    if (!line_end) break;
    text = line_end + 1;
  }
  w.count = count;
  w.length = last_alone ? last : 0;
}

void seek_bar(OsdWindow& w, int x) {
  const uint32_t length = platform_position().length;
  if (length == 0) return;
  const uint32_t tick = osd_bar_tick(osd_layout(w.width, w.height), x, length);
  if (tick == w.dragged_to) return;
  w.dragged_to = tick;
  platform_viewer_ask({ViewerAsk::SeekTick, int32_t(tick)});
}
}  // namespace

void osd_window_start(OsdWindow& w, OsdClock::time_point now) {
  const int width = w.width, height = w.height;
  w = OsdWindow{};
  w.width = width;
  w.height = height;
  w.started = now;
  w.seeks = platform_position().seeks;
  w.volume_changes = volume_state().changes;
  w.notes = screenshot_last_note(nullptr, 0);
  w.paused = platform_paused();
}

void osd_window_resize(OsdWindow& w, int width, int height) {
  w.width = width;
  w.height = height;
}

OsdClick osd_window_press(OsdWindow& w, int x, int y, int clicks, OsdClock::time_point now) {
  OsdClick click;
  activity(w, now);
  if (w.help) {
    w.help = false;  // a click closes the help and does nothing else
    return click;
  }
  if (osd_on_bar(osd_layout(w.width, w.height), x, y)) {
    w.dragging = true;
    w.dragged_to = UINT32_MAX;
    seek_bar(w, x);
    return click;
  }
  // The first click of a double click paused or resumed: the second undoes that and goes to
  // fullscreen or back.
  click.pause_toggle = true;
  click.fullscreen_toggle = clicks >= 2 && clicks % 2 == 0;
  return click;
}

void osd_window_release(OsdWindow& w) { w.dragging = false; }

void osd_window_leave(OsdWindow& w) { w.on_bar = false; }

void osd_window_motion(OsdWindow& w, int x, int y, OsdClock::time_point now) {
  activity(w, now);
  w.moved = now;
  w.has_moved = true;
  w.on_bar = osd_on_bar(osd_layout(w.width, w.height), x, y);
  if (w.dragging) seek_bar(w, x);
}

void osd_window_wheel(OsdWindow& w, int steps, OsdClock::time_point now) {
  if (steps == 0) return;
  activity(w, now);
  platform_viewer_ask({ViewerAsk::SeekSeconds, steps > 0 ? OSD_WHEEL_SECONDS : -OSD_WHEEL_SECONDS});
}

bool osd_window_key(OsdWindow& w, OsdKey key, OsdClock::time_point now) {
  if (key == OsdKey::Escape) return false;
  if (w.help) {
    w.help = false;
    return true;
  }
  if (key == OsdKey::Help) {
    w.help = true;
    activity(w, now);
    return true;
  }
  return false;
}

OsdScene osd_window_scene(OsdWindow& w, OsdClock::time_point now) {
  const ShowPosition position = platform_position();
  const VolumeState volume = volume_state();
  const bool paused = platform_paused();
  if (position.seeks != w.seeks || volume.changes != w.volume_changes || paused != w.paused) {
    w.seeks = position.seeks;
    w.volume_changes = volume.changes;
    w.paused = paused;
    activity(w, now);
  }
  const uint32_t notes = screenshot_last_note(w.note, sizeof w.note);
  if (notes != w.notes) {
    w.notes = notes;
    w.noted = now;
    w.has_noted = true;
  }
  read_map(w);
  std::snprintf(w.entry, sizeof w.entry, "%s", position.entry);

  OsdScene s;
  if (w.has_active) s.bar_alpha = osd_fade(w.active, now, OSD_HOLD_TIME);
  if (w.on_bar || w.dragging) s.bar_alpha = 255;  // a pointer resting on the bar keeps it
  if (position.length == 0) s.bar_alpha = 0;      // nothing to tell yet
  s.tick = position.tick;
  s.length = position.length;
  s.entry = w.entry;
  s.starts = w.starts;
  s.count = w.count;
  s.paused = paused;
  s.volume = volume.level * 100 / VOLUME_STEPS;
  s.muted = volume.muted;
  if (w.has_noted) {
    s.message = w.note;
    s.message_alpha = osd_fade(w.noted, now, OSD_NOTE_TIME);
  }
  s.help = w.help;
  s.hint_alpha = osd_fade(w.started, now, OSD_HINT_TIME);
  return s;
}

bool osd_scene_same(const OsdScene& a, const OsdScene& b) {
  auto text_same = [](const char* x, const char* y) {
    return (!x && !y) || (x && y && std::strcmp(x, y) == 0);
  };
  if (a.bar_alpha != b.bar_alpha || a.paused != b.paused || a.help != b.help ||
      a.hint_alpha != b.hint_alpha || a.message_alpha != b.message_alpha) {
    return false;
  }
  if (a.message_alpha && !text_same(a.message, b.message)) return false;
  if (!a.bar_alpha) return true;
  return a.tick == b.tick && a.length == b.length && text_same(a.entry, b.entry) &&
         a.count == b.count && a.volume == b.volume && a.muted == b.muted &&
         text_same(a.speed, b.speed);
}

bool osd_window_pointer(const OsdWindow& w, OsdClock::time_point now) {
  return w.dragging || (w.has_moved && now - w.moved < OSD_POINTER_TIME);
}
