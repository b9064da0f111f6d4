// ZMBV frames of the recording: conversion to 32-bit pixels, key frames that start a new zlib
// stream, and delta frames that send the XOR of every changed 16x16 block.
#include "record/zmbv.h"

#include <bit>
#include <cstring>
#include <utility>

#include "record/deflate.h"

namespace {
// Palette frames become 32-bit pixels through a 256-entry colour table, then go through the
// deflate writer either whole, as key frames, or as a block table followed by XOR rows. Each frame
// is bracketed by deflate_clear and deflate_end_frame, and a delta continues the zlib stream begun
// by the last key frame, so frames must be emitted in order. The encoder keeps two pictures and
// swaps them after each newly converted frame, so the next delta compares with what was just sent.
static_assert(std::endian::native == std::endian::little,
              "pixels are stored as the little-endian words 0x00RRGGBB");

// dst = a XOR b over one 64-byte block row.
void xor_row(uint8_t* dst, const uint8_t* a, const uint8_t* b) {
  // Eight bytes at a time through memcpy, which puts no alignment demand on the three pointers.
  for (uint32_t i = 0; i < ZMBV_BLOCK_ROW_BYTES; i += 8) {
    uint64_t x;
    uint64_t y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    x ^= y;
    std::memcpy(dst + i, &x, 8);
  }
}

uint32_t block_height(uint32_t block_row) {
  uint32_t top = block_row * ZMBV_BLOCK_SIZE;
  return SCREEN_HEIGHT - top < ZMBV_BLOCK_SIZE ? SCREEN_HEIGHT - top : ZMBV_BLOCK_SIZE;
}

// Offset of the first byte of a block in a 32-bit frame.
uint32_t block_offset(uint32_t block_row, uint32_t block_column) {
  return block_row * ZMBV_BLOCK_SIZE * RGB32_ROW_BYTES + block_column * ZMBV_BLOCK_ROW_BYTES;
}

bool block_changed(const uint8_t* current, const uint8_t* previous, uint32_t at, uint32_t rows) {
  for (uint32_t r = 0; r < rows; ++r, at += RGB32_ROW_BYTES) {
    if (std::memcmp(current + at, previous + at, ZMBV_BLOCK_ROW_BYTES) != 0) return true;
  }
  return false;
}

// Only key frames carry the zlib header, written after the ZMBV header and ahead of the first
// deflate block. Each row is passed with the one above it as reference; the first has none.
void compress_key_frame(const uint8_t* current) {
  for (uint8_t b : ZMBV_KEY_HEADER) deflate_put_byte(b);
  for (uint8_t b : ZLIB_HEADER) deflate_put_byte(b);
  deflate_begin_block();
  const uint8_t* above = nullptr;
  for (uint32_t y = 0; y < SCREEN_HEIGHT; ++y) {
    const uint8_t* row = current + y * RGB32_ROW_BYTES;
    deflate_compress(row, above, RGB32_ROW_BYTES);
    above = row;
  }
}

// A delta frame in which no block changed: the table alone, all zero.
void compress_unchanged_frame() {
  deflate_put_byte(ZMBV_DELTA_FLAGS);
  deflate_begin_block();
  constexpr uint8_t TABLE[ZMBV_BLOCK_TABLE_BYTES] = {};
  deflate_compress(TABLE, nullptr, ZMBV_BLOCK_TABLE_BYTES);
}

// The XOR of every block that the table marks, row by row, each row against the one above.
void compress_changed_blocks(const uint8_t* current, const uint8_t* previous, const uint8_t* table,
                             uint8_t* row_a, uint8_t* row_b) {
  for (uint32_t by = 0; by < ZMBV_BLOCK_ROWS; ++by) {
    for (uint32_t bx = 0; bx < ZMBV_BLOCK_COLUMNS; ++bx) {
      if (!table[2 * (by * ZMBV_BLOCK_COLUMNS + bx)]) continue;
      uint32_t at = block_offset(by, bx);
      const uint8_t* reference = nullptr;
      uint8_t* row = row_a;
      for (uint32_t r = 0; r < block_height(by); ++r, at += RGB32_ROW_BYTES) {
        xor_row(row, current + at, previous + at);
        deflate_compress(row, reference, ZMBV_BLOCK_ROW_BYTES);
        reference = row;
        row = row == row_a ? row_b : row_a;
      }
    }
  }
}

void compress_delta_frame(const uint8_t* current, const uint8_t* previous, uint8_t* row_a,
                          uint8_t* row_b) {
  deflate_put_byte(ZMBV_DELTA_FLAGS);
  deflate_begin_block();

  // Two bytes per block: vector x (bit 0 set: XOR data follows), vector y, both otherwise 0.
  uint8_t table[ZMBV_BLOCK_TABLE_BYTES] = {};
  for (uint32_t by = 0; by < ZMBV_BLOCK_ROWS; ++by) {
    for (uint32_t bx = 0; bx < ZMBV_BLOCK_COLUMNS; ++bx) {
      if (block_changed(current, previous, block_offset(by, bx), block_height(by))) {
        table[2 * (by * ZMBV_BLOCK_COLUMNS + bx)] = 1;
      }
    }
  }
  deflate_compress(table, nullptr, ZMBV_BLOCK_TABLE_BYTES);
  compress_changed_blocks(current, previous, table, row_a, row_b);
}
}  // namespace

namespace {
// The 32-bit pixel of every palette index.
void colour_table(const Palette* palette, uint32_t fade, uint32_t* table) {
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t red = (dac_to_8bit(palette[3 * i]) * fade) >> 8;
    uint32_t green = (dac_to_8bit(palette[3 * i + 1]) * fade) >> 8;
    uint32_t blue = (dac_to_8bit(palette[3 * i + 2]) * fade) >> 8;
    table[i] = blue | green << 8 | red << 16;
  }
}

inline bool same_16(const uint8_t* a, const uint8_t* b) {
  uint64_t a0, a1, b0, b1;
  std::memcpy(&a0, a, 8);
  std::memcpy(&a1, a + 8, 8);
  std::memcpy(&b0, b, 8);
  std::memcpy(&b1, b + 8, 8);
  return ((a0 ^ b0) | (a1 ^ b1)) == 0;
}

// Whether any index of a block differs between two palette frames.
bool block_indices_changed(const uint8_t* pixels, const uint8_t* before, uint32_t block_row,
                           uint32_t block_column) {
  uint32_t at = block_row * ZMBV_BLOCK_SIZE * SCREEN_WIDTH + block_column * ZMBV_BLOCK_SIZE;
  for (uint32_t r = 0; r < block_height(block_row); ++r, at += SCREEN_WIDTH) {
    if (!same_16(pixels + at, before + at)) return true;
  }
  return false;
}

// Converts one block of a palette frame into the same block of a 32-bit frame.
void convert_block(const uint8_t* pixels, const uint32_t* table, uint32_t block_row,
                   uint32_t block_column, uint8_t* rgb32) {
  uint32_t from = block_row * ZMBV_BLOCK_SIZE * SCREEN_WIDTH + block_column * ZMBV_BLOCK_SIZE;
  uint32_t to = block_offset(block_row, block_column);
  for (uint32_t r = 0; r < block_height(block_row); ++r) {
    uint32_t words[ZMBV_BLOCK_SIZE];
    for (uint32_t k = 0; k < ZMBV_BLOCK_SIZE; ++k) words[k] = table[pixels[from + k]];
    std::memcpy(rgb32 + to, words, ZMBV_BLOCK_ROW_BYTES);
    from += SCREEN_WIDTH;
    to += RGB32_ROW_BYTES;
  }
}

template <uint32_t STRIDE, uint32_t BYTES>
void copy_block(const uint8_t* from, uint8_t* to, uint32_t at, uint32_t rows) {
  for (uint32_t r = 0; r < rows; ++r, at += STRIDE) std::memcpy(to + at, from + at, BYTES);
}

// A delta frame of a picture with the previous one's palette and fade: only the blocks whose
// indices changed are converted (into `current`) and compared; a block with the same indices
// has the same 32-bit pixels. `previous` and the kept palette frame then become this picture.
void encode_same_colours(ZmbvEncoder& e, const FrameBuffer* pixels) {
  uint32_t table[256];
  colour_table(e.previous_palette, e.previous_fade, table);
  bool converted[ZMBV_BLOCK_ROWS][ZMBV_BLOCK_COLUMNS];
  uint8_t block_table[ZMBV_BLOCK_TABLE_BYTES] = {};
  for (uint32_t by = 0; by < ZMBV_BLOCK_ROWS; ++by) {
    for (uint32_t bx = 0; bx < ZMBV_BLOCK_COLUMNS; ++bx) {
      converted[by][bx] = block_indices_changed(pixels, e.previous_pixels, by, bx);
      if (!converted[by][bx]) continue;
      convert_block(pixels, table, by, bx, e.current);
      if (block_changed(e.current, e.previous, block_offset(by, bx), block_height(by))) {
        block_table[2 * (by * ZMBV_BLOCK_COLUMNS + bx)] = 1;
      }
    }
  }
  deflate_put_byte(ZMBV_DELTA_FLAGS);
  deflate_begin_block();
  deflate_compress(block_table, nullptr, ZMBV_BLOCK_TABLE_BYTES);
  compress_changed_blocks(e.current, e.previous, block_table, e.row_a, e.row_b);
  for (uint32_t by = 0; by < ZMBV_BLOCK_ROWS; ++by) {
    for (uint32_t bx = 0; bx < ZMBV_BLOCK_COLUMNS; ++bx) {
      if (!converted[by][bx]) continue;
      copy_block<RGB32_ROW_BYTES, ZMBV_BLOCK_ROW_BYTES>(e.current, e.previous, block_offset(by, bx),
                                                        block_height(by));
      copy_block<SCREEN_WIDTH, ZMBV_BLOCK_SIZE>(
          pixels, e.previous_pixels, by * ZMBV_BLOCK_SIZE * SCREEN_WIDTH + bx * ZMBV_BLOCK_SIZE,
          block_height(by));
    }
  }
}

// Keeps the palette frame, palette and fade that `previous` now shows, when there is room.
void remember_colours(ZmbvEncoder& e, const FrameBuffer* pixels, const Palette* palette,
                      uint32_t fade) {
  if (!e.previous_pixels) return;
  std::memcpy(e.previous_pixels, pixels, FRAME_BYTES);
  std::memcpy(e.previous_palette, palette, PALETTE_BYTES);
  e.previous_fade = fade;
  e.has_pixels = 1;
}
}  // namespace

void frame_to_rgb32(const FrameBuffer* capture, const Palette* palette, uint32_t fade,
                    uint8_t* rgb32) {
  uint32_t table[256];
  colour_table(palette, fade, table);
  // Eight pixels per step: one load of their indices, two 16-byte stores.
  static_assert(FRAME_BYTES % 8 == 0);
  for (int p = 0; p < FRAME_BYTES; p += 8) {
    uint64_t indices;
    std::memcpy(&indices, capture + p, 8);
    uint32_t words[8];
    for (int k = 0; k < 8; ++k) words[k] = table[(indices >> (8 * k)) & 255];
    std::memcpy(rgb32 + 4 * p, words, 32);
  }
}

// A key frame reads neither `previous` nor the scratch rows.
void zmbv_compress_frame(const uint8_t* current, const uint8_t* previous, bool key, uint8_t* row_a,
                         uint8_t* row_b) {
  deflate_clear();
  if (key) {
    compress_key_frame(current);
  } else {
    compress_delta_frame(current, previous, row_a, row_b);
  }
  deflate_end_frame();
}

void zmbv_encoder_prime(ZmbvEncoder& e, const FrameBuffer* pixels, const Palette* palette,
                        uint32_t fade) {
  frame_to_rgb32(pixels, palette, fade, e.previous);
  e.has_previous = 1;
  remember_colours(e, pixels, palette, fade);
}

void zmbv_encode_frame(ZmbvEncoder& e, const FrameBuffer* pixels, const Palette* palette,
                       uint32_t fade, bool repeat, bool key) {
  bool same = repeat && e.has_previous;
  if (!same && !key && e.has_previous && e.has_pixels && fade == e.previous_fade &&
      std::memcmp(palette, e.previous_palette, PALETTE_BYTES) == 0) {
    deflate_clear();
    encode_same_colours(e, pixels);
    deflate_end_frame();
    return;
  }
  if (!same) frame_to_rgb32(pixels, palette, fade, e.current);
  deflate_clear();
  if (key) {
    compress_key_frame(same ? e.previous : e.current);
  } else if (same) {
    compress_unchanged_frame();
  } else {
    compress_delta_frame(e.current, e.previous, e.row_a, e.row_b);
  }
  deflate_end_frame();
  if (!same) {
    std::swap(e.current, e.previous);
    remember_colours(e, pixels, palette, fade);
  }
  e.has_previous = 1;
}
