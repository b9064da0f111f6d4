// Shouts and mouth: the schedule drawn from the scene's generator, the sounds each shout
// starts once, the envelope's rise, hold and release, and the mouth's shape and colours.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "effects/shout.h"
#include "render/rng.h"
#include "sound/blaster.h"
#include "sound/capture.h"
#include "sound/instruments/instrument_table.h"
#include "sound/voices.h"
#include "support/render_canvas.h"
#include "support/scene_fixture.h"

namespace {

constexpr uint32_t NEVER = 0xFFFFFFFFu;

// A track whose shouts start at the given Ticks with the given pitches, none sounded.
ShoutTrack track_of(std::initializer_list<int32_t> starts, std::initializer_list<int32_t> pitches) {
  ShoutTrack t{};
  std::copy(starts.begin(), starts.end(), t.start);
  std::copy(pitches.begin(), pitches.end(), t.pitch);
  return t;
}

TEST(ShoutTrackFill, DrawsStartsThenPitchesInOrder) {
  for (uint32_t seed : {1u, 49441u, 0x05EB0A1Du ^ 49441u, 123456789u}) {
    SCOPED_TRACE(seed);
    Rng rng, mirror;
    rng_seed(rng, seed);
    rng_seed(mirror, seed);
    ShoutTrack track;
    std::fill(std::begin(track.triggered), std::end(track.triggered), 1);
    shout_track_fill(track, rng);

    const int32_t r1 = int32_t(rng_below(mirror, 60)), r2 = int32_t(rng_below(mirror, 90));
    const int32_t r3 = int32_t(rng_below(mirror, 70)), r4 = int32_t(rng_below(mirror, 50));
    EXPECT_EQ(track.start[0], r1 + 154);
    EXPECT_EQ(track.start[1], r1 + r2 + 700);
    EXPECT_EQ(track.start[2], r1 + r2 + r3 + 1162);
    EXPECT_EQ(track.start[3], r1 + r2 + r3 + r4 + 1554);
    EXPECT_EQ(track.pitch[0], rng_range(mirror, -1, 2));
    EXPECT_EQ(track.pitch[1], rng_range(mirror, -4, -2));
    EXPECT_EQ(track.pitch[2], rng_range(mirror, 1, 4));
    EXPECT_EQ(track.pitch[3], -7);
    EXPECT_EQ(rng.s0, mirror.s0);  // seven draws, no more
    EXPECT_EQ(rng.s3, mirror.s3);
    for (int32_t flag : track.triggered) EXPECT_EQ(flag, 0);
  }
}

TEST(ShoutTrackFill, ShoutsFallInTheirWindowsOverManySeeds) {
  for (uint32_t seed = 0; seed < 2000; ++seed) {
    Rng rng;
    rng_seed(rng, seed);
    ShoutTrack t;
    shout_track_fill(t, rng);
    ASSERT_TRUE(t.start[0] >= 154 && t.start[0] <= 213) << seed;
    ASSERT_TRUE(t.start[1] >= 700 && t.start[1] <= 848) << seed;
    ASSERT_TRUE(t.start[2] >= 1162 && t.start[2] <= 1379) << seed;
    ASSERT_TRUE(t.start[3] >= 1554 && t.start[3] <= 1820) << seed;
    ASSERT_TRUE(t.pitch[0] >= -1 && t.pitch[0] <= 2) << seed;
    ASSERT_TRUE(t.pitch[1] >= -4 && t.pitch[1] <= -2) << seed;
    ASSERT_TRUE(t.pitch[2] >= 1 && t.pitch[2] <= 4) << seed;
  }
}

TEST(ShoutEnvelope, RisesEighteenHoldsTo156AndEndsAt224AtTheUnchangedPitch) {
  const ShoutTrack t = track_of({100, 50000, 50000, 50000}, {0, 0, 0, 0});
  EXPECT_EQ(shout_length(0), 224);
  struct Case {
    uint32_t e;
    int32_t level;
  };
  const Case cases[] = {
      {1, 256 / 18},
      {9, 128},
      {17, 256 * 17 / 18},
      {18, 256},
      {100, 256},
      {155, 256},
      {156, 256 * 68 / 67},  // the first release Tick truncates to 259: no clamp
      {190, 256 * 34 / 67},
      {223, 3},
      {224, 0},
      {1000, 0},
  };
  for (const Case& c : cases) {
    int out = -5;
    EXPECT_EQ(shout_envelope(t, 100 + c.e, out), c.level) << c.e;
    EXPECT_EQ(out, c.level > 0 ? 0 : -5) << c.e;
  }
}

TEST(ShoutEnvelope, HigherPitchesAreShorter) {
  EXPECT_EQ(pitch_from_semitones(-7), 171);
  EXPECT_EQ(shout_length(-7), 57344 / 171);  // 335
  EXPECT_EQ(shout_length(4), 57344 / 323);   // 177
  const ShoutTrack low = track_of({0, 50000, 50000, 50000}, {-7, 0, 0, 0});
  const ShoutTrack high = track_of({0, 50000, 50000, 50000}, {4, 0, 0, 0});
  int out = 0;
  EXPECT_EQ(shout_envelope(low, 334, out), 256 * 1 / (3 * 335 / 10));
  EXPECT_EQ(shout_envelope(low, 335, out), 0);
  EXPECT_EQ(shout_envelope(high, 176, out), 256 * 1 / (3 * 177 / 10));
  EXPECT_EQ(shout_envelope(high, 177, out), 0);
  EXPECT_EQ(shout_envelope(high, 177 / 12, out), 256);  // the hold starts at L/12 = 14
  EXPECT_EQ(shout_envelope(high, 13, out), 256 * 13 / 14);
}

TEST(ShoutEnvelope, LoudestShoutWinsAndTheEarlierOnTies) {
  int out = -1;
  // Shout 0 is releasing (level 3) while shout 1 holds.
  const ShoutTrack overlap = track_of({0, 100, 50000, 50000}, {0, 0, 0, 0});
  EXPECT_EQ(shout_envelope(overlap, 223, out), 256);
  EXPECT_EQ(out, 1);
  // Shout 0 at 259 on its first release Tick beats shout 1 holding at 256.
  const ShoutTrack release = track_of({0, 100, 50000, 50000}, {0, 0, 0, 0});
  EXPECT_EQ(shout_envelope(release, 156, out), 259);
  EXPECT_EQ(out, 0);
  // Two equal shouts: the earlier index.
  const ShoutTrack same = track_of({50000, 40, 50000, 40}, {0, 0, 0, 0});
  EXPECT_EQ(shout_envelope(same, 90, out), 256);
  EXPECT_EQ(out, 1);
}

TEST(ShoutEnvelope, SilenceLeavesTheIndexAlone) {
  const ShoutTrack t = track_of({154, 700, 1162, 1554}, {0, -2, 2, -7});
  for (uint32_t at : {0u, 153u, 154u, 154u + 224u, 699u, 5000u}) {
    int out = 42;
    EXPECT_EQ(shout_envelope(t, at, out), 0) << at;
    EXPECT_EQ(out, 42) << at;
  }
  // A start read as unsigned: -1 never comes.
  const ShoutTrack never = track_of({-1, -1, -1, -1}, {0, 0, 0, 0});
  int out = 42;
  EXPECT_EQ(shout_envelope(never, NEVER - 1, out), 0);
  EXPECT_EQ(out, 42);
}

// shout_trigger with the instruments made and sound running without a card.
class ShoutTriggerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { scene_sound_ready(); }
  static void TearDownTestSuite() { scene_sound_release(); }
  void SetUp() override {
    ASSERT_TRUE(instruments_ready());
    sound_stop_all();
  }

  struct Sound {
    int32_t instrument, volume, semitones;
    bool operator==(const Sound&) const = default;
  };
  // The voices started since `sequence`, oldest first, as instrument, volume and semitones.
  static std::vector<Sound> sounds_since(uint32_t sequence) {
    std::vector<Sound> out;
    for (const VoiceStart& v : started_since(sequence)) {
      int32_t semitones = -99;
      for (int32_t k = PITCH_LOWEST; k <= PITCH_HIGHEST; ++k) {
        if (pitch_from_semitones(k) == v.pitch) semitones = k;
      }
      out.push_back({v.instrument, v.volume, semitones});
    }
    return out;
  }
};

TEST_F(ShoutTriggerTest, EachShoutPlaysItsSoundsOnce) {
  ShoutTrack t = track_of({154, 700, 1162, 1554}, {1, -3, 2, -7});
  const std::vector<Sound> expected[] = {
      {{9, 215, 1}, {10, 150, 1}},
      {{9, 215, -3}, {10, 150, -3}},
      {{9, 215, 2}, {10, 150, 2}, {11, 70, -3}},
      {{9, 255, -7}, {10, 150, -7}, {9, 120, -19}, {11, 70, -12}},
  };
  uint32_t seq = sound_voices.voice_sequence;
  EXPECT_EQ(shout_trigger(t, 153), -1);
  EXPECT_EQ(sound_voices.voice_sequence, seq);
  for (int i = 0; i < SHOUT_COUNT; ++i) {
    SCOPED_TRACE(i);
    sound_stop_all();
    seq = sound_voices.voice_sequence;
    const uint32_t at = uint32_t(t.start[i]) + 1;  // late by a Tick: still due
    EXPECT_EQ(shout_trigger(t, at), i);
    EXPECT_EQ(t.triggered[i], 1);
    EXPECT_EQ(sounds_since(seq), expected[i]);
    // The same Tick again, and the next: nothing more.
    EXPECT_EQ(shout_trigger(t, at), -1);
    EXPECT_EQ(shout_trigger(t, at + 1), -1);
    EXPECT_EQ(sound_voices.voice_sequence, seq + uint32_t(expected[i].size()));
  }
}

TEST_F(ShoutTriggerTest, LateCallStartsAllFourInOrder) {
  ShoutTrack t = track_of({154, 700, 1162, 1554}, {0, -2, 3, -7});
  const uint32_t seq = sound_voices.voice_sequence;
  EXPECT_EQ(shout_trigger(t, 5000), 3);
  for (int32_t flag : t.triggered) EXPECT_EQ(flag, 1);
  EXPECT_EQ(sound_voices.voice_sequence, seq + 11);  // 2 + 2 + 3 + 4 voices
  // Eight voices keep the newest eight starts: shout 1's boom, shout 2's three, shout 3's four.
  const std::vector<Sound> newest = {
      {10, 150, -2}, {9, 215, 3},   {10, 150, 3},  {11, 70, -2},
      {9, 255, -7},  {10, 150, -7}, {9, 120, -19}, {11, 70, -12},
  };
  EXPECT_EQ(sounds_since(seq), newest);
  EXPECT_EQ(shout_trigger(t, 5000), -1);

  // A start read as unsigned: -1 never comes.
  ShoutTrack never = track_of({-1, 10, -1, -1}, {0, 0, 0, 0});
  EXPECT_EQ(shout_trigger(never, NEVER - 1), 1);
  EXPECT_EQ(never.triggered[0], 0);
}

// The bounding box of the pixels whose colour passes `keep`.
struct Box {
  int left = 320, right = -1, top = 200, bottom = -1;
  int count = 0;
};
template <typename F>
Box box_where(const uint8_t* pixels, F keep) {
  Box b;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      if (!keep(pixels[y * 320 + x])) continue;
      b.left = std::min(b.left, x);
      b.right = std::max(b.right, x);
      b.top = std::min(b.top, y);
      b.bottom = std::max(b.bottom, y);
      ++b.count;
    }
  }
  return b;
}

TEST(MouthDraw, AxesAndTongueAtClosedAndOpen) {
  struct Case {
    int32_t amount;
    int half_x, half_y;  // rx + m, ry + m
    int centre_row;      // cy
    int tongue;
  };
  // Anchor (160, -22) at scale 300, as in the close-up: cy = -22 + 142 + (300 * (2a/256) >> 8).
  const Case cases[] = {
      {0, 17 + 5, 21 + 5, 120, 132},
      {128, 19 + 5, 24 + 5, 121, 134},
      {256, 22 + 5, 28 + 5, 122, 136},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.amount);
    Canvas canvas;
    mouth_draw(c.amount, 160, -22, 300);
    const uint8_t* p = canvas.pixels();
    // The octagon's corners on the axes are whole pixels: the fill covers 2 (r + m) columns
    // and rows, from x - (rx + m) and cy - (ry + m).
    const Box all = box_where(p, [](uint8_t v) { return v != 0; });
    EXPECT_EQ(all.left, 160 - c.half_x);
    EXPECT_EQ(all.right, 160 + c.half_x - 1);
    EXPECT_EQ(all.top, c.centre_row - c.half_y);
    EXPECT_EQ(all.bottom, c.centre_row + c.half_y - 1);
    EXPECT_EQ(p[c.centre_row * 320 + all.left], 2);  // the outline colour at the left corner
    // Only the three colours of the mouth.
    EXPECT_EQ(box_where(p, [](uint8_t v) { return v != 0 && v != 2 && v < 129; }).count, 0);
    // The tongue: a disc of radius 2rx/3 centred ry/3 below cy in its colour, the shadow in 129.
    const int rx = c.half_x - 5, ry = c.half_y - 5;
    const uint8_t tongue = uint8_t(c.tongue);
    const Box t = box_where(p, [&](uint8_t v) { return v == tongue || v == 129; });
    EXPECT_EQ(t.left, 160 - 2 * rx / 3);
    EXPECT_EQ(t.right, 160 + 2 * rx / 3);
    EXPECT_EQ(t.top, c.centre_row + ry / 3 - 2 * rx / 3);
    EXPECT_EQ(p[(c.centre_row + ry / 3 - 2 * rx / 3) * 320 + 160], tongue);
    EXPECT_GT(box_where(p, [](uint8_t v) { return v == 129; }).count, 0);
    EXPECT_EQ(box_where(p, [&](uint8_t v) { return v >= 130 && v != tongue; }).count, 0);
  }
}

TEST(MouthDraw, ShadowSitsBelowTheTongueCentre) {
  Canvas canvas;
  mouth_draw(0, 100, 0, 300);  // cy 142, ry 21, rx 17: shadow centre (100, 153), radius 5
  const Box s = box_where(canvas.pixels(), [](uint8_t v) { return v == 129; });
  EXPECT_EQ(s.left, 95);
  EXPECT_EQ(s.right, 105);
  EXPECT_EQ(s.top, 148);
  EXPECT_EQ(s.bottom, 158);
}
}  // namespace
