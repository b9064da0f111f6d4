// Scene 8, the storm: paint runs on the melting view against a plain column shift, the runs,
// tears and bleached rows of a frame against a replay of the scene's draws, the lightning
// schedule and its thunder, the closing rumble and fades, and the scene without a view.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/alloc.h"
#include "effects/shade_tables.h"
#include "render/rng.h"
#include "scenes/scene8_storm.h"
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
const SceneTiming& TIMING = scene8_row.timing;
constexpr uint32_t CLOSING_START = 2520 - 245;

using Picture = std::vector<uint8_t>;

// A picture in which every pixel differs from its neighbours above and below.
Picture pattern() {
  Picture p(FRAME_BYTES);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) p[size_t(y * 320 + x)] = uint8_t(x * 7 + y * 13 + 1);
  }
  return p;
}
Picture view_copy() { return Picture(scene8.melting_view, scene8.melting_view + FRAME_BYTES); }
void view_set(const Picture& p) { std::copy(p.begin(), p.end(), scene8.melting_view); }

// The column x below row y slid down by n: rows y..199-n move to y+n..199, the rest stays.
void slide(Picture& p, int x, int y, int n) {
  if (x < 0 || x > 319 || y < 0 || y + n > 199) return;
  std::vector<uint8_t> column(200);
  for (int r = 0; r < 200; ++r) column[size_t(r)] = p[size_t(r * 320 + x)];
  for (int r = y + n; r < 200; ++r) p[size_t(r * 320 + x)] = column[size_t(r - n)];
}

struct Frame {
  uint32_t elapsed;
  ScenePhase phase;
  int progress;
  bool black;
  uint32_t flash_before, flash_after;
  std::vector<VoiceStart> started;
  std::vector<uint8_t> palette;
};
std::vector<Frame> frames;

void frame_probe(uint32_t elapsed, ScenePhase phase, int progress) {
  Frame f{};
  f.elapsed = elapsed;
  f.phase = phase;
  f.progress = progress;
  f.flash_before = scene8.flash_until;
  const uint32_t seq = sound_voices.voice_sequence;
  scene8_frame(elapsed, phase, progress);
  f.black = drawn_black();
  f.flash_after = scene8.flash_until;
  f.started = started_since(seq);
  f.palette = shown_palette();
  frames.push_back(std::move(f));
}
const SceneUnit probe = {.init = scene8_init, .frame = frame_probe, .cleanup = scene8_cleanup};

class StormTest : public SceneTest {
 protected:
  // Sound is mixed one Tick at a time, as when recording.
  StormTest() : SceneTest(8, probe, Mixed) {}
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
    EXPECT_EQ(scene8.melting_view, nullptr);  // the cleanup freed it
  }
};

TEST_F(StormTest, PaintRunSlidesTheColumnBelowItsRow) {
  scene8_init();
  ASSERT_NE(scene8.melting_view, nullptr);
  struct Case {
    const char* name;
    int x, y, n;
    bool changes;
  };
  const Case cases[] = {
      {"left of the screen", -1, 10, 1, false}, {"right of the screen", 320, 10, 1, false},
      {"above the screen", 5, -1, 1, false},    {"far above", 5, -150, 2, false},
      {"y + n = 200", 5, 198, 2, false},        {"y + n = 200 by one", 5, 199, 1, false},
      {"below the screen", 5, 250, 1, false},   {"zero length", 5, 10, 0, false},
      {"last pixel only", 5, 197, 2, true},     {"whole column", 0, 0, 1, true},
      {"right edge", 319, 100, 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Picture before = pattern();
    view_set(before);
    paint_run(c.x, c.y, c.n);
    Picture expected = before;
    if (c.changes) slide(expected, c.x, c.y, c.n);
    EXPECT_EQ(view_copy() != before, c.changes);
    EXPECT_EQ(view_copy(), expected);
  }
  // The last pixel only: row 199 takes row 197's pixel; row 198 keeps its own.
  view_set(pattern());
  paint_run(5, 197, 2);
  EXPECT_EQ(scene8.melting_view[199 * 320 + 5], pattern()[197 * 320 + 5]);
  EXPECT_EQ(scene8.melting_view[198 * 320 + 5], pattern()[198 * 320 + 5]);

  // Runs add up: a later run moves pixels an earlier one moved.
  Picture expected = pattern();
  view_set(expected);
  const int runs[][3] = {{40, 20, 2}, {40, 10, 1}, {40, 30, 2}, {41, 0, 1}};
  for (const auto& r : runs) {
    paint_run(r[0], r[1], r[2]);
    slide(expected, r[0], r[1], r[2]);
  }
  EXPECT_EQ(view_copy(), expected);
  EXPECT_EQ(scene8.melting_view[199 * 320 + 40], pattern()[194 * 320 + 40]);
  scene8_cleanup();
  paint_run(5, 5, 1);  // without a view: nothing, and nothing breaks
}

TEST_F(StormTest, RunsTearsAndBleachedRowsGrowThroughTheScene) {
  show_seed = SHOW_SEED;
  scene8_init();
  ASSERT_NE(scene8.melting_view, nullptr);
  uint8_t bleach[256];
  tint_table(bleach, 60, 58, 54, 22);
  EXPECT_TRUE(std::equal(bleach, bleach + 256, scene8.bleach_tint));

  struct Case {
    uint32_t elapsed;
    ScenePhase phase;
    int progress;
    int runs, rows;
  };
  // Frames in the order they come, so that the melt accumulates.
  const Case cases[] = {
      {2, ScenePhase::Opening, 11, 12, 1},      {4, ScenePhase::Opening, 22, 12, 1},
      {28, ScenePhase::Opening, 160, 13, 1},    {420, ScenePhase::Main, 116, 27, 2},
      {1260, ScenePhase::Main, 516, 57, 4},     {2100, ScenePhase::Main, 916, 87, 6},
      {2518, ScenePhase::Closing, 991, 101, 6},
  };
  Picture expected = pattern();
  view_set(expected);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.elapsed);
    Rng r = scene8.rng;  // replay the frame's draws
    for (int i = 0; i < c.runs; ++i) {
      const int n = 1 + int(rng_below(r, 2));
      const int y = int(rng_below(r, 200));
      const int x = int(rng_below(r, 320));
      slide(expected, x, y, n);
    }
    for (int eye_x : {134, 185}) {
      for (int k = 0; k < 3; ++k) {
        const int y = 71 + int(rng_below(r, 12));
        const int x = eye_x + rng_range(r, -14, 14);
        slide(expected, x, y, 2);
      }
    }
    for (int i = 0; i < c.rows; ++i) {
      const size_t row = rng_below(r, 200) * 320;
      for (size_t x = 0; x < 320; ++x) expected[row + x] = bleach[expected[row + x]];
    }
    scene8_frame(c.elapsed, c.phase, c.progress);
    ASSERT_EQ(view_copy(), expected);
  }
  scene8_cleanup();
}

TEST_F(StormTest, LightningFirstIn350To489ThenEvery455To664NeverInTheClosing) {
  for (uint32_t seed : {1u, 2u, 3u, SHOW_SEED, 0xDEADBEEFu, 77u}) {
    SCOPED_TRACE(seed);
    show_seed = seed;
    frames.clear();
    state = {};
    // The set-up alone, to read the first lightning's time.
    scene_drive(TIMING, probe, state);
    const uint32_t first = scene8.next_flash;
    EXPECT_GE(first, 350u);
    EXPECT_LE(first, 489u);
    fixed_time_advance();
    run_showing();

    Palette standard[PALETTE_BYTES];
    palette_standard(standard);
    std::vector<uint32_t> flashes;
    for (const Frame& f : frames) {
      std::vector<VoiceStart> thunder;
      for (const VoiceStart& s : f.started) {
        if (s.instrument == 10) thunder.push_back(s);
      }
      if (f.flash_after != f.flash_before) {
        flashes.push_back(f.elapsed);
        EXPECT_NE(f.phase, ScenePhase::Closing);
        EXPECT_GE(f.flash_after, f.elapsed + 4);
        EXPECT_LE(f.flash_after, f.elapsed + 9);
        ASSERT_EQ(thunder.size(), 1u);
        EXPECT_EQ(thunder[0].volume, 230);
        EXPECT_GE(thunder[0].pitch, pitch_from_semitones(-11));
        EXPECT_LE(thunder[0].pitch, pitch_from_semitones(-7));
      } else {
        EXPECT_TRUE(thunder.empty()) << f.elapsed;
      }
      // The flash lifts the level to 256 and the tint to 120 while it lasts.
      const bool flash = f.elapsed < f.flash_after;
      int level = flash ? 256 : 205;
      if (f.phase == ScenePhase::Opening) level = f.progress * level / 1000;
      if (f.phase == ScenePhase::Closing) level = (1000 - f.progress) * level / 1000;
      palette_fade(standard, level, 20, 26, 34, flash ? 120 : 50);
      EXPECT_EQ(f.palette, shown_palette()) << f.elapsed;
    }
    ASSERT_FALSE(flashes.empty());
    // Frames come on even Ticks: the first one at or after the time set.
    EXPECT_EQ(flashes[0], first + (first & 1));
    for (size_t i = 1; i < flashes.size(); ++i) {
      EXPECT_GE(flashes[i] - flashes[i - 1], 455u);
      EXPECT_LE(flashes[i] - flashes[i - 1], 665u);
    }
    EXPECT_GE(flashes.size(), 3u);
    EXPECT_LT(flashes.back(), CLOSING_START);
  }
}

TEST_F(StormTest, ADueLightningWaitsOutTheClosing) {
  scene8_init();
  scene8.next_flash = 2000;
  const uint32_t seq = sound_voices.voice_sequence;
  scene8_frame(2300, ScenePhase::Closing, 102);
  EXPECT_EQ(scene8.flash_until, 0u);
  EXPECT_EQ(scene8.next_flash, 2000u);
  EXPECT_TRUE(started_since(seq).empty());
  scene8_frame(2002, ScenePhase::Main, 900);  // the same lightning in the Main phase
  EXPECT_GE(scene8.flash_until, 2006u);
  EXPECT_EQ(started_since(seq).size(), 1u);
  scene8_cleanup();
}

TEST_F(StormTest, ClosingStartsWithALowRumbleAndFadesToBlack) {
  show_seed = SHOW_SEED;
  run_showing();
  std::vector<uint32_t> rumbles;
  for (const Frame& f : frames) {
    for (const VoiceStart& s : f.started) {
      if (s.instrument == 4) {
        EXPECT_EQ(s, (VoiceStart{4, 120, pitch_from_semitones(-12)}));
        rumbles.push_back(f.elapsed);
      }
    }
  }
  EXPECT_EQ(rumbles, (std::vector<uint32_t>{2276, 2278, 2280, 2282, 2284}));
  EXPECT_EQ(frames.back().elapsed, 2518u);
  EXPECT_LE(*std::max_element(frames.back().palette.begin(), frames.back().palette.end()), 1);
  EXPECT_LE(*std::max_element(frames.front().palette.begin(), frames.front().palette.end()), 1);
}

TEST_F(StormTest, WithoutAViewTheSceneIsBlackAndSilentAndRunsOn) {
  mem_fail_all(true);
  scene_drive(TIMING, probe, state);
  mem_fail_all(false);
  EXPECT_EQ(scene8.melting_view, nullptr);
  const uint32_t seq = sound_voices.voice_sequence;
  run_showing();
  EXPECT_EQ(frames.size(), 1259u);
  for (const Frame& f : frames) EXPECT_TRUE(f.black) << f.elapsed;
  EXPECT_EQ(sound_voices.voice_sequence, seq);
}
}  // namespace
