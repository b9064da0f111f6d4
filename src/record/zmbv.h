// The ZMBV frame encoder of the recording: palette frames to 32-bit pixels with the fade
// factor, key frames and XOR delta frames over 16x16 blocks (no motion search), compressed
// through the calling thread's deflate writer into whatever sink it was given. It knows nothing
// of the AVI file: the recording's encoding pipeline runs one ZmbvEncoder per encoding thread
// and the AVI writer wraps each frame's bytes in a video chunk.
#pragma once
#include <cstdint>

#include "video/frame_buffer.h"
#include "video/palette.h"

constexpr uint32_t RGB32_ROW_BYTES = SCREEN_WIDTH * 4;                   // 1280
constexpr uint32_t RGB32_FRAME_BYTES = RGB32_ROW_BYTES * SCREEN_HEIGHT;  // 256000
constexpr uint32_t ZMBV_BLOCK_SIZE = 16;                                 // pixels, both ways
constexpr uint32_t ZMBV_BLOCK_ROW_BYTES = ZMBV_BLOCK_SIZE * 4;           // 64
constexpr uint32_t ZMBV_BLOCK_COLUMNS = (SCREEN_WIDTH + ZMBV_BLOCK_SIZE - 1) / ZMBV_BLOCK_SIZE;
constexpr uint32_t ZMBV_BLOCK_ROWS = (SCREEN_HEIGHT + ZMBV_BLOCK_SIZE - 1) / ZMBV_BLOCK_SIZE;
constexpr uint32_t ZMBV_BLOCK_TABLE_BYTES = ZMBV_BLOCK_COLUMNS * ZMBV_BLOCK_ROWS * 2;  // 520
constexpr uint32_t ZMBV_KEY_INTERVAL = 300;  // frames from one key frame to the next
constexpr uint32_t FADE_FULL = 256;          // fade factor of the unfaded picture

static_assert(SCREEN_WIDTH % ZMBV_BLOCK_SIZE == 0, "blocks are all 16 pixels wide");
static_assert(ZMBV_BLOCK_TABLE_BYTES == 520 && ZMBV_BLOCK_TABLE_BYTES % 4 == 0,
              "the block table needs no padding");

// Key frame header: flags, version 0.1, deflate, 32 bits per pixel, 16x16 blocks.
constexpr uint8_t ZMBV_KEY_HEADER[7] = {1, 0, 1, 1, 8, ZMBV_BLOCK_SIZE, ZMBV_BLOCK_SIZE};
constexpr uint8_t ZMBV_DELTA_FLAGS = 0;
// zlib stream header: deflate, 32 KB window, lowest level, check bits valid.
constexpr uint8_t ZLIB_HEADER[2] = {0x78, 0x01};

// The most bytes one frame can take: no symbol costs more than 9 bits per byte it covers (a
// literal at most 9, a match of 3 or more at most 27), plus the frame and zlib headers, the
// block header, the end of block, the alignment and the sync marker.
constexpr uint32_t ZMBV_FRAME_BYTES_MAX =
    7 + 2 + (3 + 9 * (ZMBV_BLOCK_TABLE_BYTES + RGB32_FRAME_BYTES) + 7 + 3 + 7) / 8 + 1 + 4;

// Converts a palette frame into a 32-bit frame (blue, green, red, 0 per pixel), every
// component scaled by fade / 256 (0 = black, 256 = unchanged).
void frame_to_rgb32(const FrameBuffer* capture, const Palette* palette, uint32_t fade,
                    uint8_t* rgb32);

// Emits one frame's bytes through the deflate writer, from an empty buffer to the sync marker
// and the final flush: a key frame of `current`, or a delta frame of `current` against
// `previous`. `row_a` and `row_b` are scratch rows of RGB32_ROW_BYTES.
void zmbv_compress_frame(const uint8_t* current, const uint8_t* previous, bool key, uint8_t* row_a,
                         uint8_t* row_b);

// One encoding thread's frames: the 32-bit picture being encoded and the one before it (what a
// decoder shows), and two scratch rows. `has_previous` is 0 until `previous` holds a picture.
// `previous_pixels` (FRAME_BYTES, optional) keeps the palette frame that `previous` was made
// from, with its palette and fade, while `has_pixels` is 1: a frame with the same palette and
// fade is then converted and compared only in the blocks whose indices changed.
struct ZmbvEncoder {
  uint8_t* current;
  uint8_t* previous;
  uint8_t* row_a;
  uint8_t* row_b;
  int has_previous;
  uint8_t* previous_pixels;
  int has_pixels;
  uint32_t previous_fade;
  uint8_t previous_palette[PALETTE_BYTES];
};

// Makes `previous` the conversion of a picture: the frame before the first one to encode, so
// that a run of frames can be encoded anywhere after it.
void zmbv_encoder_prime(ZmbvEncoder& e, const FrameBuffer* pixels, const Palette* palette,
                        uint32_t fade);
// Converts and emits one frame through the calling thread's deflate writer, then makes it the
// previous frame. `repeat` says that picture, palette and fade are those of the previous frame:
// neither the conversion nor the block comparison is needed (`pixels` is then not read). The
// bytes are those of frame_to_rgb32 and zmbv_compress_frame in every case.
void zmbv_encode_frame(ZmbvEncoder& e, const FrameBuffer* pixels, const Palette* palette,
                       uint32_t fade, bool repeat, bool key);
