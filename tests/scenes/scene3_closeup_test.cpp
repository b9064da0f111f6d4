// Scene 3, the close-up, run through its driver on a hand-moved clock with the sound mixed one
// Tick at a time as when recording: the strobes and their black frames, the cut-off of the
// first three shouts, the red tint by envelope, the fades, the view without the mouth layer and
// the scene without a view.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "core/alloc.h"
#include "effects/display_list.h"
#include "effects/shade_tables.h"
#include "effects/shout.h"
#include "render/rng.h"
#include "scenes/scene3_closeup.h"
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
const SceneTiming& TIMING = scene3_row.timing;
constexpr uint32_t CLOSING_START = 2170 - 126;

// Active voices of the shout instruments 9, 10 and 11.
int shout_voices() {
  int n = 0;
  for (const Voice& v : sound_voices.voices) {
    const int32_t i = instrument_of_slot(v.slot);
    n += v.active && (i == 9 || i == 10 || i == 11);
  }
  return n;
}

// What one frame left.
struct Frame {
  uint32_t elapsed;
  ScenePhase phase;
  int progress;
  bool black;
  uint32_t strobe_before, strobe_after;
  int strobe_shout;
  int shout_voices_before, shout_voices_after;
  std::vector<VoiceStart> started;
  int32_t envelope;
  int loudest;
  std::vector<uint8_t> palette;
};
std::vector<Frame> frames;

void frame_probe(uint32_t elapsed, ScenePhase phase, int progress) {
  Frame f{};
  f.elapsed = elapsed;
  f.phase = phase;
  f.progress = progress;
  f.strobe_before = scene3.strobe_until;
  f.shout_voices_before = shout_voices();
  const uint32_t seq = sound_voices.voice_sequence;
  scene3_frame(elapsed, phase, progress);
  f.black = drawn_black();
  f.strobe_after = scene3.strobe_until;
  f.strobe_shout = scene3.strobe_shout;
  f.shout_voices_after = shout_voices();
  f.started = started_since(seq);
  f.loudest = 0;
  f.envelope = shout_envelope(scene3.shouts, elapsed, f.loudest);
  f.palette = shown_palette();
  frames.push_back(std::move(f));
}
const SceneUnit probe = {.init = scene3_init, .frame = frame_probe, .cleanup = scene3_cleanup};

class CloseupTest : public SceneTest {
 protected:
  // Sound is mixed one Tick at a time, as when recording.
  CloseupTest() : SceneTest(3, probe, Mixed) {}
  void SetUp() override {
    SceneTest::SetUp();
    frames.clear();
  }
  void TearDown() override {
    rng_reset();
    SceneTest::TearDown();
  }
  void run_showing() {
    ASSERT_NO_FATAL_FAILURE(SceneTest::run_showing());
    EXPECT_EQ(scene3.closeup_view, nullptr);  // the cleanup freed it
  }
};

constexpr uint32_t SEEDS[] = {1, 2, 3, SHOW_SEED, 0xDEADBEEF, 77, 4096, 31337};

TEST_F(CloseupTest, StrobesLast36To47TicksAndBlankAboutFourFramesInFive) {
  std::set<uint32_t> lengths;
  int strobe_frames = 0, strobe_black = 0;
  for (uint32_t seed : SEEDS) {
    SCOPED_TRACE(seed);
    show_seed = seed;
    frames.clear();
    run_showing();
    int strobes = 0;
    for (const Frame& f : frames) {
      if (f.strobe_after != 0 && f.strobe_after != f.strobe_before) {  // a shout started
        ++strobes;
        const uint32_t length = f.strobe_after - f.elapsed;
        EXPECT_GE(length, 36u) << f.elapsed;
        EXPECT_LE(length, 47u) << f.elapsed;
        lengths.insert(length);
        // The crackle cue opens the strobe after the shout's own sounds.
        ASSERT_FALSE(f.started.empty());
      }
      if (f.strobe_after != 0 && f.elapsed < f.strobe_after) {
        ++strobe_frames;
        strobe_black += f.black;
      } else if (f.envelope <= 160) {
        EXPECT_FALSE(f.black) << f.elapsed;  // no strobe, no dropout: the close-up shows
      }
    }
    EXPECT_EQ(strobes, 4);
  }
  EXPECT_GE(lengths.size(), 8u);  // the draw spreads the lengths over the range
  // Four in five blanked by the strobe, and a few of the rest dropped out at the shout's peak.
  const double black = double(strobe_black) / strobe_frames;
  EXPECT_GT(black, 0.74) << strobe_black << "/" << strobe_frames;
  EXPECT_LT(black, 0.89) << strobe_black << "/" << strobe_frames;
}

TEST_F(CloseupTest, FirstThreeShoutsAreCutWhenTheirStrobeEndsTheLastIsNot) {
  for (uint32_t seed : SEEDS) {
    SCOPED_TRACE(seed);
    show_seed = seed;
    frames.clear();
    run_showing();
    const std::vector<VoiceStart> switch_on = {{6, 120, pitch_from_semitones(17)}};
    int ends = 0;
    for (const Frame& f : frames) {
      if (f.strobe_before == 0 || f.strobe_after != 0) continue;
      ++ends;
      EXPECT_EQ(f.started, switch_on) << f.elapsed;
      if (f.strobe_shout < 3) {
        EXPECT_EQ(f.shout_voices_after, 0) << f.elapsed;
      } else {
        // The switch-on sound may take the place of the oldest voice, nothing more.
        EXPECT_GE(f.shout_voices_after, f.shout_voices_before - 1) << f.elapsed;
      }
    }
    EXPECT_EQ(ends, 4);
  }
}

TEST_F(CloseupTest, StrobeEndStopsTheShoutSoundsOnlyForTheFirstThree) {
  for (int shout = 0; shout < SHOUT_COUNT; ++shout) {
    SCOPED_TRACE(shout);
    scene3_init();
    ASSERT_NE(scene3.closeup_view, nullptr);
    for (int32_t& flag : scene3.shouts.triggered) flag = 1;  // no shout starts
    scene3.strobe_until = 600;
    scene3.strobe_shout = shout;
    sound_stop_all();
    instrument_play(9, 215, 0);
    instrument_play(10, 150, 0);
    instrument_play(11, 70, -5);
    instrument_play(7, 130, 12);  // a crackle plays on
    const uint32_t seq = sound_voices.voice_sequence;
    scene3_frame(598, ScenePhase::Main, 500);  // still in the strobe
    EXPECT_EQ(scene3.strobe_until, 600u);
    EXPECT_EQ(shout_voices(), 3);
    scene3_frame(600, ScenePhase::Main, 500);  // the strobe ends
    EXPECT_EQ(scene3.strobe_until, 0u);
    EXPECT_EQ(shout_voices(), shout < 3 ? 0 : 3);
    const std::vector<VoiceStart> started = started_since(seq);
    ASSERT_FALSE(started.empty());
    EXPECT_EQ(started.back(), (VoiceStart{6, 120, pitch_from_semitones(17)}));
    int crackles = 0;
    for (const Voice& v : sound_voices.voices)
      crackles += v.active && instrument_of_slot(v.slot) == 7;
    EXPECT_GE(crackles, 1);
    scene3_cleanup();
  }
}

TEST_F(CloseupTest, TintFollowsTheLoudestShoutAndTheFadesTheirTimes) {
  show_seed = SHOW_SEED;
  run_showing();
  Palette standard[PALETTE_BYTES];
  palette_standard(standard);
  // The tint at a shout's hold grows with each shout.
  const int hold_tint[SHOUT_COUNT] = {12, 19, 25, 32};
  std::vector<std::vector<uint8_t>> expected;
  for (const Frame& f : frames) {
    int level = 236;
    if (f.elapsed < 42) level = int(f.elapsed * 1000 / 42) * 236 / 1000;
    if (f.elapsed >= CLOSING_START)
      level = 236 * (1000 - int((f.elapsed - CLOSING_START) * 1000 / 126)) / 1000;
    int tint = f.envelope * (f.loudest + 2) / 5 / 8;
    if (f.envelope == 256) {
      EXPECT_EQ(tint, hold_tint[f.loudest]);
    }
    palette_fade(standard, level, 63, 6, 4, tint);
    EXPECT_EQ(f.palette, shown_palette()) << f.elapsed;
    if (f.envelope == 0) {  // between shouts: the plain faded palette
      palette_fade(standard, level, 0, 0, 0, 0);
      EXPECT_EQ(f.palette, shown_palette()) << f.elapsed;
    }
  }
  int silent = 0, tinted = 0;
  for (const Frame& f : frames) (f.envelope == 0 ? silent : tinted)++;
  EXPECT_GT(silent, 500);
  EXPECT_GT(tinted, 300);
  // The Closing ends all but black; the Opening starts so.
  EXPECT_LE(*std::max_element(frames.back().palette.begin(), frames.back().palette.end()), 1);
  EXPECT_EQ(frames.back().elapsed, 2168u);
  EXPECT_EQ(frames.back().phase, ScenePhase::Closing);
  EXPECT_LE(*std::max_element(frames.front().palette.begin(), frames.front().palette.end()), 3);
}

TEST_F(CloseupTest, WithoutAViewTheSceneIsBlackAndSilentAndRunsOn) {
  mem_fail_all(true);
  scene_drive(TIMING, probe, state);  // the set-up: no buffer
  mem_fail_all(false);
  EXPECT_EQ(scene3.closeup_view, nullptr);
  const uint32_t seq = sound_voices.voice_sequence;
  run_showing();
  EXPECT_EQ(frames.size(), 1084u);
  for (const Frame& f : frames) EXPECT_TRUE(f.black) << f.elapsed;
  EXPECT_EQ(sound_voices.voice_sequence, seq);
}

TEST_F(CloseupTest, ViewLeavesOutTheMouthLayerAndRestoresTheTarget) {
  display_list_reset();
  ASSERT_EQ(display_list_alloc(), 1);
  display_list.layer = 4;
  dl_disc(200, 0, 100, 10);  // the mouth: left out
  display_list.layer = 3;
  dl_disc(201, -50, 100, 10);
  display_list.layer = 5;
  dl_disc(202, 50, 100, 10);
  FrameBuffer* target = draw_target;
  std::fill(target, target + FRAME_BYTES, uint8_t(9));
  FrameBuffer* view = closeup_build(160, -22, 300);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(draw_target, target);
  EXPECT_TRUE(std::all_of(target, target + FRAME_BYTES, [](uint8_t v) { return v == 9; }));
  // Figure unit v lands at offset + (v * 300 >> 8): (0, 100) at (160, 95); radius 10 is 12.
  EXPECT_EQ(std::count(view, view + FRAME_BYTES, 200), 0);
  EXPECT_EQ(view[95 * 320 + 160 - 58], 201);
  EXPECT_EQ(view[95 * 320 + 160 + 58], 202);
  EXPECT_EQ(view[(95 + 12) * 320 + 160 + 58], 202);
  EXPECT_NE(view[(95 + 13) * 320 + 160 + 58], 202);
  mem_free(view);
  display_list_reset();

  mem_fail_after(1);
  EXPECT_EQ(closeup_build(160, -22, 300), nullptr);
  EXPECT_EQ(draw_target, target);
}
}  // namespace
