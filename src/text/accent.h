// Accented capitals: 25 accented capitals of codes 128..255 are drawn as their full-height
// capital with the accent cut out of the matching accented lowercase letter of the same set.
// Owns the AccentCache; text measuring and drawing ask it, glyph_define invalidates it.
#pragma once
#include <cstdint>

#include "text/glyph_set.h"

constexpr int ACCENT_COUNT = 6;
constexpr int ACCENT_MAX_ROWS = 8;
constexpr int ACCENT_CACHE_SLOTS = 6;

// What one glyph set's accents and composed capitals are.
struct AccentSlot {
  const GlyphSet* glyph_set;  // null: the slot is free
  int32_t encoding;
  uint16_t accent_rows[ACCENT_COUNT][ACCENT_MAX_ROWS];  // bit 15 = column 0
  uint8_t accent_height[ACCENT_COUNT];                  // 0: the accent is not available
  uint8_t base[256];  // capital drawn for the code; 0: the code is not composed
  uint8_t accent_index[256];
  int8_t top[256];    // cell row of the accent's first row, negative above the cell
  int8_t shift[256];  // columns the accent moves right
};

struct AccentCache {
  AccentSlot slots[ACCENT_CACHE_SLOTS];
  int next_slot;  // 0..5, round robin
};

extern AccentCache accent_cache;

// The slot for the source, built on first use; null for a source without a usable glyph set.
const AccentSlot* accent_cache_get(const FontSource* source);

struct AccentLookup {
  bool composed;
  int base;  // the capital drawn
  int top;   // cell row of the accent's first row
};
AccentLookup accent_lookup(const FontSource* source, int code);

// Whether the accent of the composed `code` has ink at cell column x, cell row y.
bool accent_pixel(const FontSource* source, int code, int x, int y);

// Frees the slots built from the set.
void accent_invalidate(const GlyphSet* set);

void accent_reset();  // tests: every slot free, round robin from slot 0
