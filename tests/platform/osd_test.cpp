// The on-screen display drawn without a window: its scale at each size, the bar's hit area and
// Ticks, the text checked glyph by glyph against the program's own code page 850 set, the bar's
// played part and entry marks, the pause mark, fades, and an empty scene leaving the picture.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/osd.h"
#include "platform/osd_font.h"
#include "text/font_data.h"

namespace {
using namespace std::chrono_literals;

struct Canvas {
  int width, height;
  std::vector<uint32_t> argb;
  Canvas(int w, int h) : width(w), height(h), argb(size_t(w) * size_t(h), 0xDEADBEEF) {}
  OsdCanvas view() { return OsdCanvas{argb.data(), width, height}; }
  uint32_t at(int x, int y) const { return argb[size_t(y) * size_t(width) + size_t(x)]; }
};

TEST(OsdFont, IsTheProgramsCodePage850Shapes) {
  for (int c = OSD_FONT_FIRST; c <= OSD_FONT_LAST; ++c) {
    EXPECT_EQ(std::memcmp(osd_font_rows[c - OSD_FONT_FIRST], font_8x16_rows[c], 16), 0) << c;
  }
}

TEST(OsdLayout, ScalesWithTheCanvasAndKeepsTheBarInside) {
  struct Case {
    int w, h, scale;
  } cases[] = {{320, 240, 1},   {640, 480, 1},   {960, 720, 2},  {1280, 960, 2},
               {1920, 1080, 3}, {3840, 2160, 6}, {2000, 300, 1}, {400, 3000, 1}};
  for (const Case& c : cases) {
    const OsdLayout l = osd_layout(c.w, c.h);
    EXPECT_EQ(l.scale, c.scale) << c.w << "x" << c.h;
    EXPECT_GE(l.bar_x, 0);
    EXPECT_LE(l.bar_x + l.bar_w, c.w);
    EXPECT_LE(l.bar_y + l.bar_h, c.h);
    EXPECT_GT(l.panel_y, c.h / 2) << "the band stays at the bottom";
  }
}

TEST(OsdLayout, BarPointsStandForTicks) {
  const OsdLayout l = osd_layout(1280, 960);
  const uint32_t length = 26670;
  EXPECT_EQ(osd_bar_tick(l, l.bar_x, length), 0u);
  EXPECT_EQ(osd_bar_tick(l, l.bar_x - 50, length), 0u);
  EXPECT_EQ(osd_bar_tick(l, l.bar_x + l.bar_w / 2, length), length / 2);
  EXPECT_LT(osd_bar_tick(l, l.bar_x + l.bar_w + 50, length), length);
  EXPECT_GT(osd_bar_tick(l, l.bar_x + l.bar_w - 1, length), length - length / l.bar_w - 2);
  EXPECT_EQ(osd_bar_tick(l, 600, 0), 0u);
  EXPECT_TRUE(osd_on_bar(l, l.bar_x + 10, l.bar_y + l.bar_h / 2));
  EXPECT_TRUE(osd_on_bar(l, l.bar_x + 10, l.bar_y - 2));
  EXPECT_FALSE(osd_on_bar(l, l.bar_x + 10, l.bar_y - 40));
  EXPECT_FALSE(osd_on_bar(l, 640, 100));
}

TEST(Osd, AnEmptySceneIsWhollyTransparent) {
  Canvas c(640, 480);
  OsdScene scene;
  EXPECT_FALSE(osd_visible(scene));
  osd_draw(c.view(), scene);
  for (uint32_t p : c.argb) ASSERT_EQ(p >> 24, 0u);
}

// The glyph at (x, y) at `scale`, read back from the canvas as rows of bits.
bool glyph_matches(const Canvas& c, int x, int y, int scale, unsigned char ch) {
  for (int gy = 0; gy < 16; ++gy) {
    for (int gx = 0; gx < 8; ++gx) {
      const bool lit = (font_8x16_rows[ch][gy] & (0x80 >> gx)) != 0;
      for (int sy = 0; sy < scale; ++sy) {
        for (int sx = 0; sx < scale; ++sx) {
          const uint32_t p = c.at(x + gx * scale + sx, y + gy * scale + sy);
          if (lit != ((p & 0xFFFFFF) == 0xFFFFFF && (p >> 24) == 255)) return false;
        }
      }
    }
  }
  return true;
}

TEST(Osd, PositionLineReadsBackInTheProgramsGlyphs) {
  for (auto [w, h] : {std::pair{640, 480}, {1280, 960}, {1920, 1080}}) {
    Canvas c(w, h);
    OsdScene scene;
    scene.bar_alpha = 255;
    scene.tick = 8750;  // 2:05
    scene.length = 26670;
    scene.entry = "night pan";
    osd_draw(c.view(), scene);
    const OsdLayout l = osd_layout(w, h);
    const int y = l.bar_y - 4 * l.scale - 16 * l.scale;
    const char* want = "2:05 / 6:21  night pan";
    for (int i = 0; want[i]; ++i) {
      EXPECT_TRUE(glyph_matches(c, l.bar_x + i * 8 * l.scale, y, l.scale, uint8_t(want[i])))
          << w << "x" << h << " char " << i;
    }
    // The band behind the text is translucent black, above the picture.
    EXPECT_EQ(c.at(w / 2, l.panel_y + 1), 160u << 24);
    EXPECT_EQ(c.at(w / 2, l.panel_y - 1) >> 24, 0u);
  }
}

TEST(Osd, BarShowsThePlayedPartAndEntryMarks) {
  Canvas c(1280, 960);
  const uint32_t starts[] = {0, 1000, 3000};
  OsdScene scene;
  scene.bar_alpha = 255;
  scene.tick = 1000;
  scene.length = 4000;
  scene.starts = starts;
  scene.count = 3;
  osd_draw(c.view(), scene);
  const OsdLayout l = osd_layout(1280, 960);
  const int row = l.bar_y + l.bar_h - 1;  // below where the marks stand out above the bar
  int white = 0, marks = 0;
  std::vector<int> mark_x;
  for (int x = l.bar_x; x < l.bar_x + l.bar_w; ++x) {
    const uint32_t p = c.at(x, row) & 0xFFFFFF;
    if (p == 0xFFFFFF) ++white;
    if ((c.at(x, l.bar_y - 1) & 0xFFFFFF) == 0xFFD040 &&
        (x == l.bar_x || (c.at(x - 1, l.bar_y - 1) & 0xFFFFFF) != 0xFFD040)) {
      mark_x.push_back(x);
      ++marks;
    }
  }
  // A quarter played, less the mark standing in it.
  EXPECT_NEAR(white, l.bar_w / 4, l.scale + 1);
  ASSERT_EQ(marks, 2);
  EXPECT_EQ(mark_x[0], l.bar_x + l.bar_w / 4);
  EXPECT_EQ(mark_x[1], l.bar_x + l.bar_w * 3 / 4);
}

TEST(Osd, PauseMarkHelpAndNotesShowOnlyWhenAsked) {
  struct Case {
    const char* name;
    OsdScene scene;
    int x, y;  // a point of the canvas (fractions of 1000) that the part covers
  };
  OsdScene paused;
  paused.paused = true;
  OsdScene help;
  help.help = true;
  OsdScene note;
  note.message = "Saved corvandel-20270105-101500.png";
  note.message_alpha = 255;
  const Case cases[] = {
      {"pause", paused, 15, 20}, {"help", help, 500, 500}, {"note", note, 500, 12}};
  for (const Case& k : cases) {
    Canvas on(1280, 960), off(1280, 960);
    EXPECT_TRUE(osd_visible(k.scene)) << k.name;
    osd_draw(on.view(), k.scene);
    osd_draw(off.view(), OsdScene{});
    const int x = k.x * 1280 / 1000, y = k.y * 960 / 1000;
    bool covered = false;
    for (int dy = -8; dy <= 8; ++dy)
      for (int dx = -8; dx <= 8; ++dx) covered |= (on.at(x + dx, y + dy) >> 24) != 0;
    EXPECT_TRUE(covered) << k.name;
    EXPECT_EQ(on.at(640, 900) >> 24, 0u) << k.name << ": no bar";
  }
}

TEST(Osd, FadesAfterItsHold) {
  const OsdClock::time_point t0{};
  struct Case {
    OsdClock::duration after;
    int alpha;
  } cases[] = {{0ms, 255}, {1999ms, 255}, {2000ms, 255}, {2150ms, 127}, {2300ms, 0}, {9s, 0}};
  for (const Case& c : cases) {
    EXPECT_NEAR(osd_fade(t0, t0 + c.after, OSD_HOLD_TIME), c.alpha, 1)
        << std::chrono::duration_cast<std::chrono::milliseconds>(c.after).count();
  }
  EXPECT_EQ(osd_fade(t0 + 1s, t0, OSD_HOLD_TIME), 255) << "an activity after now";
}
}  // namespace
