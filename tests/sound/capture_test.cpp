// The recording sound path: capture with and without a card, the queue to the card and its
// limit, the declick ramp in a recording, and the recorded stream untouched by card underruns.
#include <gtest/gtest.h>

#include <vector>

#include "sound/blaster.h"
#include "sound/capture.h"
#include "sound/mix_ring.h"
#include "sound/voices.h"
#include "support/sound_double.h"
#include "support/test_platform.h"

namespace {
int16_t ramp_value(uint32_t i) { return int16_t(i * 37 % 30000 + 256); }

std::vector<int16_t> capture(uint32_t n) {
  std::vector<int16_t> out(n, 7);
  sound_capture(out.data(), n);
  return out;
}

class CaptureTest : public testing::Test {
 protected:
  void TearDown() override { sound_reset(); }
};

TEST_F(CaptureTest, WithoutACardTheVoicesStillRecord) {
  sound_double_install();
  test_platform().audio_available = false;
  EXPECT_EQ(sound_start_recording(), SOUND_START_NO_CARD);
  EXPECT_TRUE(blaster.sound_active);
  EXPECT_TRUE(sound_recording.no_card_mode);
  EXPECT_FALSE(sound_card_capturing());
  EXPECT_EQ(sound_voices.slot_rate, MIX_RATE);
  int slot = slot_with(1000, MIX_RATE, ramp_value);
  ASSERT_GE(slot, 0);
  ASSERT_EQ(sound_play(slot, 256, 256), SOUND_OK);
  std::vector<int16_t> a = capture(315);
  std::vector<int16_t> b = capture(315);
  for (uint32_t i = 0; i < 315; ++i) {
    ASSERT_EQ(a[i], ramp_value(i)) << i;
    ASSERT_EQ(b[i], ramp_value(315 + i)) << i;
  }
  sound_pump();  // nothing to pump into
  EXPECT_EQ(sound_queued(), 0u);
  EXPECT_EQ(sound_underruns(), 0u);
  sound_stop();
  EXPECT_FALSE(blaster.sound_active);
  EXPECT_FALSE(sound_recording.capture_mode);
  EXPECT_FALSE(sound_recording.no_card_mode);
  EXPECT_EQ(sound_voices.slots[slot].data, nullptr);
}

TEST_F(CaptureTest, OutsideCaptureModeCaptureIsSilence) {
  sound_double_install();
  EXPECT_EQ(capture(4), std::vector<int16_t>(4, 0));  // before sound starts
  ASSERT_EQ(sound_start(), SOUND_START_OK);
  int slot = slot_with(1000, MIX_RATE, ramp_value);
  ASSERT_EQ(sound_play(slot, 256, 256), SOUND_OK);
  EXPECT_EQ(capture(4), std::vector<int16_t>(4, 0));  // playback: the pump mixes, not capture
}

TEST_F(CaptureTest, WithACardEachTickIsQueuedAheadOfThePlayPosition) {
  for (const char* blaster_text : {"A220 I7 D1 H5", "A220 I7 D1"}) {
    SCOPED_TRACE(blaster_text);
    sound_double_install(blaster_text);
    ASSERT_EQ(sound_start_recording(), SOUND_START_OK);
    EXPECT_TRUE(sound_card_capturing());
    int slot = slot_with(30000, MIX_RATE, ramp_value);
    ASSERT_EQ(sound_play(slot, 256, 256), SOUND_OK);
    card_set_play_index(500);
    std::vector<int16_t> tick = capture(315);
    for (uint32_t i = 0; i < 315; ++i) ASSERT_EQ(tick[i], ramp_value(i)) << i;
    EXPECT_EQ(sound_queued(), 315u);
    bool sixteen = blaster.sample_bits == 16;
    for (uint32_t i = 0; i < 315; ++i) {
      int16_t heard = sixteen ? tick[i] : int16_t((tick[i] + 32768) / 256 * 256 - 32768);
      ASSERT_EQ(ring_sample(500 + i), heard) << i;
    }
    sound_pump();  // the recorder drives the ring now
    EXPECT_EQ(mix_ring.write_pos, 815u);
    card_set_play_index(700);
    EXPECT_EQ(sound_queued(), 115u);
    EXPECT_EQ(ring_sample(600), 0);  // played: silenced
    sound_reset();
  }
}

TEST_F(CaptureTest, QueueIsRefusedAt4096ButTheFileKeepsItsSamples) {
  sound_double_install();
  ASSERT_EQ(sound_start_recording(), SOUND_START_OK);
  card_set_play_index(0);
  std::vector<int16_t> quiet(4000, 0);
  ring_queue(quiet.data(), 4000);
  EXPECT_EQ(sound_queued(), 4000u);
  int slot = slot_with(1000, MIX_RATE, ramp_value);
  ASSERT_EQ(sound_play(slot, 256, 256), SOUND_OK);
  std::vector<int16_t> tick = capture(315);  // 4315 >= 4096: not sent to the card
  EXPECT_EQ(tick[0], ramp_value(0));
  EXPECT_EQ(tick[314], ramp_value(314));
  EXPECT_EQ(sound_queued(), 4000u);
  EXPECT_EQ(ring_sample(4000), 0);
  card_set_play_index(220);  // 3780 queued: 4095 fits
  capture(315);
  EXPECT_EQ(sound_queued(), 4095u);
  EXPECT_EQ(ring_sample(4000), ramp_value(315));
  card_set_count_invalid();  // no position: nothing queued, the file still complete
  tick = capture(315);
  EXPECT_EQ(tick[0], ramp_value(630));
  EXPECT_EQ(sound_queued(), 0u);
}

// A capture of 315 mixes in pieces of 256 and 59; the ramp after stopping all voices runs
// across the pieces and the Ticks exactly as playback would sound.
TEST_F(CaptureTest, StoppingAllVoicesRampsTheRecordingToSilence) {
  sound_double_install();
  test_platform().audio_available = false;
  sound_start_recording();
  int slot = slot_with(30000, MIX_RATE, [](uint32_t) { return int16_t(-20000); });
  ASSERT_EQ(sound_play(slot, 256, 256), SOUND_OK);
  capture(315);
  sound_stop_all();
  std::vector<int16_t> ramp = capture(315);
  std::vector<int16_t> rest = capture(315);
  ramp.insert(ramp.end(), rest.begin(), rest.end());
  for (int32_t i = 0; i < 630; ++i) {
    int16_t expected = i < 512 ? int16_t(-20000 * (512 - i) / 512) : int16_t(0);
    ASSERT_EQ(ramp[i], expected) << i;
  }
}

TEST_F(CaptureTest, CardUnderrunsAreCountedButDoNotTouchTheRecording) {
  sound_double_install();
  ASSERT_EQ(sound_start_recording(), SOUND_START_OK);
  int slot = slot_with(30000, MIX_RATE, ramp_value);
  ASSERT_EQ(sound_play(slot, 256, 256), SOUND_OK);
  card_set_play_index(0);
  capture(315);
  card_set_play_index(1000);  // the card played past what was queued
  std::vector<int16_t> tick = capture(315);
  EXPECT_EQ(sound_underruns(), 1u);
  EXPECT_FALSE(sound_voices.declick_pending);
  for (uint32_t i = 0; i < 315; ++i) ASSERT_EQ(tick[i], ramp_value(315 + i)) << i;
  EXPECT_EQ(ring_sample(1000), tick[0]);  // queued again from the play position
}
}  // namespace
