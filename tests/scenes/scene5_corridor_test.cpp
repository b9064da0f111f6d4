// Scene 5, the corridor, run through its driver on a hand-moved clock: the arch outline, the
// glow backdrop, the melody and its reflecting steps, the walk that stops with its booms, the
// eye that opens and dilates, the glow colours and the fade in.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <map>
#include <vector>

#include "core/alloc.h"
#include "render/rng.h"
#include "scenes/scene5_corridor.h"
#include "scenes/scene_driver.h"
#include "scenes/sequencer.h"
#include "sound/blaster.h"
#include "sound/capture.h"
#include "sound/instruments/instrument_table.h"
#include "sound/voices.h"
#include "support/scene_fixture.h"
#include "timer/tick_clock.h"
#include "video/frame_buffer.h"
#include "video/palette.h"

namespace {

struct Cue {
  int32_t slot, volume, pitch;
};

// What one frame of the scene left: the colours it used, the walk, the sounds it started and
// the shown palette; whole pictures only for the frames the tests look at.
struct Frame {
  uint32_t elapsed;
  std::array<int, 256> colour_count;
  int32_t travel;
  std::vector<Cue> cues;
  std::vector<uint8_t> palette;
};
std::vector<Frame> frames;
std::map<uint32_t, std::vector<uint8_t>> pictures;  // by elapsed
const uint32_t KEPT_PICTURES[] = {1118, 1120, 1150, 1188, 1366, 2238};

void frame_probe(uint32_t elapsed, ScenePhase phase, int progress) {
  const uint32_t sequence = sound_voices.voice_sequence;
  scene5_frame(elapsed, phase, progress);
  Frame f{elapsed, {}, scene5.corridor_travel, {}, {}};
  for (int i = 0; i < FRAME_BYTES; ++i) ++f.colour_count[draw_target[i]];
  // Started in this frame, in start order.
  for (const Voice* v : voices_started_since(sequence))
    f.cues.push_back({v->slot, v->volume, v->pitch});
  f.palette = shown_palette();
  frames.push_back(std::move(f));
  for (uint32_t e : KEPT_PICTURES) {
    if (e == elapsed) pictures[e] = drawn_picture();
  }
}
const SceneUnit probe = {.init = scene5_init, .frame = frame_probe, .cleanup = scene5_cleanup};

int32_t pitch_of(int32_t semitones) { return pitch_from_semitones(semitones); }

const Frame& frame_at(uint32_t elapsed) { return frame_in(frames, elapsed); }

class CorridorTest : public SceneTest {
 protected:
  CorridorTest() : SceneTest(5, probe) {}
  void SetUp() override {
    SceneTest::SetUp();
    show_seed_reset();
    frames.clear();
    pictures.clear();
  }
  void TearDown() override { SceneTest::TearDown(); }
  // The whole scene: its frames at elapsed 2 to 2238.
  void run_showing() {
    ASSERT_NO_FATAL_FAILURE(SceneTest::run_showing());
    ASSERT_EQ(frames.front().elapsed, 2u);
    ASSERT_EQ(frames.back().elapsed, 2238u);
  }
  static std::vector<Cue> cues_of(const Frame& f, int32_t instrument) {
    std::vector<Cue> out;
    for (const Cue& c : f.cues) {
      if (c.slot == instrument_handle(instrument)) out.push_back(c);
    }
    return out;
  }
};

TEST(CorridorArch, PointsAreThoseOfAPointedArch) {
  scene5_reset();
  corridor_arch_fill();
  const int32_t x[ARCH_POINTS] = {-256, -248, -226, -187, -137, -76, -1};
  const int32_t y[ARCH_POINTS] = {0, 87, 172, 255, 327, 389, 442};
  for (int i = 0; i < ARCH_POINTS; ++i) {
    EXPECT_EQ(scene5.arch_x[i], x[i]) << i;
    EXPECT_EQ(scene5.arch_y[i], y[i]) << i;
  }
}

TEST(CorridorBackdrop, RadialGlowFrom224AtTheCentreTo255) {
  std::vector<uint8_t> glow(FRAME_BYTES);
  corridor_backdrop_fill(glow.data());
  auto at = [&](int x, int y) { return int(glow[size_t(y * 320 + x)]); };
  EXPECT_EQ(at(160, 96), 224);
  for (auto [x, y] : {std::pair{0, 0}, {319, 0}, {0, 199}, {319, 199}, {0, 96}, {319, 96}}) {
    EXPECT_EQ(at(x, y), 255) << x << "," << y;
  }
  EXPECT_EQ(at(160, 0), 252);    // 144 rows of 1.5 above the centre: distance 144
  EXPECT_EQ(at(160, 199), 254);  // (597 - 288) / 2 = 154 below
  EXPECT_EQ(at(165, 96), 225);   // one step every 5 pixels
  EXPECT_EQ(at(164, 96), 224);
  // Every pixel against a floating-point distance: rows count 1.5 times, halves dropped.
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const double h = std::trunc((3.0 * y - 288.0) / 2.0);
      const int step = int(std::floor(std::sqrt(h * h + (x - 160.0) * (x - 160.0)))) / 5;
      ASSERT_EQ(at(x, y), 224 + std::min(step, 31)) << x << "," << y;
    }
  }
}

TEST_F(CorridorTest, MelodyFrom126UntilBefore2030WithWanderingSteps) {
  run_showing();
  std::vector<uint32_t> times;
  std::vector<int> steps;  // melody_scale index of each note, found from its pitch
  for (const Frame& f : frames) {
    for (const Cue& c : cues_of(f, 4)) {
      times.push_back(f.elapsed);
      EXPECT_GE(c.volume, 70);
      EXPECT_LE(c.volume, 99);
      const int32_t* found = std::find_if(melody_scale, melody_scale + MELODY_STEPS,
                                          [&](int32_t k) { return pitch_of(k) == c.pitch; });
      ASSERT_NE(found, melody_scale + MELODY_STEPS) << "pitch " << c.pitch;
      steps.push_back(int(found - melody_scale));
    }
  }
  ASSERT_GT(times.size(), 10u);
  EXPECT_EQ(times.front(), 126u);
  EXPECT_LT(times.back(), 2030u);
  EXPECT_GE(times.back(), 2030u - 137u);  // the note after the last one fell due from 2030
  for (size_t i = 1; i < times.size(); ++i) {
    // The next note is due 91..136 Ticks later and sounds at the first frame from then.
    EXPECT_GE(times[i] - times[i - 1], 91u) << i;
    EXPECT_LE(times[i] - times[i - 1], 137u) << i;
  }
  int previous = 5;
  for (size_t i = 0; i < steps.size(); ++i) {
    const int s = steps[i];
    const bool stepped = std::abs(s - previous) <= 2;
    const bool reflected = (s == 1 && previous <= 1) || (s == 7 && previous >= 7);
    EXPECT_TRUE(stepped || reflected) << previous << " -> " << s << " at note " << i;
    previous = s;
  }
}

TEST_F(CorridorTest, MelodyIndexLeavingTheScaleReflectsToOneOrSeven) {
  scene5_init();
  int reflections = 0;
  for (int32_t start : {0, 1, 7, 8}) {
    for (int trial = 0; trial < 100; ++trial) {
      scene5.melody_index = start;
      scene5.melody_next = 200;
      Rng peek = scene5.rng;
      const int32_t move = rng_range(peek, -2, 2);
      int32_t expected = start + move;
      if (expected < 0) expected = 1;
      if (expected > 8) expected = 7;
      reflections += expected != start + move;

      const uint32_t sequence = sound_voices.voice_sequence;
      melody_step(300, 91, 70);
      ASSERT_EQ(sound_voices.voice_sequence, sequence + 1);
      EXPECT_EQ(scene5.melody_index, expected) << start << " moved " << move;
      int started = 0;
      for (const Voice& v : sound_voices.voices) {
        if (v.active && v.sequence == sequence) {
          EXPECT_EQ(v.pitch, pitch_of(melody_scale[expected]));
          ++started;
        }
      }
      EXPECT_EQ(started, 1);
      EXPECT_GE(scene5.melody_next, 300u + 91u);
      EXPECT_LE(scene5.melody_next, 300u + 91u + 45u);
    }
  }
  EXPECT_GT(reflections, 20);
  // Not before the next note is due, and never from Tick 2030.
  const uint32_t sequence = sound_voices.voice_sequence;
  scene5.melody_next = 500;
  melody_step(499, 91, 70);
  scene5.melody_next = 0;
  melody_step(2030, 91, 70);
  melody_step(5000, 91, 70);
  EXPECT_EQ(sound_voices.voice_sequence, sequence);
  scene5_cleanup();
}

TEST_F(CorridorTest, WalkSlowsAndStandsStillFrom1120WithABoomPerArch) {
  run_showing();
  int32_t travel = 0;
  int booms = 0;
  uint32_t last_boom = 0;
  for (const Frame& f : frames) {
    const int32_t s = f.travel - travel;
    // 7 units a frame until 630, then 7 - (a - 630) * 7 / 490 down to 0 at 1120.
    const int32_t expected =
        f.elapsed <= 630 ? 7 : std::max(0, 7 - int32_t((f.elapsed - 630) * 7 / 490));
    EXPECT_EQ(s, expected) << f.elapsed;
    const std::vector<Cue> boom = cues_of(f, 10);
    EXPECT_EQ(boom.size(), f.travel / 64 != travel / 64 ? 1u : 0u) << f.elapsed;
    for (const Cue& c : boom) {
      EXPECT_EQ(c.volume, 70);
      EXPECT_EQ(c.pitch, pitch_of(-12));
      ++booms;
      last_boom = f.elapsed;
    }
    travel = f.travel;
  }
  EXPECT_EQ(frame_at(630).travel, 7 * 315);
  EXPECT_EQ(frame_at(1118).travel - frame_at(1116).travel, 1);
  EXPECT_EQ(travel, 3178);
  EXPECT_EQ(booms, 3178 / 64);
  EXPECT_EQ(last_boom, 1042u);
  // From 1120 on the arches stand still: the picture holds until the eye opens.
  EXPECT_EQ(pictures[1120], pictures[1118]);
  EXPECT_EQ(pictures[1150], pictures[1120]);
  EXPECT_EQ(pictures[1188], pictures[1120]);
}

TEST_F(CorridorTest, ArchesStandFarToNearInPerspective) {
  run_showing();
  // Standing still, 3178 units walked: every arch 42 units nearer than its slot.
  const std::vector<uint8_t>& still = pictures[1120];
  auto at = [&](int x, int y) { return int(still[size_t(y * 320 + x)]); };
  // The four farthest arches, 982, 918, 854 and 790 deep: half-widths 9 to 12, posts two
  // columns wide in the colours 119, 117, 116 and 114, each nearer post over the farther one.
  const int left[] = {151, 150, 149, 148};
  const int right[] = {168, 169, 170, 171};
  const int colours[] = {119, 117, 116, 114};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(at(left[i], 115), colours[i]) << left[i];
    EXPECT_EQ(at(right[i], 115), colours[i]) << right[i];
  }
  // The arch 534 deep: half-width 17, posts at 143 and 177 from the horizon to row 131 in
  // colour 109, its keystone a diamond round (160, 83) in colour 178, over the keystone of the
  // arch behind it (598 deep, colour 179), which shows below it.
  for (int x : {142, 143, 176, 177}) {
    EXPECT_EQ(at(x, 112), 109) << x;
    EXPECT_EQ(at(x, 131), 109) << x;
    EXPECT_NE(at(x, 132), 109) << x;
  }
  for (auto [x, y] : {std::pair{159, 83}, {160, 83}, {160, 82}}) {
    EXPECT_EQ(at(x, y), 178) << x << "," << y;
  }
  EXPECT_EQ(at(160, 84), 179);
}

TEST_F(CorridorTest, EyeOpensFrom1190ToRadius34In175Ticks) {
  EXPECT_EQ(eye_size(1189, 34).r, 0);
  EXPECT_EQ(eye_size(1189, 34).p, 0);
  EXPECT_EQ(eye_size(1190, 34).r, 0);
  EXPECT_EQ(eye_size(1195, 34).r, 1);
  EXPECT_EQ(eye_size(1196, 34).r, 2);
  EXPECT_EQ(eye_size(1364, 34).r, 33);
  EXPECT_EQ(eye_size(1365, 34).r, 34);
  EXPECT_EQ(eye_size(2239, 34).r, 34);
  run_showing();
  // The eye's white (126) and red ring (150) appear nowhere else in the scene: not before its
  // radius reaches 2, then in every frame until the dilation.
  for (const Frame& f : frames) {
    if (f.elapsed > 1925) break;
    const bool drawn = f.elapsed >= 1196;
    EXPECT_EQ(f.colour_count[126] > 0, drawn) << f.elapsed;
    if (!drawn) {
      EXPECT_EQ(f.colour_count[150], 0) << f.elapsed;
    }
  }
  // Full size: on the centre row the white reaches 34 pixels out, the dark rim 3 more.
  const std::vector<uint8_t>& eye = pictures[1366];
  auto at = [&](int x) { return int(eye[size_t(100 * 320 + x)]); };
  EXPECT_EQ(at(160 + 34), 126);
  EXPECT_EQ(at(160 - 34), 126);
  for (int d = 35; d <= 37; ++d) {
    EXPECT_EQ(at(160 + d), 2) << d;
    EXPECT_EQ(at(160 - d), 2) << d;
  }
  EXPECT_NE(at(160 + 38), 2);
  EXPECT_NE(at(160 - 38), 2);
  EXPECT_EQ(at(160 + 33), 150);  // the red ring from 25 to 33
  EXPECT_EQ(at(160 + 25), 150);
  EXPECT_EQ(at(160 + 24), 172);  // the dark blue ring from 17 to 24
  EXPECT_EQ(at(160 - 17), 172);
  EXPECT_EQ(at(160 + 16), 180);  // the light blue left between it and the pupil
  EXPECT_EQ(at(160 - 12), 180);
  EXPECT_EQ(at(160 + 11), 2);  // the pupil, radius 11 at this Tick
  EXPECT_EQ(at(160), 2);
}

TEST_F(CorridorTest, PupilPassesTheEyeAfter1925AndTheHighlightIsGone) {
  run_showing();
  // Before the dilation the pupil stays inside the eye and the highlight shows.
  for (uint32_t a = 1196; a <= 1925; ++a) {
    const EyeSize e = eye_size(a, 34);
    EXPECT_LT(e.p, e.r) << a;
  }
  uint32_t passed = 0;
  for (uint32_t a = 1926; a < 2240; ++a) {
    const EyeSize e = eye_size(a, 34);
    if (passed == 0 && e.p >= e.r) passed = a;
    if (passed != 0) {
      EXPECT_GE(e.p, e.r) << a;  // and it stays past
    }
  }
  ASSERT_GT(passed, 1925u);
  EXPECT_GE(eye_size(2239, 34).p, 260);
  for (const Frame& f : frames) {
    if (f.elapsed < 1196) continue;
    const bool highlight = f.colour_count[1] > 0;
    EXPECT_EQ(highlight, f.elapsed < passed) << f.elapsed;
  }
  // In the end the pupil covers the whole picture.
  EXPECT_EQ(frame_at(2238).colour_count[2], FRAME_BYTES);
}

TEST_F(CorridorTest, GlowSpreadsAndTheSceneFadesIn) {
  run_showing();
  Palette standard[PALETTE_BYTES];
  palette_standard(standard);
  struct Case {
    uint32_t elapsed;
    int entry;
    std::array<int, 3> rgb;
  };
  const Case cases[] = {
      // Opening, progress 500, level 118: the glow centre at gain 45.
      {70, 224, {20, 19, 16}},
      // Main, level 236: the centre at full gain, the middle of the ramp at 32 and then 51.
      {1120, 224, {58, 55, 46}},
      {1120, 240, {14, 13, 13}},
      {2238, 240, {23, 22, 21}},
      {1120, 255, {0, 0, 0}},  // the outermost entry is held at gain 4
  };
  for (const Case& c : cases) {
    const Frame& f = frame_at(c.elapsed);
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(f.palette[size_t(3 * c.entry + k)], c.rgb[size_t(k)])
          << c.elapsed << " entry " << c.entry << " component " << k;
    }
  }
  // Entries outside the glow are the standard ones at the level.
  const std::pair<uint32_t, int> levels[] = {
      {2, 3}, {70, 118}, {138, 232}, {140, 236}, {2238, 236}};
  for (auto [elapsed, level] : levels) {
    for (int i = 0; i < 224 * 3; ++i) {
      ASSERT_EQ(frame_at(elapsed).palette[size_t(i)], (standard[i] * level) >> 8) << elapsed;
    }
  }
}

TEST_F(CorridorTest, WithoutItsBackdropTheSceneIsBlackAndSilent) {
  mem_fail_after(1);  // the backdrop is the set-up's only allocation
  const uint32_t sequence = sound_voices.voice_sequence;
  run_showing();
  EXPECT_EQ(scene5.corridor_backdrop, nullptr);
  for (const Frame& f : frames) ASSERT_EQ(f.colour_count[0], FRAME_BYTES) << f.elapsed;
  EXPECT_EQ(sound_voices.voice_sequence, sequence);
}

TEST_F(CorridorTest, SecondShowingWalksAndPlaysTheSameAgain) {
  run_showing();
  std::vector<Frame> first = frames;
  frames.clear();
  run_showing();
  ASSERT_EQ(frames.size(), first.size());
  for (size_t i = 0; i < frames.size(); ++i) {
    ASSERT_EQ(frames[i].travel, first[i].travel) << frames[i].elapsed;
    ASSERT_EQ(frames[i].colour_count, first[i].colour_count) << frames[i].elapsed;
    ASSERT_EQ(frames[i].cues.size(), first[i].cues.size()) << frames[i].elapsed;
  }
  EXPECT_EQ(scene5.corridor_backdrop, nullptr);  // freed by the cleanup
}
}  // namespace
