// The mixing ring and its pump against the double's card: first fill, the ring-end crossing,
// the top-up threshold, underruns and the ramp after them, the 8-bit stores, and a pumped
// playback that the card plays without a gap.
#include <gtest/gtest.h>

#include "sound/blaster.h"
#include "sound/capture.h"
#include "sound/mix_ring.h"
#include "sound/voices.h"
#include "support/sound_double.h"

namespace {
// Sample i of the test sound: distinct over 30000 samples and never 0, even in 8 bits, so
// silence and sound cannot be confused.
int16_t ramp_value(uint32_t i) { return int16_t(i * 37 % 30000 + 256); }

class MixRingTest : public testing::Test {
 protected:
  void start(const char* blaster = "A220 I7 D1 H5") {
    sound_double_install(blaster);
    ASSERT_EQ(sound_start(), SOUND_START_OK);
  }
  // Plays a long 22050 Hz slot whose sample i is ramp_value(i).
  void play_ramp(uint32_t length = 60000) {
    int slot = slot_with(length, MIX_RATE, ramp_value);
    ASSERT_EQ(sound_play(slot, 256, 256), SOUND_OK);
  }
  void play_constant(int16_t value) {
    int slot = slot_with(60000, MIX_RATE, [&](uint32_t) { return value; });
    ASSERT_EQ(sound_play(slot, 256, 256), SOUND_OK);
  }
  void TearDown() override { sound_reset(); }
};

TEST_F(MixRingTest, FirstPumpFillsTheLeadFromThePlayPosition) {
  start();
  play_ramp();
  card_set_play_index(100);
  sound_pump();
  EXPECT_EQ(mix_ring.read_pos, 100u);
  EXPECT_EQ(mix_ring.write_pos, 100u + PUMP_LEAD);
  EXPECT_EQ(ring_sample(99), 0);
  for (uint32_t j = 0; j < PUMP_LEAD; ++j) ASSERT_EQ(ring_sample(100 + j), ramp_value(j)) << j;
  EXPECT_EQ(ring_sample(1202), 0);
}

TEST_F(MixRingTest, TopUpAcrossTheRingEndContinuesAtIndexZero) {
  start();
  play_ramp();
  card_set_play_index(8000);
  sound_pump();
  EXPECT_EQ(mix_ring.write_pos, 8000u + PUMP_LEAD - RING_SAMPLES);
  for (uint32_t j = 0; j < PUMP_LEAD; ++j) ASSERT_EQ(ring_sample(8000 + j), ramp_value(j)) << j;
  EXPECT_EQ(ring_sample(7999), 0);
  EXPECT_EQ(ring_sample(910), 0);
}

TEST_F(MixRingTest, TopsUpOnlyAtTheThresholdAndSilencesWhatWasPlayed) {
  start();
  play_ramp();
  card_set_play_index(0);
  sound_pump();
  card_set_play_index(63);  // 1039 queued: nothing to do
  sound_pump();
  EXPECT_EQ(mix_ring.write_pos, PUMP_LEAD);
  EXPECT_EQ(ring_sample(0), 0);
  EXPECT_EQ(ring_sample(62), 0);
  EXPECT_EQ(ring_sample(63), ramp_value(63));
  card_set_play_index(64);  // 1038 queued: 64 more
  sound_pump();
  EXPECT_EQ(mix_ring.write_pos, PUMP_LEAD + 64);
  for (uint32_t j = 64; j < PUMP_LEAD + 64; ++j) ASSERT_EQ(ring_sample(j), ramp_value(j)) << j;
  EXPECT_EQ(ring_sample(63), 0);
  EXPECT_EQ(sound_underruns(), 0u);
}

TEST_F(MixRingTest, NoValidPositionMixesNothing) {
  start();
  play_ramp();
  card_set_count_invalid();
  sound_pump();
  EXPECT_FALSE(mix_ring.ring_started);
  EXPECT_EQ(mix_ring.write_pos, 0u);
  EXPECT_EQ(ring_sample(0), 0);
}

// The card overtook the mixer, or went round the whole ring: one underrun, a silent ring, and
// the next sound rises from silence over 512 samples.
TEST_F(MixRingTest, UnderrunSilencesTheRingAndRampsTheNextSound) {
  struct Case {
    const char* what;
    uint32_t play;
    uint32_t irqs;
  };
  constexpr Case cases[] = {
      {"played past the mixed samples", 1200, 0},
      {"four interrupts: a whole ring went by", 500, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start();
    play_constant(10000);
    card_set_play_index(0);
    sound_pump();
    card_set_play_index(c.play);
    card_set_irq_count(c.irqs);
    ASSERT_EQ(ring_update(), 1);
    EXPECT_EQ(sound_underruns(), 1u);
    for (uint32_t i = 0; i < RING_SAMPLES; ++i) ASSERT_EQ(ring_sample(i), 0) << i;
    EXPECT_EQ(mix_ring.read_pos, c.play);
    EXPECT_EQ(mix_ring.write_pos, c.play);
    sound_pump();
    EXPECT_EQ(mix_ring.write_pos, c.play + PUMP_LEAD);
    EXPECT_EQ(ring_sample(c.play), 0);
    EXPECT_EQ(ring_sample(c.play + 256), 5000);
    EXPECT_EQ(ring_sample(c.play + 511), 10000 - 10000 / 512);
    EXPECT_EQ(ring_sample(c.play + 512), 10000);
    sound_reset();
  }
}

// Sound due during the gap is lost: the voices go on from where the mixer left them.
TEST_F(MixRingTest, AfterAnUnderrunTheVoicesContinueWhereTheyWere) {
  start();
  play_ramp();
  card_set_play_index(0);
  sound_pump();
  card_set_play_index(3000);
  sound_pump();
  EXPECT_EQ(sound_underruns(), 1u);
  int32_t offset = -ramp_value(PUMP_LEAD);
  for (int32_t j = 0; j < DECLICK_SAMPLES; j += 73) {
    int32_t expected = ramp_value(PUMP_LEAD + uint32_t(j)) + offset * (DECLICK_SAMPLES - j) / 512;
    ASSERT_EQ(ring_sample(3000 + uint32_t(j)), expected) << j;
  }
  for (uint32_t j = DECLICK_SAMPLES; j < PUMP_LEAD; ++j) {
    ASSERT_EQ(ring_sample(3000 + j), ramp_value(PUMP_LEAD + j)) << j;
  }
}

TEST_F(MixRingTest, StoppingAllVoicesGlidesToSilence) {
  start();
  play_constant(-20000);
  card_set_play_index(0);
  sound_pump();
  sound_stop_all();
  card_set_play_index(64);
  sound_pump();
  uint32_t first = PUMP_LEAD;
  EXPECT_EQ(ring_sample(first - 1), -20000);
  EXPECT_EQ(ring_sample(first), -20000);
  EXPECT_EQ(ring_sample(first + 1), -20000 * 511 / 512);
  EXPECT_EQ(ring_sample(first + 63), -20000 * 449 / 512);
  card_set_play_index(600);
  sound_pump();
  EXPECT_EQ(ring_sample(first + 511), -20000 / 512);
  EXPECT_EQ(ring_sample(first + 512), 0);
}

TEST_F(MixRingTest, EightBitRingStoresTheOffsetHighByte) {
  start("A220 I7 D1");
  constexpr int16_t values[] = {-32768, 0, 32767, -1, 255, 256};
  constexpr uint8_t stored[] = {0x00, 0x80, 0xFF, 0x7F, 0x80, 0x81};
  int slot = slot_with(6, MIX_RATE, [&](uint32_t i) { return values[i]; });
  ASSERT_EQ(sound_play(slot, 256, 256), SOUND_OK);
  card_set_play_index(0);
  sound_pump();
  for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(blaster.ring[i], stored[i]) << i;
  EXPECT_EQ(blaster.ring[6], 0x80);
  card_set_play_index(100);
  sound_pump();
  EXPECT_EQ(blaster.ring[0], 0x80);  // played: silenced
}

// The card pulls device-sized buffers and the pump runs between them, as in the show: the card
// plays the mixed sound whole, in order, with no gap.
TEST_F(MixRingTest, PumpedPlaybackReachesTheCardWithoutGaps) {
  for (const char* blaster_text : {"A220 I7 D1 H5", "A220 I7 D1"}) {
    SCOPED_TRACE(blaster_text);
    start(blaster_text);
    bool sixteen = blaster.sample_bits == 16;
    constexpr uint32_t LENGTH = 30000;
    int slot = slot_with(LENGTH, MIX_RATE, ramp_value);
    sound_pump();
    ASSERT_EQ(sound_play(slot, 256, 256), SOUND_OK);
    std::vector<int16_t> heard;
    for (int pass = 0; pass < 80; ++pass) {
      sound_pump();
      std::vector<int16_t> part = card_pull(512);
      heard.insert(heard.end(), part.begin(), part.end());
    }
    EXPECT_EQ(sound_underruns(), 0u);
    EXPECT_EQ(irq_count.load(), 80u * 512 / BLOCK_SAMPLES);
    size_t start_at = 0;
    while (start_at < heard.size() && heard[start_at] == 0) ++start_at;
    ASSERT_EQ(start_at, PUMP_LEAD);  // the first lead was mixed before the sound started
    for (uint32_t i = 0; i < LENGTH; ++i) {
      int16_t expected =
          sixteen ? ramp_value(i) : int16_t((ramp_value(i) + 32768) / 256 * 256 - 32768);
      ASSERT_EQ(heard[start_at + i], expected) << i;
    }
    for (size_t i = start_at + LENGTH; i < heard.size(); ++i) ASSERT_EQ(heard[i], 0) << i;
    sound_reset();
  }
}
}  // namespace
