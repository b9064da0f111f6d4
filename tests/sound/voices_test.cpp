// Sample slots and voices: slot creation and its statuses, the stealing rule, the volume and
// pitch clamps, resampling with interpolation, the end of a slot, saturation, and everything
// refused while sound is not active.
#include <gtest/gtest.h>

#include <vector>

#include "core/alloc.h"
#include "sound/blaster.h"
#include "sound/capture.h"
#include "sound/voices.h"
#include "support/sound_double.h"

namespace {
class VoicesTest : public testing::Test {
 protected:
  void SetUp() override {
    sound_double_install();
    ASSERT_EQ(sound_start(), SOUND_START_OK);
  }
  void TearDown() override { sound_reset(); }

  // The next n samples the voices add to silence.
  static std::vector<int16_t> mix(uint32_t n) {
    std::vector<int16_t> out(n, 0);
    voices_mix(out.data(), n);
    return out;
  }
  static int constant_slot(int16_t value, uint32_t length = 1000, uint32_t rate = MIX_RATE) {
    return slot_with(length, rate, [=](uint32_t) { return value; });
  }
  static int active_voices() {
    int n = 0;
    for (const Voice& v : sound_voices.voices) n += v.active;
    return n;
  }
};

TEST_F(VoicesTest, SlotCreationZeroesTakesTheLowestFreeSlotAndComputesItsStep) {
  int16_t* data = nullptr;
  ASSERT_EQ(sound_slot_create(4, 0, &data), 0);  // rate 0: the output rate
  ASSERT_NE(data, nullptr);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(data[i], 0);
  EXPECT_EQ(sound_voices.slots[0].step, 65536u);
  EXPECT_EQ(sound_slot_create(0, 11025, nullptr), 1);  // length 0 becomes 1
  EXPECT_EQ(sound_voices.slots[1].length, 1u);
  EXPECT_EQ(sound_voices.slots[1].step, 32768u);
  EXPECT_EQ(sound_slot_create(1, 44100, nullptr), 2);
  EXPECT_EQ(sound_voices.slots[2].step, 131072u);
  EXPECT_EQ(sound_slot_create(1, 8000, nullptr), 3);
  EXPECT_EQ(sound_voices.slots[3].step, 8000u * 65536 / 22050);  // 23777
  EXPECT_EQ(sound_slot_create(1, 1, nullptr), 4);
  EXPECT_EQ(sound_voices.slots[4].step, 2u);
}

TEST_F(VoicesTest, SlotCreationFailures) {
  int16_t* data = reinterpret_cast<int16_t*>(&data);
  mem_fail_after(1);
  EXPECT_EQ(sound_slot_create(100, 0, &data), SOUND_SLOT_NO_MEMORY);
  EXPECT_EQ(data, nullptr);
  for (int i = 0; i < SLOT_COUNT; ++i) ASSERT_EQ(sound_slot_create(1, 0, nullptr), i);
  EXPECT_EQ(sound_slot_create(1, 0, &data), SOUND_SLOT_NONE_FREE);
  sound_slots_free();
  EXPECT_EQ(sound_slot_create(1, 0, nullptr), 0);  // freed slots are free again
}

TEST_F(VoicesTest, PlayingABadSlotReturns7) {
  constant_slot(1);
  for (int slot : {32, -1, 5}) EXPECT_EQ(sound_play(slot, 256, 256), SOUND_BAD_SLOT) << slot;
  EXPECT_EQ(active_voices(), 0);
  EXPECT_EQ(sound_play(0, 256, 256), SOUND_OK);
}

// Eight voices each add one bit: the sum shows which of them still play.
TEST_F(VoicesTest, NinthSoundTakesOverTheVoiceStartedLongestAgo) {
  int slots[10];
  for (int i = 0; i < 10; ++i) slots[i] = constant_slot(int16_t(1 << i));
  for (int i = 0; i < 8; ++i) ASSERT_EQ(sound_play(slots[i], 256, 256), SOUND_OK);
  EXPECT_EQ(mix(1)[0], 0xFF);
  ASSERT_EQ(sound_play(slots[8], 256, 256), SOUND_OK);
  EXPECT_EQ(mix(1)[0], 0x1FE);  // the first started is cut off
  ASSERT_EQ(sound_play(slots[9], 256, 256), SOUND_OK);
  EXPECT_EQ(mix(1)[0], 0x3FC);  // then the second
  sound_stop_slot(slots[4]);
  ASSERT_EQ(sound_play(slots[0], 256, 256), SOUND_OK);  // a free voice before any stealing
  EXPECT_EQ(mix(1)[0], 0x3FC - 0x10 + 0x01);
}

TEST_F(VoicesTest, VolumeIsClampedTo0To256) {
  int slot = constant_slot(-12345, 4);
  ASSERT_EQ(sound_play(slot, 300, 256), SOUND_OK);
  EXPECT_EQ(mix(1)[0], -12345);
  sound_stop_all();
  ASSERT_EQ(sound_play(slot, 128, 256), SOUND_OK);
  EXPECT_EQ(mix(1)[0], -6173);  // (-12345 * 128) >> 8, floored
  sound_stop_all();
  ASSERT_EQ(sound_play(slot, -5, 256), SOUND_OK);
  EXPECT_EQ(mix(3), std::vector<int16_t>(3, 0));
  EXPECT_EQ(active_voices(), 1);  // silent, but holds its voice until the slot ends
  mix(2);
  EXPECT_EQ(active_voices(), 0);
}

TEST_F(VoicesTest, PitchIsClampedTo16To2048) {
  int slot = slot_with(200, MIX_RATE, [](uint32_t i) { return int16_t(i * 100); });
  ASSERT_EQ(sound_play(slot, 256, 4096), SOUND_OK);  // 8 times the slot's rate
  std::vector<int16_t> fast = mix(25);
  for (uint32_t i = 0; i < 25; ++i) EXPECT_EQ(fast[i], int16_t(i * 800)) << i;
  sound_stop_all();
  ASSERT_EQ(sound_play(slot, 256, 0), SOUND_OK);  // 1/16 of it
  std::vector<int16_t> slow = mix(33);
  for (uint32_t i = 0; i < 33; ++i) EXPECT_EQ(slow[i], int16_t(i * 100 / 16)) << i;
}

// An 11025 Hz slot advances half a sample per output sample: every second sample lies halfway,
// the shift flooring, and the last sample is held rather than blended past the end.
TEST_F(VoicesTest, HalfRateSlotInterpolatesHalfway) {
  constexpr int16_t data[] = {0, 1000, 3000, -3001};
  int slot = slot_with(4, 11025, [&](uint32_t i) { return data[i]; });
  ASSERT_EQ(sound_play(slot, 256, 256), SOUND_OK);
  std::vector<int16_t> expected = {0, 500, 1000, 2000, 3000, -1, -3001, -3001, 0, 0};
  EXPECT_EQ(mix(10), expected);
  EXPECT_EQ(active_voices(), 0);
}

TEST_F(VoicesTest, OneSampleSlotSoundsOnce) {
  int slot = constant_slot(1234, 1);
  ASSERT_EQ(sound_play(slot, 256, 256), SOUND_OK);
  EXPECT_EQ(mix(3), (std::vector<int16_t>{1234, 0, 0}));
  EXPECT_EQ(active_voices(), 0);
}

TEST_F(VoicesTest, SumsSaturateAfterEveryAddition) {
  int up = constant_slot(30000);
  int down = constant_slot(-30000);
  ASSERT_EQ(sound_play(up, 256, 256), SOUND_OK);
  ASSERT_EQ(sound_play(up, 256, 256), SOUND_OK);
  EXPECT_EQ(mix(1)[0], 32767);
  ASSERT_EQ(sound_play(down, 256, 256), SOUND_OK);
  EXPECT_EQ(mix(1)[0], 32767 - 30000);  // clipped before the third voice was added
  sound_stop_all();
  ASSERT_EQ(sound_play(down, 256, 256), SOUND_OK);
  ASSERT_EQ(sound_play(down, 256, 256), SOUND_OK);
  EXPECT_EQ(mix(1)[0], -32768);
}

TEST_F(VoicesTest, StopSlotStopsOnlyThatSlotAndAsksForADeclick) {
  int a = constant_slot(1);
  int b = constant_slot(2);
  ASSERT_EQ(sound_play(a, 256, 256), SOUND_OK);
  ASSERT_EQ(sound_play(b, 256, 256), SOUND_OK);
  ASSERT_EQ(sound_play(a, 256, 256), SOUND_OK);
  sound_voices.declick_pending = false;
  sound_stop_slot(a);
  EXPECT_EQ(mix(1)[0], 2);
  EXPECT_TRUE(sound_voices.declick_pending);
}

TEST(VoicesWithoutSound, EverythingIsRefusedSilently) {
  sound_double_install("");
  EXPECT_EQ(sound_start(), SOUND_START_NO_CARD);
  int16_t* data = reinterpret_cast<int16_t*>(&data);
  EXPECT_EQ(sound_slot_create(10, 0, &data), SOUND_SLOT_NOT_ACTIVE);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(sound_play(0, 256, 256), SOUND_NOT_ACTIVE);
  sound_stop_slot(0);
  sound_stop_all();
  EXPECT_FALSE(sound_voices.declick_pending);
  EXPECT_EQ(sound_voices.slot_rate, SLOT_RATE_DEFAULT);
}
}  // namespace
