// The window's on-screen display: the position and length, the scene's name, a seek bar with a
// mark per playlist entry, a pause mark, the speed and volume, a message (a screenshot's), the
// keys' help and the "F1: keys" hint, drawn as a transparent overlay (ARGB, straight alpha) the
// window's size, which the window blends over the scaled picture. Never part of the picture, a
// recording or a screenshot. Pure code: the window thread fills an OsdScene and calls osd_draw;
// the mouse asks osd_layout where the bar is.
#pragma once
#include <chrono>
#include <cstdint>

struct OsdCanvas {
  uint32_t* argb;  // width x height pixels, rows packed, 0xAARRGGBB
  int width, height;
};

// Where the display's parts go in a canvas of a size: the text's scale (the font's pixels per
// canvas pixel) grows with the canvas so that it stays legible, and the bar along the bottom.
struct OsdLayout {
  int scale;
  int bar_x, bar_y, bar_w, bar_h;
  int panel_y;  // the dark band behind the position line and the bar starts here
};
OsdLayout osd_layout(int width, int height);
// Whether a point is on the bar (or close enough above and below it to take a click).
bool osd_on_bar(const OsdLayout& layout, int x, int y);
// The show Tick that a point across the bar stands for (clamped to the bar's ends).
uint32_t osd_bar_tick(const OsdLayout& layout, int x, uint32_t length);

struct OsdScene {
  uint8_t bar_alpha = 0;  // the position line and the bar, 0 (hidden) .. 255
  uint32_t tick = 0, length = 0;
  const char* entry = "";
  const uint32_t* starts = nullptr;  // the entries' first Ticks, for the marks
  int count = 0;
  bool paused = false;
  const char* speed = nullptr;  // "1/4", "2x"; nullptr at normal speed
  int volume = 100;             // per cent
  bool muted = false;
  const char* message = nullptr;  // a line at the top
  uint8_t message_alpha = 0;
  bool help = false;       // the keys and mouse actions
  uint8_t hint_alpha = 0;  // "F1: keys"
};
// Clears the canvas to transparent and draws the scene's parts on it.
void osd_draw(const OsdCanvas& canvas, const OsdScene& scene);
// Whether the scene draws anything at all (a window need not blend an empty overlay).
bool osd_visible(const OsdScene& scene);

// The lines of the help, for the window and the documentation to agree.
extern const char* const OSD_HELP_LINES[];
extern const int OSD_HELP_COUNT;

// Fades: full for `hold` after `since`, then down to nothing over OSD_FADE_TIME.
using OsdClock = std::chrono::steady_clock;
constexpr auto OSD_HOLD_TIME = std::chrono::milliseconds(2000);
constexpr auto OSD_FADE_TIME = std::chrono::milliseconds(300);
uint8_t osd_fade(OsdClock::time_point since, OsdClock::time_point now, OsdClock::duration hold);
