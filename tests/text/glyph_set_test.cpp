// Glyph sets: the telling glyphs of the three sets, row and extent queries, definitions and
// the build's allocation failures.
#include <gtest/gtest.h>

#include <vector>

#include "core/alloc.h"
#include "support/test_platform.h"
#include "text/accent.h"
#include "text/glyph_set.h"
#include "text/text_draw.h"

namespace {
// Checks glyph sets through their row and extent queries, first on the three shared fonts and then
// on small local sets. The fixture resets the platform and the text state before it builds the
// fonts, so each test starts from freshly built ones, and it resets the text state again
// afterwards. Tests of the shared fonts only read them. Tests that define glyphs or change the
// capacity work on a set of their own, paired with glyph_set_init and glyph_set_release.
class GlyphSetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test_platform_install();
    text_reset();
    ASSERT_EQ(text_styles_build(), 0);
  }
  void TearDown() override { text_reset(); }
};

// The set's kind decides how many rows are read, so comparing the result with a table entry checks
// the row count as well as the pixels.
std::vector<uint16_t> rows_of(const GlyphSet* set, int code) {
  std::vector<uint16_t> rows;
  for (int r = 0; r < glyph_kind_rows(set->kind); ++r) rows.push_back(glyph_row(set, code, r));
  return rows;
}

// Rows as the glyph_row values: the 8-pixel sets' bytes in the high half.
std::vector<uint16_t> high_bytes(std::vector<uint16_t> bytes) {
  // The vector was passed by value, so the table stays unchanged. 0x38 becomes 0x3800: bit 15 is
  // the leftmost pixel in sets of either width.
  for (uint16_t& b : bytes) b = uint16_t(b << 8);
  return bytes;
}

// Expected rows of one code, top row first. The two 8-pixel lists hold plain bytes and must pass
// through high_bytes before a comparison; the 16x16 list already has the form glyph_row returns.
struct TellingGlyph {
  int code;
  std::vector<uint16_t> rows_8x8, rows_8x16, rows_16x16;  // empty: not fixed
};

// An entry must list every row of its cell, trailing blank ones included, because whole vectors
// are compared: 8 values for 8x8 and 16 for the other two.
const TellingGlyph TELLING[] = {
    {0x41,  // A
     {0x38, 0x6C, 0xC6, 0xFE, 0xC6, 0xC6, 0xC6, 0x00},
     {0x00, 0x00, 0x10, 0x38, 0x6C, 0xC6, 0xC6, 0xFE, 0xC6, 0xC6, 0xC6, 0xC6, 0, 0, 0, 0},
     {0x0000, 0x0000, 0x03C0, 0x07E0, 0x0FF0, 0x1E78, 0x3C3C, 0x3C3C, 0x3FFC, 0x3C3C, 0x3C3C,
      0x3C3C, 0x3C3C, 0x0000, 0x0000, 0x0000}},
    {0x45,  // E
     {0xFE, 0x62, 0x68, 0x78, 0x68, 0x62, 0xFE, 0x00},
     {0x00, 0x00, 0xFE, 0x66, 0x62, 0x68, 0x78, 0x68, 0x60, 0x62, 0x66, 0xFE, 0, 0, 0, 0},
     {}},
    {0x61,  // a
     {0x00, 0x00, 0x78, 0x0C, 0x7C, 0xCC, 0x76, 0x00},
     {0x00, 0x00, 0x00, 0x00, 0x00, 0x78, 0x0C, 0x7C, 0xCC, 0xCC, 0xCC, 0x76, 0, 0, 0, 0},
     {0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0FE0, 0x0078, 0x0FF8, 0x3C78, 0x3C78,
      0x3C78, 0x0F9E, 0x0000, 0x0000, 0x0000}},
    {0x65,  // e
     {0x00, 0x00, 0x7C, 0xC6, 0xFE, 0xC0, 0x7C, 0x00},
     {0x00, 0x00, 0x00, 0x00, 0x00, 0x7C, 0xC6, 0xFE, 0xC0, 0xC0, 0xC6, 0x7C, 0, 0, 0, 0},
     {}},
    {0x67,  // g
     {0x00, 0x00, 0x76, 0xCC, 0xCC, 0x7C, 0x0C, 0xF8},
     {0x00, 0x00, 0x00, 0x00, 0x00, 0x76, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0x7C, 0x0C, 0xCC, 0x78,
      0x00},
     {0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0F9E, 0x3C78, 0x3C78, 0x3C78, 0x3C78,
      0x0FF8, 0x0078, 0x3C78, 0x0FE0, 0x0000}},
    {0x82,  // é
     {0x0C, 0x18, 0x7C, 0xC6, 0xFE, 0xC0, 0x7C, 0x00},
     {0x00, 0x0C, 0x18, 0x30, 0x00, 0x7C, 0xC6, 0xFE, 0xC0, 0xC0, 0xC6, 0x7C, 0, 0, 0, 0},
     {0x0000, 0x0000, 0x003C, 0x00F0, 0x03C0, 0x0000, 0x0FFC, 0x3C0F, 0x3C0F, 0x3FFF, 0x3C00,
      0x3C0F, 0x0FFC, 0x0000, 0x0000, 0x0000}},
    {0x90,  // É
     {0x18, 0x30, 0xFE, 0xC0, 0xF8, 0xC0, 0xFE, 0x00},
     {0x0C, 0x18, 0x00, 0xFE, 0x66, 0x62, 0x68, 0x78, 0x68, 0x62, 0x66, 0xFE, 0, 0, 0, 0},
     {0x00F0, 0x03C0, 0x0F00, 0x0000, 0x3FFF, 0x0F0F, 0x0F00, 0x0F00, 0x0FFC, 0x0F00, 0x0F00,
      0x0F0F, 0x3FFF, 0x0000, 0x0000, 0x0000}},
    {0x21,  // !
     {0x18, 0x3C, 0x3C, 0x18, 0x18, 0x00, 0x18, 0x00},
     {0x00, 0x00, 0x18, 0x3C, 0x3C, 0x3C, 0x18, 0x18, 0x18, 0x00, 0x18, 0x18, 0, 0, 0, 0},
     {0x0000, 0x0000, 0x03C0, 0x07E0, 0x0FF0, 0x0FF0, 0x0FF0, 0x07E0, 0x03C0, 0x03C0, 0x0000,
      0x03C0, 0x03C0, 0x0000, 0x0000, 0x0000}},
    {0x01,  // outlined smiling face
     {0x7E, 0x81, 0xA5, 0x81, 0xBD, 0x99, 0x81, 0x7E},
     {},
     {}},
    {0xC4,  // horizontal line
     {0x00, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00},
     {0, 0, 0, 0, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0},
     {}},
    {0xDB,  // full block, in all three sets
     {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
     std::vector<uint16_t>(16, 0xFF),
     std::vector<uint16_t>(16, 0xFFFF)},
};

TEST_F(GlyphSetTest, TellingGlyphsOfTheThreeSets) {
  for (const TellingGlyph& t : TELLING) {
    // Names the code in any failure message, as the expectations below are shared by all entries.
    SCOPED_TRACE(t.code);
    // An empty list has to be skipped, since comparing it would fail on the length alone.
    if (!t.rows_8x8.empty()) {
      EXPECT_EQ(rows_of(font_8x8, t.code), high_bytes(t.rows_8x8));
    }
    if (!t.rows_8x16.empty()) {
      EXPECT_EQ(rows_of(font_8x16, t.code), high_bytes(t.rows_8x16));
    }
    if (!t.rows_16x16.empty()) {
      EXPECT_EQ(rows_of(font_16x16, t.code), t.rows_16x16);
    }
  }
}

TEST_F(GlyphSetTest, EveryCodeHasItsOwnSlotAndTheBlanksAreBlank) {
  for (const GlyphSet* set : {font_8x8, font_8x16, font_16x16}) {
    EXPECT_EQ(set->glyph_count, 256);
    EXPECT_EQ(set->capacity, 256);
    // The map is the identity in a full set. ASSERT stops at the first wrong code instead of
    // reporting up to 256 failures.
    for (int code = 0; code < 256; ++code) ASSERT_EQ(set->code_map[code], code);
    // A first_row of -1 is how the extents report a glyph without ink.
    for (int blank : {0, 32, 255}) EXPECT_EQ(glyph_extents(set, blank).first_row, -1);
    int inked = 0;
    // The loop covers the 254 codes from 1 to 254; code 32 among them is blank, which leaves 253.
    for (int code = 1; code < 255; ++code) inked += glyph_extents(set, code).first_row >= 0;
    EXPECT_EQ(inked, 253);  // everything but 0, 32 and 255 is drawn
  }
  EXPECT_EQ(font_8x8->bytes_per_glyph, 8);
  EXPECT_EQ(font_8x16->bytes_per_glyph, 16);
  // 16 rows of two bytes each; the 8-pixel sets need one byte per row.
  EXPECT_EQ(font_16x16->bytes_per_glyph, 32);
}

// Covers the printable codes 0x21 to 0x7E. The row limits keep neighbouring lines apart and give
// capitals a common baseline, so a redrawn glyph has to respect them.
TEST_F(GlyphSetTest, BoldDesignKeepsItsRows) {
  // Letters and digits within rows 2..12, lowercase descenders no lower than row 14.
  for (int code = 0x21; code < 0x7F; ++code) {
    SCOPED_TRACE(code);
    bool alphanumeric = (code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z') ||
                        (code >= 'a' && code <= 'z');
    if (alphanumeric) {
      EXPECT_GE(glyph_extents(font_16x16, code).first_row, 2);
    }
    // Row 15 is blank for every code in the loop, not only for letters.
    EXPECT_EQ(glyph_row(font_16x16, code, 15), 0);
    // Q may reach below the other capitals into rows 13 and 14; the row 15 check above still binds
    // it.
    if (code >= 'A' && code <= 'Z' && code != 'Q') {
      for (int r = 13; r < 16; ++r) EXPECT_EQ(glyph_row(font_16x16, code, r), 0);
    }
  }
}

TEST_F(GlyphSetTest, RowsOutsideTheGlyphAreEmpty) {
  // The full block has ink in each of its rows, so a 0 just past either end can only mean that the
  // row was out of range.
  EXPECT_EQ(glyph_row(font_8x8, 0xDB, 7), 0xFF00);
  EXPECT_EQ(glyph_row(font_8x8, 0xDB, 8), 0);
  EXPECT_EQ(glyph_row(font_8x16, 0xDB, 15), 0xFF00);
  EXPECT_EQ(glyph_row(font_8x16, 0xDB, 16), 0);
  EXPECT_EQ(glyph_row(font_16x16, 0xDB, 16), 0);
  EXPECT_EQ(glyph_row(font_16x16, 0xDB, -1), 0);
  EXPECT_EQ(glyph_row(font_8x16, 0xDB, -1), 0);

  GlyphSet set;
  // A set that was initialised but given no glyphs must answer queries as if every code were
  // blank.
  ASSERT_EQ(glyph_set_init(&set, GLYPHS_8X16), 0);
  EXPECT_EQ(glyph_row(&set, 'A', 5), 0);  // no glyph
  EXPECT_EQ(glyph_extents(&set, 'A').first_row, -1);
  glyph_set_release(&set);
}

TEST_F(GlyphSetTest, Extents) {
  struct Case {
    const GlyphSet* set;
    int code;
    // centre_sum is the first ink column plus the last one, that is, twice the centre. Keeping the
    // sum avoids halves: columns 2..5 give 7, for a centre of 3.5. A blank glyph gives 0, which a
    // glyph with ink in column 0 alone would give too, so first_row is what tells them apart.
    int first_row, centre_sum;
  };
  const Case cases[] = {
      {font_8x16, ' ', -1, 0},   {font_8x16, 'A', 2, 6},  // columns 0..6
      {font_8x16, 0x82, 1, 6},                            // é: its accent starts in row 1
      {font_8x8, 'E', 0, 6},     {font_8x8, '!', 0, 7},   // columns 2..5
      {font_16x16, 'A', 2, 15},                           // columns 2..13
      {font_16x16, 0x90, 0, 17},                          // columns 2..15
      {font_16x16, 0xDB, 0, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    GlyphExtents e = glyph_extents(c.set, c.code);
    EXPECT_EQ(e.first_row, c.first_row);
    EXPECT_EQ(e.centre_sum, c.centre_sum);
  }
}

TEST_F(GlyphSetTest, LowercaseGDescendsBelowTheBaseline) {
  // The baseline is row 11 in this set: g has ink below it, while a, e and x must leave rows 12 to
  // 15 empty.
  EXPECT_NE(glyph_row(font_8x16, 'g', 14), 0);
  for (int code : {'a', 'e', 'x'}) {
    for (int r = 12; r < 16; ++r) EXPECT_EQ(glyph_row(font_8x16, code, r), 0);
  }
}

TEST_F(GlyphSetTest, DefiningKeepsTheSlotAndAFullSetIgnoresNewCodes) {
  GlyphSet set;
  ASSERT_EQ(glyph_set_init(&set, GLYPHS_8X8), 0);
  const uint8_t first[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // Its ink lies in column 0 of the first row and column 7 of the last, so the extents come out
  // right only if all rows are taken together: 0 + 7 = 7.
  const uint8_t second[8] = {0x80, 0, 0, 0, 0, 0, 0, 0x01};
  glyph_define(&set, 'Q', first);
  glyph_define(&set, 'R', first);
  glyph_define(&set, 'Q', second);
  // Slots are handed out in order of first definition. The second Q overwrites slot 0 and uses up
  // no new one, so the count stays at 2.
  EXPECT_EQ(set.glyph_count, 2);
  EXPECT_EQ(set.code_map['Q'], 0);
  EXPECT_EQ(set.code_map['R'], 1);
  EXPECT_EQ(glyph_row(&set, 'Q', 0), 0x8000);
  EXPECT_EQ(glyph_row(&set, 'Q', 7), 0x0100);
  // The last byte of `first` is 8, stored as 0x0800: redefining Q did not touch its neighbour R.
  EXPECT_EQ(glyph_row(&set, 'R', 7), 0x0800);
  EXPECT_EQ(glyph_extents(&set, 'Q').first_row, 0);
  EXPECT_EQ(glyph_extents(&set, 'Q').centre_sum, 7);

  // With as many codes as slots, a new code cannot arrive; a set whose slots are used up (its
  // capacity lowered to the two in use) ignores a new code and still redefines a known one.
  set.capacity = 2;
  glyph_define(&set, 'S', first);
  // -1 marks a code that has no slot.
  EXPECT_EQ(set.code_map['S'], -1);
  EXPECT_EQ(set.glyph_count, 2);
  glyph_define(&set, 'R', second);
  EXPECT_EQ(glyph_row(&set, 'R', 0), 0x8000);
  glyph_set_release(&set);

  // A 16x16 set ignores rows of 8 pixels, and takes rows of 16.
  GlyphSet wide;
  ASSERT_EQ(glyph_set_init(&wide, GLYPHS_16X16), 0);
  // The element type of the rows is all that tells the two widths apart. `first` holds just 8
  // bytes, fewer than the 32 of a 16x16 glyph, so accepting it would read past its end.
  glyph_define(&wide, 'Q', first);
  EXPECT_EQ(wide.glyph_count, 0);
  // The other 15 rows are zero, so the extents below come from columns 0 and 15 of this row alone.
  const uint16_t rows[16] = {0x8001};
  glyph_define(&wide, 'Q', rows);
  EXPECT_EQ(glyph_row(&wide, 'Q', 0), 0x8001);
  EXPECT_EQ(glyph_extents(&wide, 'Q').centre_sum, 15);
  glyph_set_release(&wide);
}
}  // namespace
