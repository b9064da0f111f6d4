// Glyph sets: a character code's glyph bitmap, looked up through a code map into a store of
// slots. Owns the three sets font_8x8, font_8x16 and font_16x16, which text_styles_setup builds
// once; text drawing and the accented capitals read them through glyph_row and glyph_extents.
#pragma once
#include <cstdint>

constexpr int GLYPH_CAPACITY = 256;

enum GlyphKind : uint8_t {
  GLYPHS_8X8 = 0,    // 8 rows of one byte
  GLYPHS_8X16 = 1,   // 16 rows of one byte
  GLYPHS_16X16 = 2,  // 16 rows of two bytes, left half first
};

struct GlyphSet {
  uint8_t kind;
  int32_t glyph_count;               // slots in use
  int32_t capacity;                  // always GLYPH_CAPACITY
  int32_t bytes_per_glyph;           // 8, 16 or 32
  int32_t code_map[GLYPH_CAPACITY];  // slot of each character code, -1 for none
  uint8_t* store;                    // capacity x bytes_per_glyph bytes, owned by the set
};

// Where text finds its glyphs: a glyph set (kind 1, the only kind) and the advance of every
// code in a style that is not proportional.
struct FontSource {
  uint8_t kind;
  const GlyphSet* glyph_set;
  int32_t fixed_advance;
  int32_t encoding;  // 0 = code page 850
};

constexpr uint8_t FONT_SOURCE_GLYPH_SET = 1;
constexpr int32_t ENCODING_CP850 = 0;

extern GlyphSet* font_8x8;
extern GlyphSet* font_8x16;
extern GlyphSet* font_16x16;

// Rows of a glyph of this kind and pixels per row.
int glyph_kind_rows(int kind);
int glyph_kind_columns(int kind);

// Fills the header, maps every code to no glyph and allocates the zeroed store. Returns 0, or
// 1 when the store cannot be allocated (the set then has no store).
int glyph_set_init(GlyphSet* set, int kind);
// Frees the store; the set has no glyphs afterwards.
void glyph_set_release(GlyphSet* set);

// Stores the bitmap of `code`: 8 or 16 row bytes for kinds 0 and 1, 16 rows of 16 bits for
// kind 2. A definition of the wrong width for the set, or of a new code in a full set, is
// ignored. Drops the accents cut from this set.
void glyph_define(GlyphSet* set, int code, const uint8_t* rows);
void glyph_define(GlyphSet* set, int code, const uint16_t* rows);

// Row r of the glyph of `code` as 16 bits, bit 15 the leftmost pixel; 0 outside the glyph.
uint16_t glyph_row(const GlyphSet* set, int code, int r);

struct GlyphExtents {
  int first_row;   // first row with ink, -1 for a blank glyph
  int centre_sum;  // leftmost + rightmost inked column over all rows, 0 for a blank glyph
};
GlyphExtents glyph_extents(const GlyphSet* set, int code);

// Allocates a set of the kind and defines codes 0..255 from its constant bitmaps, so that slot
// number = code. Null when the record or its store cannot be allocated.
GlyphSet* glyph_set_build(int kind);
void glyph_set_destroy(GlyphSet* set);

// Tests: frees the three sets.
void glyph_set_reset();
