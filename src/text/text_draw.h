// Text styles, measuring and drawing: how a glyph set is laid out (cell, proportional spacing
// measured from the bitmaps, scale, extra spacing) and how code page 850 text is drawn into
// draw_target, accented capitals composed. Owns the three sources and styles that
// text_styles_setup builds once for the scenes, and the build date text of the credits.
#pragma once
#include <cstdint>

#include "core/version.h"
#include "text/glyph_set.h"

constexpr int TEXT_SCALE_ONE = 256;  // one screen pixel per glyph pixel

struct TextStyle {
  const FontSource* source;
  int32_t cell_width;
  int32_t cell_height;
  bool proportional;
  int32_t scale;          // TEXT_SCALE_ONE = 1:1, 512 = double size
  int32_t spacing;        // pixels after every code, space included
  int32_t space_advance;  // advance of code 32 before scaling
  uint8_t offsets[256];   // first inked column of each code's glyph
  uint8_t widths[256];    // ink width of each code's glyph
};

extern TextStyle style_8x8;
extern TextStyle style_8x16;
extern TextStyle style_16x16;

void text_style_init(TextStyle* style, const FontSource* source, bool proportional);

// Text is code page 850, zero-terminated; measuring and drawing stop at a line feed.
int text_advance(const TextStyle* style, int code);
int text_width(const TextStyle* style, const char* text);

// Draws `code` with its ink starting at column x and its cell top at row y; the ink takes the
// colour, the rest of the cell is left as it is; clipped to the screen.
void glyph_draw(const TextStyle* style, int x, int y, int code, int colour);
void text_draw(const TextStyle* style, int x, int y, const char* text, int colour);
void text_draw_centred(const TextStyle* style, int y, const char* text, int colour);

// Builds the glyph sets, sources and styles once; later calls return at once. When a glyph set
// cannot be allocated the program ends (program_abort): the show cannot go on without text.
void text_styles_setup();
// The same build, reporting instead of ending: 0, or 1 when a glyph set cannot be allocated
// (the sets built so far are kept, and a later call builds the rest).
int text_styles_build();

// "25/11/2026 - 22:43": when the program was built (CORVANDEL_BUILD_DATE, BUILD_DATE_LENGTH
// characters).
const char* build_date_text();

void text_reset();  // tests: glyph sets, accents, styles, buffers back to the program's start
