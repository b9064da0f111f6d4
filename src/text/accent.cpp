// The AccentCache: accents cut out of the accented lowercase letters, and where each composed
// capital places its accent, per glyph set.
#include "text/accent.h"

#include <cstring>

AccentCache accent_cache = {};

namespace {
struct AccentSource {
  uint8_t lowercase;  // the accented letter the accent is cut from
  uint8_t plain;      // the same letter without accent
};

// By accent index; code page 850 codes.
constexpr AccentSource ACCENT_SOURCES[ACCENT_COUNT] = {
    {0x82, 'e'},  // 0 acute, from é
    {0x8A, 'e'},  // 1 grave, from è
    {0x88, 'e'},  // 2 circumflex, from ê
    {0x89, 'e'},  // 3 diaeresis, from ë
    {0xC6, 'a'},  // 4 tilde, from ã
    {0x86, 'a'},  // 5 ring, from å
};

struct ComposedCapital {
  uint8_t code;
  uint8_t capital;
  uint8_t accent;
};

constexpr ComposedCapital COMPOSED_CAPITALS[] = {
    {0xB5, 'A', 0},  // Á
    {0xB7, 'A', 1},  // À
    {0xB6, 'A', 2},  // Â
    {0x8E, 'A', 3},  // Ä
    {0xC7, 'A', 4},  // Ã
    {0x8F, 'A', 5},  // Å
    {0x90, 'E', 0},  // É
    {0xD4, 'E', 1},  // È
    {0xD2, 'E', 2},  // Ê
    {0xD3, 'E', 3},  // Ë
    {0xD6, 'I', 0},  // Í
    {0xDE, 'I', 1},  // Ì
    {0xD7, 'I', 2},  // Î
    {0xD8, 'I', 3},  // Ï
    {0xA5, 'N', 4},  // Ñ
    {0xE0, 'O', 0},  // Ó
    {0xE3, 'O', 1},  // Ò
    {0xE2, 'O', 2},  // Ô
    {0x99, 'O', 3},  // Ö
    {0xE5, 'O', 4},  // Õ
    {0xE9, 'U', 0},  // Ú
    {0xEB, 'U', 1},  // Ù
    {0xEA, 'U', 2},  // Û
    {0x9A, 'U', 3},  // Ü
    {0xED, 'Y', 0},  // Ý
};
static_assert(sizeof COMPOSED_CAPITALS / sizeof COMPOSED_CAPITALS[0] == 25);

constexpr int FIRST_COMPOSED_CODE = 128;
static_assert(ACCENT_CACHE_SLOTS == sizeof accent_cache.slots / sizeof accent_cache.slots[0]);

bool has_ink(const GlyphSet* set, int code) { return glyph_extents(set, code).first_row >= 0; }

// Half of d rounded half away from zero.
int half_away_from_zero(int d) { return d >= 0 ? (d + 1) >> 1 : -((1 - d) >> 1); }

void slot_build(AccentSlot& slot) {
  const GlyphSet* set = slot.glyph_set;
  const int h = glyph_kind_rows(set->kind);
  int gap[ACCENT_COUNT] = {};
  int plain_centre[ACCENT_COUNT] = {};

  for (int k = 0; k < ACCENT_COUNT; ++k) {
    const int lower = ACCENT_SOURCES[k].lowercase;
    const int plain = ACCENT_SOURCES[k].plain;
    if (!has_ink(set, lower) || !has_ink(set, plain)) continue;
    int top = glyph_extents(set, lower).first_row;
    const GlyphExtents p = glyph_extents(set, plain);
    plain_centre[k] = p.centre_sum;

    int i = top;  // the end of the lowercase letter's first run of inked rows
    while (i < h && glyph_row(set, lower, i) != 0) ++i;
    int g = 0;
    while (i + g < h && glyph_row(set, lower, i + g) == 0) ++g;
    if (i + g >= h || i > p.first_row) {  // no separate accent: take what is above the letter
      g = 1;
      i = p.first_row;
    }
    if (i <= top) continue;
    if (i - top > ACCENT_MAX_ROWS) top = i - ACCENT_MAX_ROWS;
    if (g < 1) g = 1;
    for (int r = top; r < i; ++r) slot.accent_rows[k][r - top] = glyph_row(set, lower, r);
    slot.accent_height[k] = uint8_t(i - top);
    gap[k] = g;
  }

  for (const ComposedCapital& c : COMPOSED_CAPITALS) {
    if (slot.accent_height[c.accent] == 0 || !has_ink(set, c.capital)) continue;
    const GlyphExtents cap = glyph_extents(set, c.capital);
    slot.base[c.code] = c.capital;
    slot.accent_index[c.code] = c.accent;
    slot.top[c.code] = int8_t(cap.first_row - gap[c.accent] - slot.accent_height[c.accent]);
    slot.shift[c.code] = int8_t(half_away_from_zero(cap.centre_sum - plain_centre[c.accent]));
  }
}
}  // namespace

const AccentSlot* accent_cache_get(const FontSource* source) {
  if (!source || source->kind != FONT_SOURCE_GLYPH_SET || !source->glyph_set ||
      !source->glyph_set->store) {
    return nullptr;
  }
  for (const AccentSlot& slot : accent_cache.slots) {
    if (slot.glyph_set == source->glyph_set && slot.encoding == source->encoding) return &slot;
  }
  AccentSlot& slot = accent_cache.slots[accent_cache.next_slot];
  accent_cache.next_slot = (accent_cache.next_slot + 1) % ACCENT_CACHE_SLOTS;
  std::memset(&slot, 0, sizeof slot);
  slot.glyph_set = source->glyph_set;
  slot.encoding = source->encoding;
  slot_build(slot);
  return &slot;
}

AccentLookup accent_lookup(const FontSource* source, int code) {
  if (code < FIRST_COMPOSED_CODE || code > 255) return {false, 0, 0};
  const AccentSlot* slot = accent_cache_get(source);
  if (!slot || slot->base[code] == 0) return {false, 0, 0};
  return {true, slot->base[code], slot->top[code]};
}

bool accent_pixel(const FontSource* source, int code, int x, int y) {
  if (!accent_lookup(source, code).composed) return false;
  const AccentSlot* slot = accent_cache_get(source);
  const int k = slot->accent_index[code];
  const int r = y - slot->top[code];
  const int q = x - slot->shift[code];
  if (r < 0 || r >= slot->accent_height[k] || q < 0 || q >= 16) return false;
  return (slot->accent_rows[k][r] >> (15 - q)) & 1;
}

void accent_invalidate(const GlyphSet* set) {
  for (AccentSlot& slot : accent_cache.slots) {
    if (slot.glyph_set == set) slot.glyph_set = nullptr;
  }
}

void accent_reset() { std::memset(&accent_cache, 0, sizeof accent_cache); }
