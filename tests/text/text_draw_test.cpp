// Text styles, measuring and drawing, the style set-up and its failure, the build date.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "support/test_platform.h"
#include "text/accent.h"
#include "text/font_data.h"
#include "text/text_draw.h"
#include "video/frame_buffer.h"

namespace {
// Checks measuring and drawing by comparing the frame at draw_target, 320 bytes to a row, with
// pixels worked out independently from the font's row tables. Most drawing tests compare the whole
// frame, so a stray pixel anywhere fails them. The fixture needs the frame buffer and the built
// styles before each test and gives both back afterwards. Tests that need another scale or spacing
// mostly change a copy of a style; the later ones cover the set-up's failures and the build date.
class TextDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test_platform_install();
    text_reset();
    // The two calls report success in opposite ways: 1 here, 0 from text_styles_build.
    ASSERT_EQ(framebuffer_alloc(), 1);
    ASSERT_EQ(text_styles_build(), 0);
  }
  void TearDown() override {
    text_reset();
    framebuffer_free();
  }
  static std::vector<uint8_t> screen() { return {draw_target, draw_target + FRAME_BYTES}; }
  static void clear() { std::memset(draw_target, 0, FRAME_BYTES); }
};

TEST_F(TextDrawTest, Widths) {
  EXPECT_EQ(text_width(&style_8x16, ""), 0);
  EXPECT_EQ(text_width(&style_8x16, "\nA"), 0);
  EXPECT_EQ(text_width(&style_8x16, "A"), 7);
  // The spacing stands between characters, and a space counts as one with a width of 3. Nothing is
  // added after the last character, so the sum is 19.
  EXPECT_EQ(text_width(&style_8x16, "A A"), 7 + 1 + 3 + 1 + 7);
  EXPECT_EQ(text_width(&style_8x16, "A A\nAAAA"), 19);  // up to the line feed
  EXPECT_EQ(text_width(&style_8x16, "\x90"), 7);        // É measures as E
  // The offset is the first ink column of the cell, which drawing moves to x. É takes it from E,
  // so its accent does not shift the letter.
  EXPECT_EQ(style_8x16.offsets[0x90], style_8x16.offsets['E']);
  EXPECT_EQ(style_8x8.spacing, 1);
  EXPECT_EQ(style_8x8.space_advance, 3);
  EXPECT_EQ(style_16x16.spacing, 3);
  EXPECT_EQ(style_16x16.space_advance, 6);
  EXPECT_EQ(text_width(&style_16x16, "A"), 12);  // the bold A covers columns 2..13

  TextStyle title = style_8x16;
  title.scale = 512;
  title.spacing = 4;
  // Scale 512 doubles the ink width but not the spacing: 2 * 7 + 4 = 18.
  EXPECT_EQ(text_advance(&title, 'A'), 2 * 7 + 4);
  EXPECT_EQ(text_advance(&title, ' '), 2 * 3 + 4);
  // Three advances less the last spacing: 18 + 10 + 18 - 4 = 42.
  EXPECT_EQ(text_width(&title, "A A"), 18 + 10 + 18 - 4);

  TextStyle fixed;
  // With false the style is not proportional: each character, the space included, takes the full
  // 8-pixel cell, so four make 32, and no offset is trimmed.
  text_style_init(&fixed, style_8x16.source, false);
  EXPECT_EQ(fixed.spacing, 0);
  EXPECT_EQ(text_width(&fixed, "i W."), 32);
  EXPECT_EQ(fixed.offsets['i'], 0);
}

TEST_F(TextDrawTest, GlyphsDrawTheirInkOnly) {
  // A background other than 0 shows up blank glyph pixels that are wrongly painted as 0.
  std::memset(draw_target, 7, FRAME_BYTES);
  glyph_draw(&style_8x16, 50, 40, 'A', 200);
  // A (columns 0..6 of its cell) drawn with its ink at x = 50; the rest stays 7.
  for (int r = 0; r < 16; ++r) {
    for (int k = 0; k < 8; ++k) {
      bool ink = (font_8x16_rows['A'][r] >> (7 - k)) & 1;
      ASSERT_EQ(draw_target[(40 + r) * 320 + 50 + k], ink ? 200 : 7) << r << "," << k;
    }
  }
  // '!' begins in cell column 2 (8x8): its ink still starts at x.
  clear();
  // The trim is one value for the whole glyph, here 2, not one per row. The first row, with ink
  // from column 3, therefore starts at x = 11, while the next starts at x = 10.
  glyph_draw(&style_8x8, 10, 10, '!', 1);
  EXPECT_EQ(draw_target[10 * 320 + 10], 0);  // 18: columns 3 and 4 in the first row
  EXPECT_EQ(draw_target[10 * 320 + 11], 1);
  EXPECT_EQ(draw_target[11 * 320 + 10], 1);  // 3C: columns 2..5
}

// A glyph drawn at scale 512 is the glyph drawn at 256 with every pixel made a 2x2 block, the
// accent of a composed capital included.
TEST_F(TextDrawTest, DoubleSizeIsTwoByTwoBlocks) {
  TextStyle doubled = style_8x16;
  doubled.scale = 512;
  for (const TextStyle* base : {&style_8x8, &style_8x16, &style_16x16}) {
    doubled = *base;
    doubled.scale = 512;
    for (int code : {int('A'), int('g'), 0x90, 0xA5, 0x8F, 0xED}) {
      SCOPED_TRACE(code);
      // Drawing at x = offset cancels the trim and puts the cell's left edge at 0. The doubled
      // glyph needs twice the offset for the same effect.
      const int m = base->offsets[code];
      clear();
      glyph_draw(base, m, 10, code, 9);  // cell origin at x = 0
      std::vector<uint8_t> single = screen();
      clear();
      // Row 20 is twice row 10, so pixel (x, y) here matches (x / 2, y / 2) of the single drawing.
      // Starting at row 10 also leaves room for accents above the cell.
      glyph_draw(&doubled, 2 * m, 20, code, 9);
      int inked = 0;
      // 60 rows and 40 columns hold the largest doubled cell, 32 by 32 from row 20, and some empty
      // margin around it.
      for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < 40; ++x) {
          ASSERT_EQ(draw_target[y * 320 + x], single[(y / 2) * 320 + x / 2]) << x << "," << y;
          inked += draw_target[y * 320 + x] != 0;
        }
      }
      // Two blank frames would match as well, so some ink is required.
      EXPECT_GT(inked, 0);
    }
  }
}

TEST_F(TextDrawTest, EAcuteAtRowZeroKeepsOnlyItsLowestAccentRow) {
  // The accent has three rows, from -2 to 0 relative to the cell. At y = 0 the upper two fall off
  // the screen and must be clipped without losing the third.
  glyph_draw(&style_8x16, 100, 0, 0x90, 5);
  std::vector<uint8_t> expected(FRAME_BYTES, 0);
  expected[0 * 320 + 102] = expected[0 * 320 + 103] = 5;  // 0x30: the acute's lowest row
  for (int r = 0; r < 16; ++r) {                          // the whole E below it
    for (int k = 0; k < 8; ++k) {
      if ((font_8x16_rows['E'][r] >> (7 - k)) & 1) expected[r * 320 + 100 + k] = 5;
    }
  }
  EXPECT_EQ(screen(), expected);
}

TEST_F(TextDrawTest, WideLineIsCentredAtANegativeXAndClipped) {
  const std::string line(49, 'W');
  // The expected picture below places cell column k at x0 + 8 * n + k, which holds only if W has
  // no offset and advances by 8, as these two checks make sure.
  ASSERT_EQ(style_8x16.offsets['W'], 0);
  ASSERT_EQ(text_width(&style_8x16, line.c_str()), 49 * 8 - 1);
  std::memset(draw_target, 3, FRAME_BYTES);
  text_draw_centred(&style_8x16, 150, line.c_str(), 4);

  std::vector<uint8_t> expected(FRAME_BYTES, 3);
  // The line is 391 wide, and -71 / 2 gives -35 in C++; rounding down would give -36 and shift the
  // whole line by a pixel.
  const int x0 = (320 - 391) / 2;  // -35, rounded toward zero
  for (int n = 0; n < 49; ++n) {
    for (int r = 0; r < 16; ++r) {
      for (int k = 0; k < 8; ++k) {
        int x = x0 + 8 * n + k;
        int y = 150 + r;
        bool ink = (font_8x16_rows['W'][r] >> (7 - k)) & 1;
        if (ink && x >= 0 && x < 320 && y < 200) expected[y * 320 + x] = 4;
      }
    }
  }
  EXPECT_EQ(screen(), expected);
  // Glyphs are cut on both edges: ink in the first and the last column.
  int left = 0, right = 0;
  // x = 0 falls in column 3 of the fifth W and x = 319 in column 2 of the 45th, so both edges cut
  // through a letter.
  for (int y = 150; y < 166; ++y) {
    left += draw_target[y * 320] == 4;
    right += draw_target[y * 320 + 319] == 4;
  }
  EXPECT_GT(left, 0);
  EXPECT_GT(right, 0);
}

TEST_F(TextDrawTest, LinesStopAtLineFeedsAndSkipSpaces) {
  std::memset(draw_target, 6, FRAME_BYTES);
  // The space must leave the background as it is, and B must not appear on this line or on a new
  // one.
  text_draw(&style_8x8, 0, 0, "A \nB", 9);
  std::vector<uint8_t> expected(FRAME_BYTES, 6);
  for (int r = 0; r < 8; ++r) {
    for (int k = 0; k < 8; ++k) {
      if ((font_8x8_rows['A'][r] >> (7 - k)) & 1) expected[r * 320 + k] = 9;
    }
  }
  EXPECT_EQ(screen(), expected);
}

TEST_F(TextDrawTest, NothingIsDrawnWithoutGlyphOrScale) {
  GlyphSet set;
  ASSERT_EQ(glyph_set_init(&set, GLYPHS_8X16), 0);
  const FontSource source = {FONT_SOURCE_GLYPH_SET, &set, 8, ENCODING_CP850};
  TextStyle empty;
  // The style is built on a set without glyphs, so each letter measures 0 wide. It refers to that
  // set and must not be used after the release below.
  text_style_init(&empty, &source, true);
  EXPECT_EQ(text_width(&empty, "AB"), 1);  // two widths of 0 and one spacing
  glyph_draw(&empty, 10, 10, 'A', 1);
  glyph_set_release(&set);

  TextStyle shrunk = style_8x16;
  shrunk.scale = 0;
  glyph_draw(&shrunk, 10, 10, 'A', 1);
  glyph_draw(&shrunk, 10, 10, 0x90, 1);
  shrunk.scale = -256;
  glyph_draw(&shrunk, 10, 10, 'A', 1);
  // These three lie wholly below, left of, and right of and above the screen. The accented code
  // sends the accent through the same clipping.
  glyph_draw(&style_8x16, 10, 300, 'A', 1);
  glyph_draw(&style_8x16, -20, 10, 0x90, 1);
  glyph_draw(&style_16x16, 400, -40, 0x90, 1);
  // One check serves all the calls above; it relies on the frame starting out as zeros.
  EXPECT_EQ(screen(), std::vector<uint8_t>(FRAME_BYTES, 0));
}

TEST_F(TextDrawTest, SetupRunsOnce) {
  const GlyphSet* first = font_8x16;
  const FontSource* source = style_8x16.source;
  // A marker value: a second build would put the spacing back to 1.
  style_8x16.spacing = 9;
  text_styles_setup();  // already done: nothing changes
  EXPECT_EQ(font_8x16, first);
  EXPECT_EQ(style_8x16.source, source);
  EXPECT_EQ(style_8x16.spacing, 9);
}

TEST_F(TextDrawTest, BuildFailsCleanlyAndCanBeRetried) {
  // Each of the six allocations (three records, three stores) can fail.
  for (int n = 1; n <= 6; ++n) {
    SCOPED_TRACE(n);
    // The fixture has already built the styles, so they must be dropped for the build to allocate
    // again.
    text_reset();
    mem_fail_after(n);
    EXPECT_EQ(text_styles_build(), 1);
    // Lifts the forced failure; the retry must then succeed from whatever state the failed build
    // left.
    alloc_reset();
    EXPECT_EQ(text_styles_build(), 0);
    ASSERT_NE(font_8x8, nullptr);
    ASSERT_NE(font_16x16, nullptr);
    EXPECT_EQ(text_width(&style_8x16, "A"), 7);
  }
}

TEST_F(TextDrawTest, BuildFailureEndsTheProgramWithStatusOne) {
  // Without this the set-up would find the styles already built and return without allocating.
  text_reset();
  // The block runs in a child process, so neither the exit nor the forced allocation failure
  // reaches the other tests.
  EXPECT_EXIT(
      {
        mem_fail_all(true);
        text_styles_setup();
      },
      ::testing::ExitedWithCode(1), "");
}

// The date the build wrote (tests/text/build_date_check.sh checks how it is worked out).
TEST(BuildDate, TextHasItsShape) {
  const std::string text = build_date_text();
  ASSERT_EQ(text.size(), 18u);
  EXPECT_EQ(text.substr(2, 1) + text.substr(5, 1) + text.substr(10, 3) + text.substr(15, 1),
            "// - :");
  const int month = std::stoi(text.substr(3, 2));
  EXPECT_GE(month, 1);
  EXPECT_LE(month, 12);
}
}  // namespace
