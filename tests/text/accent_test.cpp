// Accented capitals: accents cut from the lowercase letters, their placement over the
// capitals, the cache's slots and its invalidation.
#include <gtest/gtest.h>

#include "support/test_platform.h"
#include "text/accent.h"
#include "text/glyph_set.h"
#include "text/text_draw.h"

namespace {
class AccentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test_platform_install();
    text_reset();
    ASSERT_EQ(text_styles_build(), 0);
  }
  void TearDown() override { text_reset(); }
};

// The accent of `code` as rows of 16 bits over cell rows top..top+7, read through
// accent_pixel, columns -8..23 folded to 0..15 where they fall there.
std::vector<uint16_t> accent_rows(const FontSource* source, int code, int top, int height) {
  std::vector<uint16_t> rows;
  for (int y = top; y < top + height; ++y) {
    uint16_t row = 0;
    for (int x = 0; x < 16; ++x)
      row = uint16_t(row | (accent_pixel(source, code, x, y) << (15 - x)));
    rows.push_back(row);
  }
  return rows;
}

constexpr int COMPOSED[25] = {0xB5, 0xB7, 0xB6, 0x8E, 0xC7, 0x8F, 0x90, 0xD4, 0xD2,
                              0xD3, 0xD6, 0xDE, 0xD7, 0xD8, 0xA5, 0xE0, 0xE3, 0xE2,
                              0x99, 0xE5, 0xE9, 0xEB, 0xEA, 0x9A, 0xED};

TEST_F(AccentTest, EAcuteIn8x16) {
  const FontSource* src = style_8x16.source;
  AccentLookup a = accent_lookup(src, 0x90);
  EXPECT_TRUE(a.composed);
  EXPECT_EQ(a.base, 'E');
  EXPECT_EQ(a.top, -2);  // rows -2..0: two rows above the cell
  // The acute of é (rows 1..3: 0C 18 30), unshifted: both letters have centre sum 6.
  EXPECT_EQ(accent_rows(src, 0x90, -3, 5), (std::vector<uint16_t>{0, 0x0C00, 0x1800, 0x3000, 0}));
  const AccentSlot* slot = accent_cache_get(src);
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(slot->shift[0x90], 0);
  EXPECT_EQ(slot->accent_height[0], 3);
}

TEST_F(AccentTest, EAcuteIn8x8SitsAboveTheLetter) {
  AccentLookup a = accent_lookup(style_8x8.source, 0x90);
  EXPECT_TRUE(a.composed);
  EXPECT_EQ(a.top, -3);  // the two rows of é above e, one row clear of E's row 0
  EXPECT_EQ(accent_rows(style_8x8.source, 0x90, -3, 2), (std::vector<uint16_t>{0x0C00, 0x1800}));
}

TEST_F(AccentTest, ODiaeresisAndNTildeIn8x16) {
  const FontSource* src = style_8x16.source;
  EXPECT_EQ(accent_lookup(src, 0x99).top, -1);
  EXPECT_EQ(accent_lookup(src, 0x99).base, 'O');
  // Ñ wears the tilde of ã: the rows above ã's letter, wherever Ñ puts them.
  AccentLookup n = accent_lookup(src, 0xA5);
  ASSERT_TRUE(n.composed);
  EXPECT_EQ(n.base, 'N');
  const AccentSlot* slot = accent_cache_get(src);
  EXPECT_EQ(slot->accent_index[0xA5], 4);
  const int height = slot->accent_height[4];
  ASSERT_GT(height, 0);
  const int tilde_top = glyph_extents(font_8x16, 0xC6).first_row;
  for (int r = 0; r < height; ++r) {
    uint16_t ours = accent_rows(src, 0xA5, n.top + r, 1)[0];
    int s = slot->shift[0xA5];
    uint16_t theirs = glyph_row(font_8x16, 0xC6, tilde_top + r);
    EXPECT_EQ(ours, s >= 0 ? uint16_t(theirs >> s) : uint16_t(theirs << -s)) << r;
  }
}

TEST_F(AccentTest, EAcuteIn16x16) {
  const FontSource* src = style_16x16.source;
  AccentLookup a = accent_lookup(src, 0x90);
  EXPECT_TRUE(a.composed);
  EXPECT_EQ(a.top, -2);  // E starts in row 2, the accent has 3 rows and 1 row of gap
  EXPECT_EQ(accent_rows(src, 0x90, -2, 3),
            (std::vector<uint16_t>{0x003C, 0x00F0, 0x03C0}));  // é's rows 2..4
  EXPECT_EQ(accent_cache_get(src)->shift[0x90], 0);
}

TEST_F(AccentTest, ExactlyTheTwentyFiveCapitalsAreComposedInEverySet) {
  for (const TextStyle* style : {&style_8x8, &style_8x16, &style_16x16}) {
    int composed = 0;
    for (int code = 0; code < 256; ++code) composed += accent_lookup(style->source, code).composed;
    EXPECT_EQ(composed, 25);
    for (int code : COMPOSED) EXPECT_TRUE(accent_lookup(style->source, code).composed) << code;
  }
  EXPECT_FALSE(accent_pixel(style_8x16.source, 'E', 4, -2));  // not composed: no accent
}

TEST_F(AccentTest, RedefiningALetterRebuildsTheAccents) {
  GlyphSet* set = glyph_set_build(GLYPHS_8X16);
  ASSERT_NE(set, nullptr);
  const FontSource source = {FONT_SOURCE_GLYPH_SET, set, 8, ENCODING_CP850};
  const AccentSlot* before = accent_cache_get(&source);
  ASSERT_EQ(accent_lookup(&source, 0x90).top, -2);

  // A new é whose accent is a single row 0x81 at row 3, gap 1 above e.
  uint8_t rows[16] = {};
  for (int r = 0; r < 16; ++r) rows[r] = uint8_t(glyph_row(set, 'e', r) >> 8);
  rows[3] = 0x81;
  glyph_define(set, 0x82, rows);
  EXPECT_EQ(before->glyph_set, nullptr);  // the slot was freed

  AccentLookup a = accent_lookup(&source, 0x90);
  EXPECT_EQ(a.top, 0);  // E at row 2 - gap 1 - height 1
  EXPECT_TRUE(accent_pixel(&source, 0x90, 0, 0));
  EXPECT_TRUE(accent_pixel(&source, 0x90, 7, 0));
  EXPECT_FALSE(accent_pixel(&source, 0x90, 3, 0));

  // Without an accent source letter the capitals with that accent are plain.
  const uint8_t blank[16] = {};
  glyph_define(set, 0x82, blank);
  EXPECT_FALSE(accent_lookup(&source, 0x90).composed);
  EXPECT_TRUE(accent_lookup(&source, 0xD4).composed);  // È keeps its grave
  glyph_set_destroy(set);
}

TEST_F(AccentTest, SixSlotsReusedRoundRobin) {
  accent_reset();
  GlyphSet* sets[7];
  FontSource sources[7];
  const AccentSlot* slots[7];
  for (int i = 0; i < 7; ++i) {
    sets[i] = glyph_set_build(GLYPHS_8X8);
    ASSERT_NE(sets[i], nullptr);
    sources[i] = {FONT_SOURCE_GLYPH_SET, sets[i], 8, ENCODING_CP850};
  }
  for (int i = 0; i < 6; ++i) slots[i] = accent_cache_get(&sources[i]);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(slots[i], &accent_cache.slots[i]);
  EXPECT_EQ(accent_cache_get(&sources[3]), slots[3]);  // a hit takes no new slot
  slots[6] = accent_cache_get(&sources[6]);
  EXPECT_EQ(slots[6], slots[0]);                       // the oldest slot goes
  EXPECT_EQ(accent_cache_get(&sources[0]), slots[1]);  // and its set comes back in the next
  EXPECT_EQ(accent_lookup(&sources[0], 0x90).top, -3);
  // Another encoding of the same set is another slot.
  FontSource other = sources[2];
  other.encoding = 1;
  ASSERT_EQ(accent_cache_get(&sources[2])->encoding, 0);
  const AccentSlot* other_encoding = accent_cache_get(&other);
  EXPECT_EQ(other_encoding->glyph_set, sets[2]);
  EXPECT_EQ(other_encoding->encoding, 1);
  for (GlyphSet* set : sets) glyph_set_destroy(set);
}

TEST_F(AccentTest, SourcesWithoutGlyphsHaveNoCache) {
  FontSource none = {FONT_SOURCE_GLYPH_SET, nullptr, 8, ENCODING_CP850};
  EXPECT_EQ(accent_cache_get(&none), nullptr);
  FontSource other_kind = {2, font_8x16, 8, ENCODING_CP850};
  EXPECT_EQ(accent_cache_get(&other_kind), nullptr);
  EXPECT_FALSE(accent_lookup(&other_kind, 0x90).composed);
  GlyphSet empty;
  empty.store = nullptr;
  FontSource no_store = {FONT_SOURCE_GLYPH_SET, &empty, 8, ENCODING_CP850};
  EXPECT_EQ(accent_cache_get(&no_store), nullptr);
}
}  // namespace
