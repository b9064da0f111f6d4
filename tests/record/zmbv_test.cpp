// ZMBV encoder: conversion with the fade factor, and key and delta frames decoded by an
// independent zlib-based decoder back to exactly the frame that was encoded.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "record/deflate.h"
#include "record/zmbv.h"
#include "support/record_support.h"

namespace {
// Pictures go from palette indices to RGB32, through the encoder, into an inflating decoder, and
// must come back byte for byte. Compressed output reaches the tests through this shared buffer,
// because the deflate sink is a plain function with no object to write to. Encoder and decoder
// each remember the last picture, so a sequence must start with a key frame and pass both in the
// same order.
std::vector<uint8_t> frame_bytes;

// Appends rather than assigns, so a frame delivered in several pieces is still gathered whole.
void collect(const uint8_t* bytes, size_t count) {
  frame_bytes.insert(frame_bytes.end(), bytes, bytes + count);
}

struct Encoder {
  std::vector<uint8_t> previous = std::vector<uint8_t>(RGB32_FRAME_BYTES);
  std::vector<uint8_t> row_a = std::vector<uint8_t>(RGB32_ROW_BYTES);
  std::vector<uint8_t> row_b = std::vector<uint8_t>(RGB32_ROW_BYTES);

  // Encodes `current` and returns the frame's bytes; `current` becomes the previous frame.
  std::vector<uint8_t> encode(const std::vector<uint8_t>& current, bool key) {
    // The buffer must be emptied and the sink installed before compressing, or the result would
    // still begin with the preceding frame's bytes.
    frame_bytes.clear();
    deflate_reset(collect);
    zmbv_compress_frame(current.data(), previous.data(), key, row_a.data(), row_b.data());
    // Updated only after compression, since a delta frame is measured against the old picture.
    previous = current;
    return frame_bytes;
  }
};

std::vector<uint8_t> convert(const std::vector<uint8_t>& pixels,
                             const std::vector<uint8_t>& palette, uint32_t fade = FADE_FULL) {
  std::vector<uint8_t> rgb(RGB32_FRAME_BYTES);
  frame_to_rgb32(pixels.data(), palette.data(), fade, rgb.data());
  return rgb;
}

std::vector<uint8_t> random_palette(uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> p(PALETTE_BYTES);
  // DAC components have six bits, so values stay within 0..63.
  for (auto& c : p) c = uint8_t(rng() % 64);
  return p;
}

TEST(Zmbv, ConversionExpandsSixBitsAndFades) {
  EXPECT_EQ(dac_to_8bit(0), 0);
  // Shifting left by two alone would give 128 here and 252 for 63, so full white would never reach
  // 255.
  EXPECT_EQ(dac_to_8bit(32), 130);
  EXPECT_EQ(dac_to_8bit(63), 255);

  std::vector<uint8_t> palette = random_palette(3);
  palette[3 * 9] = 63;  // entry 9: red 63, green 32, blue 0
  palette[3 * 9 + 1] = 32;
  palette[3 * 9 + 2] = 0;
  std::vector<uint8_t> pixels(FRAME_BYTES);
  // 7 is odd, so the indices run through all 256 palette entries before repeating.
  for (int i = 0; i < FRAME_BYTES; ++i) pixels[i] = uint8_t(i * 7);
  pixels[1234] = 9;

  EXPECT_EQ(convert(pixels, palette, 0), std::vector<uint8_t>(RGB32_FRAME_BYTES, 0));
  std::vector<uint8_t> full = convert(pixels, palette);
  EXPECT_EQ(std::vector<uint8_t>(full.begin() + 4 * 1234, full.begin() + 4 * 1235),
            (std::vector<uint8_t>{0, 130, 255, 0}));
  // Half fade truncates: 130 * 128 / 256 = 65, and 255 * 128 / 256 = 127.5 becomes 127.
  std::vector<uint8_t> half = convert(pixels, palette, 128);
  EXPECT_EQ(std::vector<uint8_t>(half.begin() + 4 * 1234, half.begin() + 4 * 1235),
            (std::vector<uint8_t>{0, 65, 127, 0}));
  // Every pixel is its palette entry, blue first.
  for (int p : {0, 1, 319, 320, 63999}) {
    const uint8_t* e = &palette[3 * pixels[p]];
    EXPECT_EQ(full[4 * p], dac_to_8bit(e[2]));
    EXPECT_EQ(full[4 * p + 1], dac_to_8bit(e[1]));
    EXPECT_EQ(full[4 * p + 2], dac_to_8bit(e[0]));
    EXPECT_EQ(full[4 * p + 3], 0);
  }
}

TEST(Zmbv, FramesDecodeToExactlyWhatWasEncoded) {
  std::mt19937 rng(11);
  std::vector<uint8_t> palette = random_palette(5);
  std::vector<uint8_t> pixels(FRAME_BYTES);
  for (auto& p : pixels) p = uint8_t(rng() % 4);  // a noisy start
  Encoder encoder;
  RecordZmbvDecoder decoder;
  for (int frame = 0; frame < 24; ++frame) {
    // Varied changes: rectangles of colour, scattered pixels, nothing, a palette change.
    switch (frame % 4) {
      case 1: {
        int x = int(rng() % 300), y = int(rng() % 180), w = 1 + int(rng() % 100),
            h = 1 + int(rng() % 60);
        // The rectangle may start at row 179 and be 60 high, or at column 299 and be 100 wide, so
        // both ends are cut to the picture.
        for (int yy = y; yy < std::min(200, y + h); ++yy)
          for (int xx = x; xx < std::min(320, x + w); ++xx) pixels[yy * 320 + xx] = uint8_t(rng());
        break;
      }
      case 2:
        for (int k = 0; k < 40; ++k) pixels[rng() % FRAME_BYTES] = uint8_t(rng());
        break;
      case 3:
        if (frame % 8 == 7) palette = random_palette(uint32_t(frame));
        break;
      default: break;
    }
    // The fade drops by 3 per frame, from 256 to 187, so colours can change even when pixels and
    // palette do not.
    std::vector<uint8_t> current = convert(pixels, palette, 256 - uint32_t(frame) * 3);
    // Frames 0 and 12 are keys; the eleven deltas after each build on one another, so a decoding
    // error would carry forward.
    bool key = frame % 12 == 0;
    std::vector<uint8_t> bytes = encoder.encode(current, key);
    ASSERT_TRUE(decoder.decode(bytes.data(), bytes.size()))
        << "frame " << frame << ": " << decoder.error;
    EXPECT_EQ(decoder.last_was_key(), key);
    ASSERT_EQ(decoder.picture(), current) << "frame " << frame;
    if (key) {
      // A key frame has one flag byte and six header bytes before the zlib stream, whose own
      // two-byte header therefore starts at offset 7.
      EXPECT_EQ(bytes[7], 0x78);
      EXPECT_EQ(bytes[8], 0x01);
    }
  }
}

TEST(Zmbv, DeltaFrameSendsOnlyChangedBlocks) {
  std::vector<uint8_t> palette = random_palette(8);
  std::vector<uint8_t> pixels(FRAME_BYTES);
  for (int i = 0; i < FRAME_BYTES; ++i) pixels[i] = uint8_t(i % 251);
  Encoder encoder;
  RecordZmbvDecoder decoder;
  auto step = [&](const std::vector<uint8_t>& current, bool key) {
    std::vector<uint8_t> bytes = encoder.encode(current, key);
    EXPECT_TRUE(decoder.decode(bytes.data(), bytes.size())) << decoder.error;
    EXPECT_EQ(decoder.picture(), current);
    return bytes;
  };
  step(convert(pixels, palette), true);

  // An identical frame: a table of 520 zero bytes and no block data.
  std::vector<uint8_t> bytes = step(convert(pixels, palette), false);
  EXPECT_EQ(bytes[0], 0);
  EXPECT_EQ(decoder.inflated(), std::vector<uint8_t>(ZMBV_BLOCK_TABLE_BYTES, 0));

  // One pixel of row 199: one block of the last block row, 8 rows of 64 bytes.
  pixels[199 * 320 + 100] ^= 1;
  step(convert(pixels, palette), false);
  ASSERT_EQ(decoder.inflated().size(), ZMBV_BLOCK_TABLE_BYTES + 8 * 64);
  std::vector<uint8_t> table(ZMBV_BLOCK_TABLE_BYTES, 0);
  table[2 * (12 * 20 + 100 / 16)] = 1;
  EXPECT_EQ(std::vector<uint8_t>(decoder.inflated().begin(), decoder.inflated().begin() + 520),
            table);

  // The same picture with one palette entry changed: the blocks showing that entry change.
  std::vector<uint8_t> faded = palette;
  faded[3 * 250] ^= 1;
  step(convert(pixels, faded), false);
  std::vector<uint8_t> expected(ZMBV_BLOCK_TABLE_BYTES, 0);
  for (int i = 0; i < FRAME_BYTES; ++i) {
    if (pixels[i] == 250) expected[2 * ((i / 320) / 16 * 20 + (i % 320) / 16)] = 1;
  }
  EXPECT_EQ(std::vector<uint8_t>(decoder.inflated().begin(), decoder.inflated().begin() + 520),
            expected);
}

// The encoder of the recording against conversion and compression of whole frames: the same
// bytes over a run of pictures that changes some blocks, changes indices to others of the same
// colour, repeats, changes the palette or the fade, and starts from a key frame or from a prime.
TEST(Zmbv, EncoderGivesTheBytesOfWholeFrameConversion) {
  std::vector<uint8_t> current(RGB32_FRAME_BYTES), previous(RGB32_FRAME_BYTES);
  std::vector<uint8_t> row_a(RGB32_ROW_BYTES), row_b(RGB32_ROW_BYTES), kept(FRAME_BYTES);
  ZmbvEncoder e{
      current.data(), previous.data(), row_a.data(), row_b.data(), 0, kept.data(), 0, 0, {}};

  std::mt19937 rng(11);
  std::vector<uint8_t> palette = random_palette(5);
  // Entries 200..209 have the colours of 100..109: those indices change no 32-bit pixel.
  std::memcpy(&palette[3 * 200], &palette[3 * 100], 30);
  std::vector<uint8_t> pixels(FRAME_BYTES);
  for (auto& p : pixels) p = uint8_t(rng() % 100);
  uint32_t fade = FADE_FULL;

  auto scribble = [&](uint32_t x0, uint32_t y0, uint32_t w, uint32_t h) {
    for (uint32_t y = y0; y < y0 + h; ++y)
      for (uint32_t x = x0; x < x0 + w; ++x) pixels[y * SCREEN_WIDTH + x] = uint8_t(rng());
  };
  auto alias = [&](uint32_t x0, uint32_t y0, uint32_t w, uint32_t h) {
    for (uint32_t y = y0; y < y0 + h; ++y)
      for (uint32_t x = x0; x < x0 + w; ++x) {
        uint8_t& p = pixels[y * SCREEN_WIDTH + x];
        if (p >= 100 && p < 110)
          p = uint8_t(p + 100);
        else if (p >= 200 && p < 210)
          p = uint8_t(p - 100);
      }
  };
  enum Step { KEY, PRIME, SCRIBBLE, UNDO, ALIAS, REPEAT, PALETTE, FADE, EDGES, NOTHING };
  std::vector<uint8_t> before;  // the picture before the last scribble
  const struct {
    Step step;
    const char* name;
  } steps[] = {
      {KEY, "key frame"},
      {SCRIBBLE, "a few blocks"},
      {SCRIBBLE, "the same blocks again"},
      {UNDO, "the blocks back as they were"},
      {ALIAS, "indices of the same colour"},
      {REPEAT, "a repeat"},
      {SCRIBBLE, "after a repeat"},
      {PALETTE, "a palette entry changed"},
      {SCRIBBLE, "after the palette"},
      {FADE, "the fade changed"},
      {EDGES, "the last block row and column"},
      {NOTHING, "no index changed"},
      {KEY, "key frame of the same colours"},
      {SCRIBBLE, "after the key frame"},
      {PRIME, "primed, then a few blocks"},
      {EDGES, "after the prime"},
  };
  Encoder plain;
  for (const auto& s : steps) {
    bool key = s.step == KEY;
    bool repeat = s.step == REPEAT;
    switch (s.step) {
      case PRIME:
        zmbv_encoder_prime(e, pixels.data(), palette.data(), fade);
        plain.previous = convert(pixels, palette, fade);
        scribble(rng() % 300, rng() % 180, 20, 20);
        break;
      case SCRIBBLE:
        before = pixels;
        scribble(40, 40, 40, 3);
        scribble(rng() % 300, rng() % 180, 20, 20);
        break;
      case UNDO: pixels = before; break;
      case ALIAS: alias(0, 0, 160, 100); break;
      case PALETTE: palette[3 * (rng() % 100) + 1] ^= 1; break;
      case FADE: fade = 131; break;
      case EDGES:
        scribble(SCREEN_WIDTH - 3, 0, 3, SCREEN_HEIGHT);
        scribble(0, SCREEN_HEIGHT - 2, SCREEN_WIDTH, 2);
        break;
      default: break;
    }
    frame_bytes.clear();
    deflate_reset(collect);
    zmbv_encode_frame(e, pixels.data(), palette.data(), fade, repeat, key);
    std::vector<uint8_t> got = frame_bytes;
    std::vector<uint8_t> expected = plain.encode(convert(pixels, palette, fade), key);
    ASSERT_EQ(got, expected) << s.name;
  }
}
}  // namespace
