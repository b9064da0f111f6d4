// Text styles, measuring, glyph and line drawing with composed capitals, the style set-up of
// the scenes and the build date text.
#include "text/text_draw.h"

#include <algorithm>
#include <cstring>

#include "core/abort.h"
#include "text/accent.h"
#include "text/text_convert.h"
#include "video/frame_buffer.h"

TextStyle style_8x8 = {};
TextStyle style_8x16 = {};
TextStyle style_16x16 = {};

namespace {
struct TextState {
  FontSource source_8x8;
  FontSource source_8x16;
  FontSource source_16x16;
  bool setup_done;
};
TextState text_state = {};

constexpr int FIRST_COMPOSED_CODE = 128;

// ceil(n / d) for d > 0.
int64_t ceil_div(int64_t n, int64_t d) { return n >= 0 ? (n + d - 1) / d : -(-n / d); }

void put_pixel(int64_t x, int64_t y, int colour) {
  if (x < 0 || x >= SCREEN_WIDTH || y < 0 || y >= SCREEN_HEIGHT) return;
  draw_target[y * SCREEN_WIDTH + x] = uint8_t(colour);
}

const GlyphSet* style_glyphs(const TextStyle* style) {
  return style->source ? style->source->glyph_set : nullptr;
}

bool glyph_ink(uint16_t row, int64_t column) { return (row >> (15 - column)) & 1; }

// A composed capital: the full-height capital and the accent above it.
void composed_draw(const TextStyle* style, int x, int y, int code, int base, int top, int colour) {
  const int64_t u = style->scale;
  if (u <= 0) return;
  const int64_t m = style->proportional ? style->offsets[code] : 0;
  const int64_t a = x - m * u / 256;
  const int64_t base_x = a + (style->proportional ? style->offsets[base] * u / 256 : 0);
  glyph_draw(style, int(base_x), y, base, colour);
  for (int i = top; i < top + 8; ++i) {
    for (int j = -8; j < style->cell_width + 8; ++j) {
      if (!accent_pixel(style->source, code, j, i)) continue;
      const int64_t x0 = a + ceil_div(j * u, 256);
      const int64_t x1 = a + ceil_div((j + 1) * u, 256);
      const int64_t y0 = y + ceil_div(i * u, 256);
      const int64_t y1 = y + ceil_div((i + 1) * u, 256);
      for (int64_t py = std::max<int64_t>(y0, 0); py < std::min<int64_t>(y1, SCREEN_HEIGHT); ++py) {
        for (int64_t px = std::max<int64_t>(x0, 0); px < std::min<int64_t>(x1, SCREEN_WIDTH);
             ++px) {
          put_pixel(px, py, colour);
        }
      }
    }
  }
}
}  // namespace

void text_style_init(TextStyle* style, const FontSource* source, bool proportional) {
  const GlyphSet* set = source ? source->glyph_set : nullptr;
  const int kind = set ? int(set->kind) : int(GLYPHS_8X8);
  style->source = source;
  style->cell_width = glyph_kind_columns(kind);
  style->cell_height = glyph_kind_rows(kind);
  style->proportional = proportional;
  style->scale = TEXT_SCALE_ONE;
  if (proportional) {
    style->spacing = 1;
    style->space_advance = std::max(2, (3 * style->cell_width + 4) / 8);
  } else {
    style->spacing = 0;
    style->space_advance = source ? source->fixed_advance : 0;
  }
  for (int code = 0; code < 256; ++code) {
    uint16_t columns = 0;  // bit 15 - k: column k has ink in some row
    for (int r = 0; r < style->cell_height; ++r) columns |= glyph_row(set, code, r);
    int first = 0;
    int last = -1;
    if (columns != 0) {
      while (!glyph_ink(columns, first)) ++first;
      last = style->cell_width - 1;
      while (!glyph_ink(columns, last)) --last;
    }
    style->offsets[code] = columns ? uint8_t(first) : 0;
    style->widths[code] = columns ? uint8_t(last - first + 1) : 0;
  }
  for (int code = FIRST_COMPOSED_CODE; code < 256; ++code) {
    const AccentLookup a = accent_lookup(source, code);
    if (!a.composed) continue;
    style->offsets[code] = style->offsets[a.base];
    style->widths[code] = style->widths[a.base];
  }
  if (!proportional) {
    std::memset(style->offsets, 0, sizeof style->offsets);
    std::memset(style->widths, source ? source->fixed_advance : 0, sizeof style->widths);
  }
}

int text_advance(const TextStyle* style, int code) {
  const int64_t width = code == ' ' ? style->space_advance : style->widths[code & 0xFF];
  return int((width * style->scale) >> 8) + style->spacing;
}

int text_width(const TextStyle* style, const char* text) {
  int width = 0;
  bool any = false;
  for (const char* c = text; *c != '\0' && *c != '\n'; ++c) {
    width += text_advance(style, uint8_t(*c));
    any = true;
  }
  return any ? width - style->spacing : 0;
}

void glyph_draw(const TextStyle* style, int x, int y, int code, int colour) {
  code &= 0xFF;
  const AccentLookup accent = accent_lookup(style->source, code);
  if (accent.composed) {
    composed_draw(style, x, y, code, accent.base, accent.top, colour);
    return;
  }
  const GlyphSet* set = style_glyphs(style);
  if (!set || !set->store || set->code_map[code] < 0) return;
  const int64_t u = style->scale;
  const int64_t m = style->proportional ? style->offsets[code] : 0;
  uint16_t rows[16] = {};
  for (int r = 0; r < style->cell_height && r < 16; ++r) rows[r] = glyph_row(set, code, r);

  if (u == TEXT_SCALE_ONE) {
    for (int r = 0; r < style->cell_height; ++r) {
      for (int k = 0; k < style->cell_width; ++k) {
        if (glyph_ink(rows[r], k)) put_pixel(x - m + k, int64_t(y) + r, colour);
      }
    }
    return;
  }
  if (u < 1) return;
  const int64_t x0 = x - m * u / 256;
  const int64_t height = u * style->cell_height / 256;
  const int64_t width = u * style->cell_width / 256;
  const int64_t i_end = std::min<int64_t>(height, int64_t(SCREEN_HEIGHT) - y);
  const int64_t j_end = std::min<int64_t>(width, SCREEN_WIDTH - x0);
  for (int64_t i = std::max<int64_t>(0, -int64_t(y)); i < i_end; ++i) {
    const uint16_t row = rows[256 * i / u];
    for (int64_t j = std::max<int64_t>(0, -x0); j < j_end; ++j) {
      if (glyph_ink(row, 256 * j / u)) put_pixel(x0 + j, y + i, colour);
    }
  }
}

void text_draw(const TextStyle* style, int x, int y, const char* text, int colour) {
  for (const char* c = text; *c != '\0' && *c != '\n'; ++c) {
    const int code = uint8_t(*c);
    if (code != ' ') glyph_draw(style, x, y, code, colour);
    x += text_advance(style, code);
  }
}

void text_draw_centred(const TextStyle* style, int y, const char* text, int colour) {
  text_draw(style, (SCREEN_WIDTH - text_width(style, text)) / 2, y, text, colour);
}

int text_styles_build() {
  if (text_state.setup_done) return 0;
  if (!font_8x8) font_8x8 = glyph_set_build(GLYPHS_8X8);
  if (!font_8x16) font_8x16 = glyph_set_build(GLYPHS_8X16);
  if (!font_16x16) font_16x16 = glyph_set_build(GLYPHS_16X16);
  if (!font_8x8 || !font_8x16 || !font_16x16) return 1;
  text_state.source_8x8 = {FONT_SOURCE_GLYPH_SET, font_8x8, 8, ENCODING_CP850};
  text_state.source_8x16 = {FONT_SOURCE_GLYPH_SET, font_8x16, 8, ENCODING_CP850};
  text_state.source_16x16 = {FONT_SOURCE_GLYPH_SET, font_16x16, 16, ENCODING_CP850};
  text_style_init(&style_8x8, &text_state.source_8x8, true);
  text_style_init(&style_8x16, &text_state.source_8x16, true);
  text_style_init(&style_16x16, &text_state.source_16x16, true);
  style_16x16.spacing = 3;
  style_8x16.spacing = 1;
  text_state.setup_done = true;
  return 0;
}

void text_styles_setup() {
  if (text_styles_build() != 0) program_abort();
}

const char* build_date_text() { return CORVANDEL_BUILD_DATE; }

void text_reset() {
  glyph_set_reset();
  accent_reset();
  text_convert_reset();
  text_state = {};
  style_8x8 = {};
  style_8x16 = {};
  style_16x16 = {};
}
