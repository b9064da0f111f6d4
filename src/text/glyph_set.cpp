// Glyph sets: creation, definition, row and extent queries, and the build of the three sets
// from their constant bitmaps.
#include "text/glyph_set.h"

#include <cstring>
#include <initializer_list>

#include "core/alloc.h"
#include "text/accent.h"
#include "text/font_data.h"

// Keeps glyph bitmaps in one flat store per set, reached through code_map, with slots handed out
// in order of first definition. A set must pass through glyph_set_init before anything is defined
// in it; glyph_set_build does both. Reads go through glyph_row, which returns either width
// left-aligned in 16 bits, so glyph_extents needs no case for the kind. Defining or releasing
// glyphs also drops the accents cached from that set.
GlyphSet* font_8x8 = nullptr;
GlyphSet* font_8x16 = nullptr;
GlyphSet* font_16x16 = nullptr;

namespace {
constexpr int BYTES_PER_GLYPH[3] = {
    8,   // kind 0: 8 rows of one byte
    16,  // kind 1: 16 rows of one byte
    32,  // kind 2: 16 rows of two bytes
};

bool valid_kind(int kind) { return kind >= GLYPHS_8X8 && kind <= GLYPHS_16X16; }

// The slot of `code` for a definition: its own, or a new one while the set has room.
uint8_t* slot_for_definition(GlyphSet* set, int code) {
  if (!set->store || code < 0 || code >= GLYPH_CAPACITY) return nullptr;
  int32_t slot = set->code_map[code];
  // A code defined again overwrites its own slot, so redefinition works in a full set and leaves
  // glyph_count alone.
  if (slot < 0) {
    if (set->glyph_count >= set->capacity) return nullptr;
    slot = set->glyph_count++;
    set->code_map[code] = slot;
  }
  // Slot 65 of an 8x16 set starts at byte 65 * 16 = 1040.
  return set->store + slot * set->bytes_per_glyph;
}
}  // namespace

int glyph_kind_rows(int kind) { return kind == GLYPHS_8X8 ? 8 : 16; }
int glyph_kind_columns(int kind) { return kind == GLYPHS_16X16 ? 16 : 8; }

int glyph_set_init(GlyphSet* set, int kind) {
  set->kind = uint8_t(kind);
  set->glyph_count = 0;
  set->capacity = GLYPH_CAPACITY;
  set->bytes_per_glyph = BYTES_PER_GLYPH[valid_kind(kind) ? kind : 0];
  for (int32_t& slot : set->code_map) slot = -1;
  set->store = static_cast<uint8_t*>(mem_calloc(size_t(set->capacity * set->bytes_per_glyph)));
  return set->store ? 0 : 1;
}

void glyph_set_release(GlyphSet* set) {
  // The accent cache recognises a set by its address, so an entry left behind could match a later
  // set allocated at the same place.
  accent_invalidate(set);
  mem_free(set->store);
  set->store = nullptr;
  set->glyph_count = 0;
  for (int32_t& slot : set->code_map) slot = -1;
}

void glyph_define(GlyphSet* set, int code, const uint8_t* rows) {
  accent_invalidate(set);
  if (set->kind == GLYPHS_16X16) return;
  uint8_t* slot = slot_for_definition(set, code);
  if (slot) std::memcpy(slot, rows, size_t(set->bytes_per_glyph));
}

void glyph_define(GlyphSet* set, int code, const uint16_t* rows) {
  accent_invalidate(set);
  if (set->kind != GLYPHS_16X16) return;
  uint8_t* slot = slot_for_definition(set, code);
  if (!slot) return;
  for (int r = 0; r < 16; ++r) {
    // High byte first whatever the machine's byte order, as glyph_row reassembles it: 0x8001 is
    // stored as 0x80, 0x01.
    slot[2 * r] = uint8_t(rows[r] >> 8);
    slot[2 * r + 1] = uint8_t(rows[r] & 0xFF);
  }
}

uint16_t glyph_row(const GlyphSet* set, int code, int r) {
  if (!set || !set->store || code < 0 || code >= GLYPH_CAPACITY) return 0;
  if (r < 0 || r >= glyph_kind_rows(set->kind)) return 0;
  int32_t slot = set->code_map[code];
  if (slot < 0) return 0;
  const uint8_t* glyph = set->store + slot * set->bytes_per_glyph;
  if (set->kind == GLYPHS_16X16) return uint16_t(glyph[2 * r] << 8 | glyph[2 * r + 1]);
  // The byte goes into the high half so that bit 15 is column 0 here too; columns 8 to 15 read as
  // blank.
  return uint16_t(glyph[r] << 8);
}

GlyphExtents glyph_extents(const GlyphSet* set, int code) {
  GlyphExtents e{-1, 0};
  int rows = set ? glyph_kind_rows(set->kind) : 0;
  // Both start outside columns 0..15, so the first inked row replaces them.
  int left = 16;
  int right = -1;
  for (int r = 0; r < rows; ++r) {
    uint16_t row = glyph_row(set, code, r);
    if (row == 0) continue;
    if (e.first_row < 0) e.first_row = r;
    // Blank rows were skipped above, so both scans meet a set bit and end.
    int first = 0;
    while (!(row & (0x8000 >> first))) ++first;
    int last = 15;
    while (!(row & (0x8000 >> last))) --last;
    if (first < left) left = first;
    if (last > right) right = last;
  }
  // The sum is kept undivided to preserve half columns: ink in columns 2 to 5 gives 7, a centre of
  // 3.5. Without the test a blank glyph would report 16 - 1 = 15.
  if (e.first_row >= 0) e.centre_sum = left + right;
  return e;
}

GlyphSet* glyph_set_build(int kind) {
  if (!valid_kind(kind)) return nullptr;
  auto* set = static_cast<GlyphSet*>(mem_alloc(sizeof(GlyphSet)));
  if (!set) return nullptr;
  // On failure the set has no store, so the record is the only thing to free.
  if (glyph_set_init(set, kind) != 0) {
    mem_free(set);
    return nullptr;
  }
  for (int code = 0; code < GLYPH_CAPACITY; ++code) {
    if (kind == GLYPHS_8X8) glyph_define(set, code, font_8x8_rows[code]);
    if (kind == GLYPHS_8X16) glyph_define(set, code, font_8x16_rows[code]);
    if (kind == GLYPHS_16X16) glyph_define(set, code, font_16x16_rows[code]);
  }
  return set;
}

void glyph_set_destroy(GlyphSet* set) {
  if (!set) return;
  // Release comes first because it still reads the record to find the store.
  glyph_set_release(set);
  mem_free(set);
}

void glyph_set_reset() {
  // Sets that were not built are null, which glyph_set_destroy accepts; clearing the pointer
  // afterwards lets this run twice without a double free.
  for (GlyphSet** set : {&font_8x8, &font_8x16, &font_16x16}) {
    glyph_set_destroy(*set);
    *set = nullptr;
  }
}
