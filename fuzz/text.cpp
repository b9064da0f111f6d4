// Text: any bytes as UTF-8, decoded character by character, converted to code page 850 into a
// buffer of any size (checked against the same conversion into a large buffer: a small buffer
// holds its prefix), then measured and drawn in the three styles at any scale, spacing and
// position, accented capitals composed, with every pixel write checked to land inside the
// screen. Some inputs instead define the glyphs that accents are cut from and composed onto, so
// the accent mapping also meets bitmaps of every shape.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "text/accent.h"
#include "text/glyph_set.h"
#include "text/text_convert.h"
#include "text/text_draw.h"
#include "video/frame_buffer.h"

namespace {
constexpr int COLOUR = 7;

// The input: numbers are taken from its end, the text is what remains at its front, so that a
// plain text file is a good seed.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  // A number in lo..hi from as many bytes as the range needs (0 bytes left: lo).
  int range(int lo, int hi) {
    const uint64_t span = uint64_t(int64_t(hi) - lo) + 1;
    uint64_t value = 0;
    for (uint64_t rest = span - 1; rest != 0 && size_ > 0; rest >>= 8) {
      value = value << 8 | data_[--size_];
    }
    return int(int64_t(lo) + int64_t(value % span));
  }
  std::string rest() const { return std::string(reinterpret_cast<const char*>(data_), size_); }

 private:
  const uint8_t* data_;
  size_t size_;
};
constexpr size_t DRAWN_CODES = 32;  // drawing is slow at large scales: a line's worth

// Walks the text with utf8_read_char: every step moves 1 to 4 bytes and never past the end.
void check_decoding(const std::string& text) {
  const char* cursor = text.c_str();
  const char* end = cursor + text.size();
  while (*cursor != '\0') {
    const char* before = cursor;
    const uint32_t c = utf8_read_char(&cursor);
    if (cursor <= before || cursor > before + 4 || cursor > end) std::abort();
    if (c > 0x1FFFFF) std::abort();
    const uint8_t lead = uint8_t(*before);  // overlong forms may decode below 0x80 as well
    if (lead < 0x80 && (c != lead || cursor != before + 1)) std::abort();
  }
}

// Converts into a buffer of exactly `size` bytes (on the heap, so an overrun is caught).
std::string convert(const std::string& text, int size) {
  std::vector<char> out(size > 0 ? size_t(size) : 0);
  char* buffer = out.empty() ? nullptr : out.data();
  char guard = 'g';
  const int length = text_from_utf8(size > 0 ? buffer : &guard, size, text.c_str());
  if (size <= 0) {
    if (length != 0 || guard != 'g') std::abort();
    return std::string();
  }
  if (length < 0 || length > size - 1 || int(std::strlen(buffer)) != length) std::abort();
  return std::string(buffer, size_t(length));
}

void draw_with(const TextStyle& base, int scale, int spacing, int x, int y,
               const std::string& codes) {
  TextStyle style = base;
  style.scale = scale;
  style.spacing = spacing;
  const std::string line = codes.substr(0, DRAWN_CODES);
  (void)text_width(&style, line.c_str());
  text_draw(&style, x, y, line.c_str(), COLOUR);
  text_draw_centred(&style, y, line.c_str(), COLOUR);
  for (unsigned char code : line) glyph_draw(&style, x, y, code, COLOUR);
}

// A glyph set of fuzzed bitmaps for the letters accents come from and go onto.
void accent_shapes(Input& in) {
  static GlyphSet set;
  const int kind = in.range(0, 2);
  glyph_set_release(&set);
  if (glyph_set_init(&set, kind) != 0) std::abort();
  const uint8_t letters[] = {0x82, 0x8A, 0x88, 0x89, 0xC6, 0x86, 'e', 'a',
                             'A',  'E',  'I',  'N',  'O',  'U',  'Y'};
  for (uint8_t code : letters) {
    if (kind == GLYPHS_16X16) {
      uint16_t rows[16];
      for (uint16_t& r : rows) r = uint16_t(in.range(0, 65535));
      glyph_define(&set, code, rows);
    } else {
      uint8_t rows[16];
      for (uint8_t& r : rows) r = uint8_t(in.range(0, 255));
      glyph_define(&set, code, rows);
    }
  }
  const FontSource source = {FONT_SOURCE_GLYPH_SET, &set, kind == GLYPHS_16X16 ? 16 : 8,
                             ENCODING_CP850};
  static TextStyle style;
  text_style_init(&style, &source, in.range(0, 1) == 1);
  std::string composed;
  for (int code = 128; code < 256; ++code) {
    const AccentLookup a = accent_lookup(&source, code);
    if (!a.composed) continue;
    if (a.base < 'A' || a.base > 'Z') std::abort();
    for (int row = a.top; row < a.top + 8; ++row) {
      for (int column = -8; column < style.cell_width + 8; ++column) {
        (void)accent_pixel(&source, code, column, row);
      }
    }
    composed += char(code);
  }
  const int scale = in.range(-16, 1024);
  const int spacing = in.range(-16, 32);
  const int x = in.range(-1200, 1500);
  const int y = in.range(-600, 800);
  draw_with(style, scale, spacing, x, y, composed + "AEIOU ");
  accent_invalidate(&set);
}
}  // namespace

namespace {
void text_input(const uint8_t* data, size_t size);
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A frame buffer of the target's own, held for the whole run (the tests that run the corpus
  // beside others reset the program's main one), drawn into for this input only.
  static FrameBuffer* const canvas = offscreen_alloc();
  if (!canvas) std::abort();
  FrameBuffer* const before = set_draw_target(canvas);
  static bool ready = text_styles_build() == 0;
  if (!ready) std::abort();
  text_input(data, size);
  set_draw_target(before);
  return 0;
}

namespace {
void text_input(const uint8_t* data, size_t size) {
  Input in(data, size);
  if (in.range(0, 7) == 0) {
    accent_shapes(in);
    return;
  }
  const int size_wanted = in.range(-2, 1100);
  const int style_number = in.range(0, 2);
  const int scale = in.range(-16, 1024);
  const int spacing = in.range(-16, 32);
  const int x = in.range(-1200, 1500);
  const int y = in.range(-600, 800);
  std::string text = in.rest();
  text = text.substr(0, std::min(text.find('\0'), size_t(2048)));

  check_decoding(text);
  const std::string whole = convert(text, 8 * int(text.size()) + 16);  // room for any text
  const std::string cut = convert(text, size_wanted);
  if (cut != whole.substr(0, cut.size()) ||
      (size_wanted > 0 && cut.size() != std::min(whole.size(), size_t(size_wanted - 1)))) {
    std::abort();
  }
  const std::string temp = text_from_utf8_temp(text.c_str());
  if (temp != whole.substr(0, TEXT_TEMP_SIZE - 1)) std::abort();

  const TextStyle* styles[] = {&style_8x8, &style_8x16, &style_16x16};
  draw_with(*styles[style_number], scale, spacing, x, y, whole);
}
}  // namespace
