// The sound card: the BLASTER parse, the start statuses and what each leaves behind, the output
// formats, and the card playing its ring like an auto-initialised transfer.
#include <gtest/gtest.h>

#include "core/alloc.h"
#include "sound/blaster.h"
#include "sound/capture.h"
#include "sound/mix_ring.h"
#include "sound/voices.h"
#include "support/sound_double.h"
#include "support/test_platform.h"

namespace {
struct ParseCase {
  const char* text;
  bool ok;
  uint32_t base;
  int32_t irq, dma8, dma16;
  bool high_irq;
};

// One row per rule: what is read, what is skipped, what fails.
constexpr ParseCase PARSE_CASES[] = {
    {"A220 I5 D1 H5 P330 T6", true, 0x220, 5, 1, 5, false},  // P and T skipped
    {"A220 I7 D1", true, 0x220, 7, 1, -1, false},            // no H: 8-bit output
    {"a220 i5 d1 h6", true, 0x220, 5, 1, 6, false},          // letters in any case
    {"A220 I10 D1 H5", true, 0x220, 10, 1, 5, true},         // slave controller
    {"A220 I5 D1 H4", true, 0x220, 5, 1, -1, false},         // H outside 5..7
    {"A220 I5 D1 H8", true, 0x220, 5, 1, -1, false},
    {"A220I5D1H7", true, 0x220, 5, 1, 7, false},         // fields run together
    {"  A240   I15 D3 ", true, 0x240, 15, 3, -1, true},  // spaces anywhere
    {"AfFfF I5 D1", true, 0xFFFF, 5, 1, -1, false},      // up to 4 hex digits
    {"A22056 I5 D1", true, 0x2205, 5, 1, -1, false},     // the fifth digit skips to space
    {"A220 I0005 D1", true, 0x220, 0, 1, -1, false},     // I reads 000, then 5 is skipped
    {"A220 I5 D1 I7", true, 0x220, 7, 1, -1, false},     // a later value overrides
    {"A220 I5 D1 I", true, 0x220, 0, 1, -1, false},      // no digit: 0, I still counts
    {"A220 I5 D1 H5 H", true, 0x220, 5, 1, -1, false},   // no digit after H: -1
    {"A220 X5,I7 D1 I5", true, 0x220, 5, 1, -1, false},  // X5,I7 is one skipped word
    {"A I5 D1", false, 0, 5, 1, -1, false},              // A without digits
    {"I5 D1 H5", false, 0, 5, 1, 5, false},              // no A at all
    {"A220 I16 D1", false, 0x220, 16, 1, -1, false},
    {"A220 I5 D4", false, 0x220, 5, 4, -1, false},
    {"A220 D1", false, 0x220, -1, 1, -1, false},
    {"", false, 0, -1, -1, -1, false},
    {"T6", false, 0, -1, -1, -1, false},
};

TEST(BlasterParse, Table) {
  for (const ParseCase& c : PARSE_CASES) {
    SCOPED_TRACE(c.text);
    BlasterConfig config;
    ASSERT_EQ(blaster_parse(c.text, config), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(config.base, c.base);
    EXPECT_EQ(config.irq, c.irq);
    EXPECT_EQ(config.dma8, c.dma8);
    EXPECT_EQ(config.dma16, c.dma16);
    EXPECT_EQ(config.high_irq, c.high_irq);
  }
  BlasterConfig config;
  EXPECT_FALSE(blaster_parse(nullptr, config));
}

TEST(BlasterParse, EachParseStartsFromUnsetValues) {
  BlasterConfig config;
  ASSERT_TRUE(blaster_parse("A220 I5 D1 H5", config));
  ASSERT_TRUE(blaster_parse("A220 I5 D1", config));
  EXPECT_EQ(config.dma16, -1);
}

TEST(SoundStart, UnsetBlasterStartsTheDefaultCard) {
  sound_double_install(nullptr);
  EXPECT_STREQ(blaster_setting(), BLASTER_DEFAULT);
  ASSERT_EQ(sound_start(), SOUND_START_OK);
  EXPECT_TRUE(blaster.sound_active);
  EXPECT_EQ(blaster.config.irq, 7);
  EXPECT_EQ(blaster.config.dma16, 5);
  EXPECT_EQ(blaster.sample_bits, 16u);
  EXPECT_EQ(blaster.ring_bytes, 16384u);
  EXPECT_TRUE(test_platform().audio_is_open);
  EXPECT_EQ(test_platform().audio_format, AudioFormat::Signed16);
  EXPECT_EQ(sound_voices.slot_rate, MIX_RATE);
  sound_stop();
  EXPECT_FALSE(blaster.sound_active);
  EXPECT_FALSE(test_platform().audio_is_open);
  EXPECT_EQ(blaster.ring, nullptr);
}

TEST(SoundStart, WithoutHThe8BitPathPlaysUnsignedSilence) {
  sound_double_install("A220 I7 D1");
  ASSERT_EQ(sound_start(), SOUND_START_OK);
  EXPECT_EQ(blaster.sample_bits, 8u);
  EXPECT_EQ(blaster.bytes_per_sample, 1u);
  EXPECT_EQ(blaster.ring_bytes, 8192u);
  EXPECT_EQ(blaster.silence_byte, 0x80);
  EXPECT_EQ(test_platform().audio_format, AudioFormat::Unsigned8);
  for (uint32_t i = 0; i < blaster.ring_bytes; ++i) ASSERT_EQ(blaster.ring[i], 0x80) << i;
  uint8_t out[300];
  test_audio_pull(out, sizeof out);
  for (uint8_t b : out) ASSERT_EQ(b, 0x80);
  EXPECT_EQ(dma_play_position(), 300u);
  sound_reset();
}

struct FailCase {
  const char* blaster;  // null: unset
  bool device;          // the host device opens
  uint8_t dsp_major;
  bool memory;
  SoundStartStatus status;
};

TEST(SoundStart, FailuresLeaveNothingBehind) {
  constexpr FailCase cases[] = {
      {"", true, 4, true, SOUND_START_NO_CARD},                // set but empty: the silent show
      {"A220 I5 D4", true, 4, true, SOUND_START_NO_CARD},      // invalid
      {"A220 I5 D1 H5", false, 4, true, SOUND_START_NO_CARD},  // the DSP does not answer
      {"A220 I5 D1 H5", true, 3, true, SOUND_START_OLD_DSP},
      {"A220 I5 D1 H5", true, 4, false, SOUND_START_NO_MEMORY},
  };
  for (const FailCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.blaster << " device " << c.device << " dsp "
                                    << int(c.dsp_major) << " memory " << c.memory);
    sound_double_install(c.blaster);
    test_platform().audio_available = c.device;
    blaster_card.dsp_version_major = c.dsp_major;
    mem_fail_all(!c.memory);
    EXPECT_EQ(sound_start(), c.status);
    mem_fail_all(false);
    EXPECT_FALSE(blaster.sound_active);
    EXPECT_FALSE(test_platform().audio_is_open);
    EXPECT_EQ(blaster.ring, nullptr);
    EXPECT_EQ(blaster.transfer_length, 0u);
    int16_t* data = reinterpret_cast<int16_t*>(&data);
    EXPECT_EQ(sound_slot_create(10, 0, &data), SOUND_SLOT_NOT_ACTIVE);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(sound_play(0, 256, 256), SOUND_NOT_ACTIVE);
    sound_pump();
    EXPECT_EQ(sound_underruns(), 0u);
    sound_stop();  // nothing to undo
  }
}

// The card plays the ring from the count register onward, wraps at its end like an
// auto-initialised transfer and interrupts once per 2048 samples.
TEST(Card, PlaysTheRingRoundAndRoundWithABlockInterruptEvery2048Samples) {
  sound_double_install();
  ASSERT_EQ(sound_start(), SOUND_START_OK);
  auto* ring = reinterpret_cast<int16_t*>(blaster.ring);
  for (uint32_t i = 0; i < RING_SAMPLES; ++i) ring[i] = int16_t(i);
  EXPECT_EQ(dma_play_position(), 0u);
  std::vector<int16_t> a = card_pull(2047);
  EXPECT_EQ(irq_count.load(), 0u);
  std::vector<int16_t> b = card_pull(1);
  EXPECT_EQ(irq_count.load(), 1u);
  EXPECT_EQ(dma_play_position(), 2048u * 2);
  std::vector<int16_t> c = card_pull(RING_SAMPLES + 100);
  EXPECT_EQ(irq_count.load(), 5u);
  EXPECT_EQ(dma_play_position(), (2048u + 100) * 2);
  for (uint32_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i], int16_t(i));
  EXPECT_EQ(b[0], 2047);
  for (uint32_t i = 0; i < c.size(); ++i) ASSERT_EQ(c[i], int16_t((2048 + i) % RING_SAMPLES));
  sound_stop();
  uint8_t out[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  test_audio_pull(out, sizeof out);  // closed: the device takes nothing from the card
  EXPECT_EQ(out[0], 1);
}

TEST(Card, CountRegisterGivesThePositionOrNone) {
  sound_double_install();
  EXPECT_EQ(dma_play_position(), 0u);  // no transfer
  ASSERT_EQ(sound_start(), SOUND_START_OK);
  card_set_play_index(8191);
  EXPECT_EQ(dma_play_position(), 8191u * 2);
  card_set_count_invalid();
  EXPECT_EQ(dma_play_position(), blaster.ring_bytes);
  card_set_play_index(0);
  EXPECT_EQ(card_pull(1).size(), 1u);  // a card playing from a reload restarts at the ring's start
  EXPECT_EQ(dma_play_position(), 2u);
  sound_reset();
}
}  // namespace
