// Mixing that nobody hears: mix_chunk_unheard must leave the voices and the declick ramp exactly
// as mix_chunk leaves them, chunk after chunk. Each case runs both from the same state, in
// lockstep, and compares every voice's place and the ramp after every chunk: voices that end
// inside a chunk or on its last sample, one-sample slots, fast and slow pitches, quiet and
// saturating sums, and cut-offs that start a ramp across chunks of every length.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "sound/blaster.h"
#include "sound/capture.h"
#include "sound/mix_ring.h"
#include "sound/voices.h"
#include "support/sound_double.h"

namespace {
struct UnheardCase {
  const char* name;
  uint32_t seed;
  uint32_t max_length;  // slots are 1 .. max_length samples long
  int16_t loudness;     // samples lie in -loudness .. loudness
  int32_t max_pitch;    // voices start at PITCH_MIN .. max_pitch
  uint32_t max_chunk;   // chunks are 1 .. max_chunk samples
  int stops_in_100;     // chance per chunk that a slot is cut off (a ramp starts)
};

const UnheardCase CASES[] = {
    {"short_slots_end_inside_chunks", 1, 40, 3000, PITCH_MAX, MIX_CHUNK, 10},
    {"one_sample_slots", 2, 1, 20000, PITCH_NORMAL, 4, 5},
    {"long_slots_slow_pitches", 3, 4000, 1000, 64, MIX_CHUNK, 3},
    {"saturating_sums", 4, 3000, INT16_MAX, PITCH_MAX, MIX_CHUNK, 20},
    {"ramps_over_single_samples", 5, 600, 12000, 600, 1, 30},
    {"recording_chunks", 6, 5000, 8000, 1024, MIX_CHUNK, 8},
};

class MixUnheard : public testing::TestWithParam<UnheardCase> {
 protected:
  void SetUp() override {
    sound_double_install();
    ASSERT_EQ(sound_start(), SOUND_START_OK);
  }
  void TearDown() override { sound_reset(); }
};

void expect_same(const SoundVoices& heard, const MixRing& heard_ring, int chunk) {
  for (int i = 0; i < VOICE_COUNT; ++i) {
    const Voice& a = heard.voices[i];
    const Voice& b = sound_voices.voices[i];
    ASSERT_EQ(a.active, b.active) << "chunk " << chunk << " voice " << i;
    ASSERT_EQ(a.position, b.position) << "chunk " << chunk << " voice " << i;
    ASSERT_EQ(a.fraction, b.fraction) << "chunk " << chunk << " voice " << i;
  }
  ASSERT_EQ(heard.declick_pending, sound_voices.declick_pending) << "chunk " << chunk;
  ASSERT_EQ(heard_ring.last_sample, mix_ring.last_sample) << "chunk " << chunk;
  ASSERT_EQ(heard_ring.declick_offset, mix_ring.declick_offset) << "chunk " << chunk;
  ASSERT_EQ(heard_ring.declick_left, mix_ring.declick_left) << "chunk " << chunk;
}

TEST_P(MixUnheard, MovesTheVoicesAndTheRampAsTheHeardMix) {
  const UnheardCase& c = GetParam();
  std::mt19937 random(c.seed);
  auto below = [&](uint32_t n) { return uint32_t(random() % n); };
  std::vector<int> slots;
  for (int s = 0; s < 12; ++s) {
    const uint32_t length = 1 + below(c.max_length);
    int16_t* data = nullptr;
    const int slot = sound_slot_create(length, 8000 + below(30000), &data);
    ASSERT_GE(slot, 0);
    for (uint32_t i = 0; i < length; ++i) {
      data[i] = int16_t(int32_t(below(2u * uint32_t(c.loudness) + 1)) - c.loudness);
    }
    slots.push_back(slot);
  }
  int ramps = 0, endings = 0;
  for (int chunk = 0; chunk < 600; ++chunk) {
    if (below(4) == 0) {
      const int32_t volume = below(3) == 0 ? VOLUME_FULL : int32_t(below(VOLUME_FULL + 1));
      const int32_t pitch = PITCH_MIN + int32_t(below(uint32_t(c.max_pitch - PITCH_MIN + 1)));
      ASSERT_EQ(sound_play(slots[below(uint32_t(slots.size()))], volume, pitch), SOUND_OK);
    }
    if (int(below(100)) < c.stops_in_100) {
      sound_stop_slot(slots[below(uint32_t(slots.size()))]);
      ++ramps;
    }
    const uint32_t n = 1 + below(c.max_chunk);
    const SoundVoices before = sound_voices;
    const MixRing ring_before = mix_ring;
    int16_t samples[MIX_CHUNK];
    mix_chunk(samples, n);
    const SoundVoices heard = sound_voices;
    const MixRing heard_ring = mix_ring;
    for (int i = 0; i < VOICE_COUNT; ++i)
      endings += before.voices[i].active && !heard.voices[i].active;
    sound_voices = before;
    mix_ring = ring_before;
    mix_chunk_unheard(n);
    expect_same(heard, heard_ring, chunk);
    if (testing::Test::HasFatalFailure()) return;
  }
  // The case reached what it is there for: voices ended on the way, and ramps were started.
  EXPECT_GT(endings, 0);
  if (c.stops_in_100 > 0) EXPECT_GT(ramps, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, MixUnheard, testing::ValuesIn(CASES),
                         [](const testing::TestParamInfo<UnheardCase>& info) {
                           return std::string(info.param.name);
                         });
}  // namespace
