// Scene 1, the night pan, run whole through its driver on a hand-moved clock: the pan's
// weights and columns (checked in the picture), the dark pause and the fade-in, the switch-on
// and flicker, the murmurs, the rain thinning out, the light settling on the mural, and the
// fallbacks without the pan table or without the wall.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <vector>

#include "core/alloc.h"
#include "effects/panorama.h"
#include "effects/panorama_view.h"
#include "effects/shade_tables.h"
#include "effects/spotlight.h"
#include "render/rng.h"
#include "scenes/scene1_night_pan.h"
#include "scenes/scene_driver.h"
#include "scenes/sequencer.h"
#include "sound/capture.h"
#include "sound/instruments/instrument_table.h"
#include "sound/voices.h"
#include "support/scene_fixture.h"
#include "support/test_platform.h"
#include "timer/tick_clock.h"
#include "video/frame_buffer.h"
#include "video/palette.h"

namespace {
const SceneTiming& TIMING = scene1_row.timing;

// What one frame left.
struct Frame {
  uint32_t a;
  bool black;
  int palette_sum;  // of all 768 palette bytes shown with the frame
  std::vector<VoiceStart> starts;
  int rain_pixels;  // pixels that differ from the same frame drawn without rain
  int cx, cy, radius;
};

// Frames whose whole picture the tests look at.
const std::set<uint32_t> KEPT = {1662, 3326, 4988, 6000};

struct SceneRun {
  std::vector<Frame> frames;
  std::map<uint32_t, std::vector<uint8_t>> pictures;
  std::map<uint32_t, int> columns;  // the pan column each kept picture was drawn at
  int handovers = 0;
};
SceneRun run;

// The frame as it would be without its rain: the window, the same torch, the sky put back.
int count_rain_pixels(int column) {
  std::vector<uint8_t> dry(FRAME_BYTES, 0);
  FrameBuffer* shown = set_draw_target(dry.data());
  if (scene1.panorama) panorama_blit(scene1.panorama, column);
  spotlight_draw(spotlight.cx, spotlight.cy, spotlight_cached_radius, spotlight.cap);
  sky_restore(column);
  set_draw_target(shown);
  int n = 0;
  for (int i = 0; i < FRAME_BYTES; ++i) n += dry[size_t(i)] != shown[i];
  return n;
}

void frame_probe(uint32_t a, ScenePhase phase, int progress) {
  const uint32_t seq = sound_voices.voice_sequence;
  scene1_frame(a, phase, progress);
  Frame f{a,
          drawn_black(),
          0,
          started_since(seq),
          0,
          spotlight.cx,
          spotlight.cy,
          spotlight_cached_radius};
  for (int i = 0; i < PALETTE_BYTES; ++i) f.palette_sum += palette_shadow[i];
  if (!f.black) f.rain_pixels = count_rain_pixels(scene1_pan_column(a));
  if (KEPT.count(a)) {
    run.pictures[a] = drawn_picture();
    run.columns[a] = scene1_pan_column(a);
  }
  run.frames.push_back(f);
}
const SceneUnit probe = {.init = scene1_init, .frame = frame_probe, .cleanup = scene1_cleanup};

// Of the pixels in the torch's hot spot below the coping, the share that show the wall at world
// column `column` + i lit to level 0 (rain crosses a few of them).
double hot_spot_match(const std::vector<uint8_t>& picture, const Panorama* pano, int column) {
  int total = 0, same = 0;
  for (int r = 0; r < 200; ++r) {
    for (int i = 0; i < 320; ++i) {
      if (light_level_at(i, r) != 0 || r < wall_top_at(column + i) + 2) continue;
      ++total;
      same += picture[size_t(r * 320 + i)] == shade(0, pano[r * PANORAMA_WIDTH + column + i]);
    }
  }
  return total > 0 ? double(same) / total : 0.0;
}

class NightPanTest : public ::testing::Test {
 protected:
  // Sound without a card and every instrument made, the wall and the tables built, as after
  // the opening scene; then the whole scene once through its driver.
  static void SetUpTestSuite() {
    scene_sound_ready();
    show_seed_reset();
    panorama_reset();
    spotlight_reset();
    scene1_reset();
    ASSERT_EQ(framebuffer_alloc(), 1);
    fixed_time_set(1);
    next_scene_callback = [](int) { ++run.handovers; };
    SceneDriverState state{};
    for (int guard = 0; run.handovers == 0 && guard < 8000; ++guard) {
      scene_drive(TIMING, probe, state);
      fixed_time_advance();
    }
    fixed_time_set(0);
  }
  static void TearDownTestSuite() {
    framebuffer_free();
    scene1_reset();
    spotlight_reset();
    panorama_reset();
    scene_sound_release();
    run = SceneRun{};
  }
  void SetUp() override {
    alloc_reset();
    ASSERT_NE(panorama_get(), nullptr);
  }
  void TearDown() override {
    alloc_reset();
    scene1_cleanup();
  }
  static const Frame& frame_at(uint32_t a) {
    for (const Frame& f : run.frames) {
      if (f.a == a) return f;
    }
    ADD_FAILURE() << "no frame at " << a;
    return run.frames.front();
  }
};

TEST(PanWeight, LingersAtBothEnds) {
  struct Case {
    int i, w;
  };
  const Case cases[] = {{1, 59},    {2, 59},    {10, 58},   {215, 17},  {216, 16},  {220, 16},
                        {1000, 16}, {2308, 16}, {2313, 16}, {2314, 17}, {2580, 64}, {2588, 65}};
  for (const Case& c : cases) EXPECT_EQ(pan_weight(c.i), c.w) << c.i;
  // 16 exactly over 216..2313, more everywhere else.
  for (int i = 1; i <= 2588; ++i) {
    if (i >= 216 && i <= 2313) {
      ASSERT_EQ(pan_weight(i), 16) << i;
    } else {
      ASSERT_GT(pan_weight(i), 16) << i;
    }
  }
}

TEST_F(NightPanTest, PanTableAndColumns) {
  scene1_init();
  ASSERT_NE(scene1.pan_table, nullptr);
  EXPECT_EQ(scene1.pan_table[0], 0u);
  EXPECT_EQ(scene1.pan_table[2588], 52995u);
  for (int i = 1; i <= 2588; ++i) {
    ASSERT_EQ(scene1.pan_table[i] - scene1.pan_table[i - 1], uint32_t(pan_weight(i)));
  }
  struct Case {
    uint32_t a;
    int column;
  };
  // A quarter, half and three quarters of the 6650 Ticks, on either side.
  const Case cases[] = {{0, 0},       {1, 1},       {1662, 533},  {1663, 533},  {3325, 1361},
                        {4987, 2189}, {4988, 2189}, {6649, 2588}, {6650, 2588}, {7069, 2588}};
  for (const Case& c : cases) EXPECT_EQ(scene1_pan_column(c.a), c.column) << c.a;
  // The pan never moves backwards and moves slowest at its ends.
  int previous = 0, steps_start = 0, steps_middle = 0;
  for (uint32_t a = 0; a < 7070; ++a) {
    const int x = scene1_pan_column(a);
    ASSERT_GE(x, previous) << a;
    if (a < 300) steps_start += x - previous;
    if (a >= 3000 && a < 3300) steps_middle += x - previous;
    previous = x;
  }
  EXPECT_LT(steps_start * 2, steps_middle);
  EXPECT_EQ(scene1.light_target_x, 160);
  EXPECT_EQ(scene1.light_target_y, 102);
}

TEST_F(NightPanTest, PicturesShowThePanColumns) {
  const Panorama* pano = panorama_get();
  for (const auto& [a, column] : run.columns) {
    SCOPED_TRACE(a);
    // The hot spot is read through the torch that frame used.
    const Frame& f = frame_at(a);
    spotlight_profile(f.radius);
    spotlight.cx = f.cx;
    spotlight.cy = f.cy;
    spotlight.cap = 32;
    const double here = hot_spot_match(run.pictures[a], pano, column);
    EXPECT_GT(here, 0.9);
    EXPECT_LT(hot_spot_match(run.pictures[a], pano, column - 1), here - 0.2);
    EXPECT_LT(hot_spot_match(run.pictures[a], pano, column + 1), here - 0.2);
  }
  EXPECT_EQ(run.columns.at(1662), 533);
  EXPECT_EQ(run.columns.at(3326), 1361);
  EXPECT_EQ(run.columns.at(4988), 2189);
}

TEST_F(NightPanTest, DarkPauseWhileThePaletteFadesInThenSwitchOnAndFlicker) {
  ASSERT_EQ(run.handovers, 1);
  EXPECT_EQ(run.frames.front().a, 2u);
  EXPECT_EQ(run.frames.back().a, 7068u);
  int previous_sum = 0;
  for (const Frame& f : run.frames) {
    if (f.a < 98) {
      EXPECT_TRUE(f.black) << f.a;
      EXPECT_GE(f.palette_sum, previous_sum) << f.a;  // fading in all the same
    }
    if (f.a >= 106) {
      EXPECT_EQ(f.palette_sum, frame_at(106).palette_sum) << f.a;
    }
    if (f.a >= 116) {
      EXPECT_FALSE(f.black) << f.a;
    }
    previous_sum = f.palette_sum;
  }
  EXPECT_GT(frame_at(50).palette_sum, 0);
  EXPECT_GT(frame_at(96).palette_sum, frame_at(50).palette_sum);
  EXPECT_GT(frame_at(106).palette_sum, frame_at(96).palette_sum);
  // Lit on about two frames in three while it flickers: some dark frames, more lit ones.
  int lit = 0, dark = 0;
  for (uint32_t a = 98; a < 116; a += 2) (frame_at(a).black ? dark : lit)++;
  EXPECT_GE(dark, 1);
  EXPECT_GT(lit, dark);

  // The switch-on click sounds once, at 98.
  int clicks = 0;
  for (const Frame& f : run.frames) {
    for (const VoiceStart& v : f.starts) {
      if (v.instrument != 6) continue;
      ++clicks;
      EXPECT_EQ(f.a, 98u);
      EXPECT_EQ(v.volume, 120);
      EXPECT_EQ(v.pitch, pitch_from_semitones(17));
    }
  }
  EXPECT_EQ(clicks, 1);
}

TEST_F(NightPanTest, MurmursFromTick210AtLeast455Apart) {
  std::set<int> pitches;
  for (int p : murmur_pitch) pitches.insert(pitch_from_semitones(p - 12));
  std::vector<uint32_t> at;
  for (const Frame& f : run.frames) {
    for (const VoiceStart& v : f.starts) {
      if (v.instrument == 6) continue;
      EXPECT_EQ(v.instrument, 4) << f.a;
      EXPECT_EQ(v.volume, 35);
      EXPECT_TRUE(pitches.count(v.pitch)) << v.pitch;
      at.push_back(f.a);
    }
  }
  ASSERT_GE(at.size(), 2u);
  EXPECT_GE(at.front(), 210u);
  for (size_t i = 1; i < at.size(); ++i) EXPECT_GE(at[i] - at[i - 1], 455u);
  EXPECT_LE(at.size(), (7070u - 210u) / 455u + 1u);
}

TEST_F(NightPanTest, RainThinsOutAndTheLightSettlesOnTheMural) {
  // Rain in the light throughout the pan; fewer streaks as it thins; none from 6893.
  long early = 0, thinning = 0;
  for (const Frame& f : run.frames) {
    if (f.a >= 116 && f.a < 6370) {
      EXPECT_GT(f.rain_pixels, 0) << f.a;
      early += f.rain_pixels;
    }
    if (f.a >= 6700 && f.a < 6800) thinning += f.rain_pixels;
    if (f.a >= 6893) {
      EXPECT_EQ(f.rain_pixels, 0) << f.a;
    }
  }
  const long early_frames = (6370 - 116) / 2, thinning_frames = 50;
  EXPECT_LT(thinning * early_frames, early * thinning_frames / 4);
  EXPECT_GT(frame_at(6890).rain_pixels + frame_at(6888).rain_pixels, 0);

  // The torch wanders with a pulsing radius, then settles from 6230 to 6650 on the mural's
  // centre and grows to 132.
  std::set<int> xs, radii;
  for (const Frame& f : run.frames) {
    if (f.a >= 116 && f.a < 6230) {
      xs.insert(f.cx);
      radii.insert(f.radius);
      EXPECT_GE(f.radius, 88);
      EXPECT_LE(f.radius, 104);
    }
    if (f.a >= 6650) {
      EXPECT_EQ(f.cx, 160) << f.a;
      EXPECT_EQ(f.cy, 102) << f.a;
      EXPECT_EQ(f.radius, 132) << f.a;
    }
  }
  EXPECT_GT(xs.size(), 150u);
  EXPECT_EQ(radii.size(), 17u);  // 88..104
  EXPECT_LT(std::abs(frame_at(6440).cx - 160), std::abs(frame_at(6230).cx - 160) + 1);
}

TEST_F(NightPanTest, WithoutThePanTableThePanFollowsTheSineEase) {
  mem_fail_after(1);  // the wall and the tables are ready: the table is the only allocation
  scene1_init();
  alloc_reset();
  ASSERT_EQ(scene1.pan_table, nullptr);
  ASSERT_NE(scene1.panorama, nullptr);
  // The sine ease reads the cosine at e >> 7, half a turn in 512 steps.
  const double pi = std::acos(-1.0);
  for (uint32_t a = 0; a < 7070; a += 37) {
    const uint32_t e = std::min(a * 65536u / 6650u, 65536u);
    const double eased = (1 - std::cos(pi * (e >> 7) / 512.0)) / 2;
    EXPECT_NEAR(scene1_pan_column(a), eased * 2588, 1.5) << a;
  }
  EXPECT_EQ(scene1_pan_column(3325), 1294);
  EXPECT_EQ(scene1_pan_column(6650), 2588);

  // The scene otherwise runs as before: the lit window at that column.
  const int column = scene1_pan_column(3326);
  scene1_frame(3326, ScenePhase::Main, 0);
  std::vector<uint8_t> picture(draw_target, draw_target + FRAME_BYTES);
  EXPECT_GT(hot_spot_match(picture, scene1.panorama, column), 0.9);
  EXPECT_GT(std::count(picture.begin(), picture.end(), 0), 20000);  // black outside
}

TEST_F(NightPanTest, WithoutTheWallTheTorchLightsColour70) {
  panorama_reset();
  mem_fail_all(true);  // no wall, no pan table; the tables are still valid for the palette
  scene1_init();
  ASSERT_EQ(scene1.panorama, nullptr);
  std::set<int> allowed;
  for (int level = 0; level <= 32; ++level) {
    allowed.insert(shade(level, 70));
    allowed.insert(shade(level + 1, 92));  // rain
  }
  for (uint32_t a : {200u, 202u, 1000u}) {
    scene1_frame(a, ScenePhase::Main, 0);
    EXPECT_EQ(draw_target[spotlight.cy * 320 + spotlight.cx], shade(0, 70)) << a;
    EXPECT_EQ(draw_target[0], 0);
    for (int i = 0; i < FRAME_BYTES; ++i) ASSERT_TRUE(allowed.count(draw_target[i])) << i;
  }
  mem_fail_all(false);
}

}  // namespace
