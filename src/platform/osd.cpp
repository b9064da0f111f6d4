// The on-screen display drawn into a transparent overlay: text in the display's font scaled
// to the canvas, dark bands behind it, the seek bar with its marks, the pause mark and help.
#include "platform/osd.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/osd_font.h"

const char* const OSD_HELP_LINES[] = {
    "Keys and mouse",
    "Space / click      pause, go on",
    "Left / Right       back, forward 10 s",
    "Wheel              back, forward 10 s",
    "Page Up / Down     previous, next scene",
    "Home               the start",
    "Click, drag bar    seek there",
    "9 0  Down Up       volume",
    "m                  mute",
    "F9                 scaling mode",
    "F10                monitor look",
    "F11 / double click fullscreen",
    "F12                screenshot",
    "F1 h ?             this help",
    "Escape             end the show",
};
const int OSD_HELP_COUNT = int(sizeof OSD_HELP_LINES / sizeof OSD_HELP_LINES[0]);

namespace {
constexpr uint32_t WHITE = 0xFFFFFF;
constexpr uint32_t GREY = 0x707070;
constexpr uint32_t MARK = 0xFFD040;
constexpr uint32_t HINT = 0xC0C0C0;  // discreet
constexpr uint8_t PANEL_ALPHA = 160;

struct Painter {
  const OsdCanvas& c;
  int scale;

  void fill(int x, int y, int w, int h, uint32_t rgb, uint8_t alpha) const {
    if (alpha == 0) return;
    const int x0 = std::max(x, 0), y0 = std::max(y, 0);
    const int x1 = std::min(x + w, c.width), y1 = std::min(y + h, c.height);
    const uint32_t pixel = uint32_t(alpha) << 24 | (rgb & 0xFFFFFF);
    for (int py = y0; py < y1; ++py) {
      std::fill(c.argb + size_t(py) * size_t(c.width) + x0,
                c.argb + size_t(py) * size_t(c.width) + x1, pixel);
    }
  }

  static int text_width_chars(const char* text) { return int(std::strlen(text)); }
  int text_width(const char* text) const {
    return text_width_chars(text) * OSD_GLYPH_WIDTH * scale;
  }
  int line_height() const { return OSD_GLYPH_HEIGHT * scale; }

  // Characters outside printable ASCII show as '?'.
  void text(int x, int y, const char* s, uint32_t rgb, uint8_t alpha) const {
    if (alpha == 0) return;
    for (; *s; ++s, x += OSD_GLYPH_WIDTH * scale) {
      int ch = uint8_t(*s);
      if (ch < OSD_FONT_FIRST || ch > OSD_FONT_LAST) ch = '?';
      const uint8_t* rows = osd_font_rows[ch - OSD_FONT_FIRST];
      for (int gy = 0; gy < OSD_GLYPH_HEIGHT; ++gy) {
        for (int gx = 0; gx < OSD_GLYPH_WIDTH; ++gx) {
          if (rows[gy] & (0x80 >> gx))
            fill(x + gx * scale, y + gy * scale, scale, scale, rgb, alpha);
        }
      }
    }
  }
};

uint8_t scaled(uint8_t alpha, uint8_t by) { return uint8_t(unsigned(alpha) * by / 255); }

void time_text(uint32_t tick, char* out, size_t size) {
  const uint32_t seconds = tick / 70;
  std::snprintf(out, size, "%u:%02u", seconds / 60, seconds % 60);
}

void draw_bar(const Painter& p, const OsdLayout& l, const OsdScene& s) {
  const uint8_t a = s.bar_alpha;
  p.fill(0, l.panel_y, p.c.width, p.c.height - l.panel_y, 0, scaled(PANEL_ALPHA, a));
  char at[24], length[24], left[160], right[64];
  time_text(s.tick, at, sizeof at);
  time_text(s.length, length, sizeof length);
  std::snprintf(left, sizeof left, "%s / %s  %s", at, length, s.entry ? s.entry : "");
  int used = 0;
  right[0] = '\0';
  if (s.speed) used = std::snprintf(right, sizeof right, "Speed %s  ", s.speed);
  if (s.muted) {
    std::snprintf(right + used, sizeof right - size_t(used), "Muted");
  } else {
    std::snprintf(right + used, sizeof right - size_t(used), "Volume %d%%", s.volume);
  }
  const int text_y = l.bar_y - 4 * p.scale - p.line_height();
  p.text(l.bar_x, text_y, left, WHITE, a);
  p.text(l.bar_x + l.bar_w - p.text_width(right), text_y, right, WHITE, a);
  p.fill(l.bar_x, l.bar_y, l.bar_w, l.bar_h, GREY, a);
  if (s.length > 0) {
    const int played = int(int64_t(l.bar_w) * std::min(s.tick, s.length) / s.length);
    p.fill(l.bar_x, l.bar_y, played, l.bar_h, WHITE, a);
    for (int e = 1; e < s.count && s.starts; ++e) {
      const int x = l.bar_x + int(int64_t(l.bar_w) * std::min(s.starts[e], s.length) / s.length);
      p.fill(x, l.bar_y - p.scale, p.scale, l.bar_h + 2 * p.scale, MARK, a);
    }
  }
}

void draw_pause(const Painter& p, const OsdLayout& l) {
  const int s = p.scale, m = l.bar_x;
  p.fill(m, m, 12 * s, 14 * s, 0, PANEL_ALPHA);
  p.fill(m + 3 * s, m + 3 * s, 2 * s, 8 * s, WHITE, 255);
  p.fill(m + 7 * s, m + 3 * s, 2 * s, 8 * s, WHITE, 255);
}

void draw_help(const Painter& p) {
  int widest = 0;
  for (int i = 0; i < OSD_HELP_COUNT; ++i)
    widest = std::max(widest, p.text_width(OSD_HELP_LINES[i]));
  const int pad = 8 * p.scale;
  const int w = widest + 2 * pad, h = OSD_HELP_COUNT * p.line_height() + 2 * pad;
  const int x = (p.c.width - w) / 2, y = (p.c.height - h) / 2;
  p.fill(x, y, w, h, 0, 200);
  for (int i = 0; i < OSD_HELP_COUNT; ++i) {
    p.text(x + pad, y + pad + i * p.line_height(), OSD_HELP_LINES[i], i == 0 ? MARK : WHITE, 255);
  }
}

// A band of text at the top, centred, or at the right for the hint.
void draw_note(const Painter& p, const OsdLayout& l, const char* text, uint8_t alpha, bool right) {
  const int pad = 2 * p.scale;
  const int w = p.text_width(text) + 2 * pad;
  const int x = right ? p.c.width - l.bar_x - w : (p.c.width - w) / 2;
  p.fill(x, l.bar_x, w, p.line_height() + 2 * pad, 0, scaled(PANEL_ALPHA, alpha));
  p.text(x + pad, l.bar_x + pad, text, right ? HINT : WHITE, alpha);
}
}  // namespace

OsdLayout osd_layout(int width, int height) {
  OsdLayout l{};
  l.scale = std::max(1, std::min(height / 360, width / 320));
  const int margin = 8 * l.scale;
  l.bar_h = 4 * l.scale;
  l.bar_x = margin;
  l.bar_w = std::max(1, width - 2 * margin);
  l.bar_y = height - margin - l.bar_h;
  l.panel_y = l.bar_y - 8 * l.scale - OSD_GLYPH_HEIGHT * l.scale;
  return l;
}

bool osd_on_bar(const OsdLayout& l, int x, int y) {
  const int slack = 4 * l.scale;
  return x >= l.bar_x - slack && x < l.bar_x + l.bar_w + slack && y >= l.bar_y - slack &&
         y < l.bar_y + l.bar_h + slack;
}

uint32_t osd_bar_tick(const OsdLayout& l, int x, uint32_t length) {
  if (length == 0) return 0;
  const int64_t along = std::clamp<int64_t>(x - l.bar_x, 0, l.bar_w - 1);
  return uint32_t(along * int64_t(length) / l.bar_w);
}

bool osd_visible(const OsdScene& s) {
  return s.bar_alpha || s.paused || (s.message && s.message_alpha) || s.help || s.hint_alpha;
}

void osd_draw(const OsdCanvas& canvas, const OsdScene& scene) {
  std::fill(canvas.argb, canvas.argb + size_t(canvas.width) * size_t(canvas.height), 0u);
  const OsdLayout layout = osd_layout(canvas.width, canvas.height);
  const Painter p{canvas, layout.scale};
  if (scene.bar_alpha) draw_bar(p, layout, scene);
  if (scene.paused) draw_pause(p, layout);
  if (scene.message && scene.message_alpha)
    draw_note(p, layout, scene.message, scene.message_alpha, false);
  else if (scene.hint_alpha)
    draw_note(p, layout, "F1: keys", scene.hint_alpha, true);
  if (scene.help) draw_help(p);
}

uint8_t osd_fade(OsdClock::time_point since, OsdClock::time_point now, OsdClock::duration hold) {
  if (now < since) return 255;
  const auto past = now - since;
  if (past <= hold) return 255;
  if (past >= hold + OSD_FADE_TIME) return 0;
  const auto left = hold + OSD_FADE_TIME - past;
  return uint8_t(255 * left.count() /
                 std::chrono::duration_cast<OsdClock::duration>(OSD_FADE_TIME).count());
}
