// Scene 7, the dawn, run through its driver on a hand-moved clock: the wall view with the
// figure, the tolls and the closing sound, the shadow sweep, the light whose darkness lifts,
// night turning to dawn with the fades, and the scene without a panorama.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/alloc.h"
#include "effects/display_list.h"
#include "effects/figure.h"
#include "effects/panorama.h"
#include "effects/shade_tables.h"
#include "effects/spotlight.h"
#include "render/fixed.h"
#include "render/rng.h"
#include "scenes/scene7_dawn.h"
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
const SceneTiming& DAWN_TIMING = scene7_row.timing;

struct Frame {
  uint32_t elapsed;
  int light_x, light_y, light_cap;
  std::vector<VoiceStart> starts;
  std::vector<uint8_t> palette;
};
std::vector<Frame> frames;
uint32_t keep_picture_at = 0;  // the frame whose picture is kept
std::vector<uint8_t> kept_picture;

void frame_probe(uint32_t elapsed, ScenePhase phase, int progress) {
  const uint32_t seq = sound_voices.voice_sequence;
  scene7_frame(elapsed, phase, progress);
  Frame f{elapsed, spotlight.cx, spotlight.cy, spotlight.cap, started_since(seq), shown_palette()};
  if (elapsed == keep_picture_at) kept_picture = drawn_picture();
  frames.push_back(std::move(f));
}
const SceneUnit probe = {.init = scene7_init, .frame = frame_probe, .cleanup = scene7_cleanup};

// The wall window at the right end with the whole figure, built straight from the panorama.
std::vector<uint8_t> wall_with_figure() {
  const Panorama* pano = panorama_get();
  std::vector<uint8_t> out(FRAME_BYTES);
  for (int y = 0; y < SCREEN_HEIGHT; ++y) {
    std::memcpy(&out[size_t(y * SCREEN_WIDTH)], pano + y * PANORAMA_WIDTH + DAWN_WALL_COLUMN,
                SCREEN_WIDTH);
  }
  FrameBuffer* previous = set_draw_target(out.data());
  display_list_draw(0, display_list.count, 0xFFFF, 160, 14, 100);
  set_draw_target(previous);
  return out;
}

const Frame& frame_at(uint32_t elapsed) { return frame_in(frames, elapsed); }

// The wall and the figure built, as after the opening scene.
class DawnTest : public SceneTest {
 protected:
  DawnTest() : SceneTest(7, probe) {}
  void SetUp() override {
    SceneTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(scene_wall_and_figure_ready());
    frames.clear();
    kept_picture.clear();
    keep_picture_at = 0;
  }
  void TearDown() override { SceneTest::TearDown(); }
};

struct Toll {
  uint32_t elapsed;
  int32_t volume;
  int semitones;
};
// A toll every 231 Ticks, on the drawn frame at or after it; the closing's low sound on each of
// the Closing's frames below 4 %.
constexpr Toll TOLLS[] = {
    {232, 94, -10},   {462, 98, -8},    {694, 102, -12}, {924, 106, -10},  {1156, 110, -8},
    {1386, 114, -12}, {1618, 118, -10}, {1848, 122, -8}, {2080, 126, -12}, {2310, 130, -10},
};
constexpr uint32_t CLOSING_SOUND_FRAMES[] = {2310, 2312, 2314, 2316, 2318};

void expect_tolls(const std::vector<Frame>& shown) {
  std::vector<Toll> tolls;
  std::vector<uint32_t> closing;
  for (const Frame& f : shown) {
    for (const VoiceStart& s : f.starts) {
      ASSERT_EQ(s.instrument, 4) << f.elapsed;
      if (s.volume == 160 && s.pitch == pitch_from_semitones(-12)) {
        closing.push_back(f.elapsed);
      } else {
        int k = -12;
        while (k < 0 && pitch_from_semitones(k) != s.pitch) ++k;
        tolls.push_back({f.elapsed, s.volume, k});
      }
    }
  }
  ASSERT_EQ(tolls.size(), std::size(TOLLS));
  for (size_t i = 0; i < tolls.size(); ++i) {
    EXPECT_EQ(tolls[i].elapsed, TOLLS[i].elapsed) << i;
    EXPECT_EQ(tolls[i].volume, TOLLS[i].volume) << i;
    EXPECT_EQ(tolls[i].semitones, TOLLS[i].semitones) << i;
  }
  EXPECT_EQ(closing, std::vector<uint32_t>(std::begin(CLOSING_SOUND_FRAMES),
                                           std::end(CLOSING_SOUND_FRAMES)));
}

TEST_F(DawnTest, TollsEvery231LouderEachTimeAndTheClosingSound) {
  run_showing();
  EXPECT_EQ(frames.front().elapsed, 2u);
  EXPECT_EQ(frames.back().elapsed, 2518u);
  expect_tolls(frames);
}

TEST_F(DawnTest, WallViewIsTheWallWithTheWholeFigure) {
  scene7_init();
  ASSERT_NE(scene7.wall_view, nullptr);
  EXPECT_EQ(scene7.figure_anchor_x, 160);
  EXPECT_EQ(scene7.figure_anchor_y, 14);
  EXPECT_EQ(scene7.candle_y, 98);
  EXPECT_TRUE(
      std::equal(scene7.wall_view, scene7.wall_view + FRAME_BYTES, wall_with_figure().begin()));
  EXPECT_EQ(scene7.last_toll, -1);
  scene7_cleanup();
  EXPECT_EQ(scene7.wall_view, nullptr);
}

TEST_F(DawnTest, LightFlickersAtTheFiguresFootAndItsDarknessLifts) {
  run_showing();
  int previous_cap = 32;
  for (const Frame& f : frames) {
    EXPECT_EQ(f.light_y, 98) << f.elapsed;
    EXPECT_GE(f.light_x, 159) << f.elapsed;
    EXPECT_LE(f.light_x, 161) << f.elapsed;
    EXPECT_EQ(f.light_cap, f.elapsed < 1516 ? 32 : f.light_cap) << f.elapsed;
    EXPECT_LE(f.light_cap, previous_cap) << f.elapsed;
    EXPECT_GT(f.light_cap, 4) << f.elapsed;
    previous_cap = f.light_cap;
  }
  EXPECT_EQ(frame_at(1514).light_cap, 32);
  EXPECT_EQ(frame_at(1516).light_cap, 31);
  EXPECT_EQ(frames.back().light_cap, 5);
  EXPECT_EQ(spotlight_cached_radius, 128);
  // The flicker moves it.
  int moves = 0;
  for (size_t i = 1; i < frames.size(); ++i) moves += frames[i].light_x != frames[i - 1].light_x;
  EXPECT_GT(moves, 100);
}

TEST(DawnDarkness, FirstBelow32At1516AndNear5AtTheEnd) {
  uint32_t first_below = 0;
  for (uint32_t a = 0; a < 2520; ++a) {
    const int d = dawn_darkness(dawn_value(a));
    if (first_below == 0 && d < 32) first_below = a;
    EXPECT_GT(d, 4) << a;
  }
  EXPECT_EQ(first_below, 1516u);
  EXPECT_EQ(dawn_value(1516), 154);
  EXPECT_EQ(dawn_value(2519), 255);
  EXPECT_EQ(dawn_darkness(255), 5);
  EXPECT_EQ(dawn_darkness(150), 32);
}

// Level and tint of the frame's palette, worked out by hand from the scene's rules.
TEST_F(DawnTest, NightTurnsToDawnFrom1260ThroughTheFades) {
  run_showing();
  struct Case {
    uint32_t elapsed;
    int level, r, g, b, amount;
  } cases[] = {
      {88, 112, 6, 10, 26, 26},     // Opening, progress 502: 502 * 225 / 1000
      {176, 225, 6, 10, 26, 26},    // night
      {1258, 225, 6, 10, 26, 26},   // f = 127
      {1260, 225, 6, 10, 26, 26},   // f = 128: dawn begins, m = 0
      {1400, 226, 11, 14, 27, 27},  // f = 142, m = 28
      {2308, 237, 49, 43, 34, 37},  // f = 234, m = 212
      {2414, 120, 53, 46, 35, 38},  // Closing, progress 495: f = 245, m = 234, 505 * 238 / 1000
  };
  Palette standard[PALETTE_BYTES];
  palette_standard(standard);
  for (const Case& c : cases) {
    palette_fade(standard, c.level, c.r, c.g, c.b, c.amount);
    EXPECT_EQ(frame_at(c.elapsed).palette, shown_palette()) << c.elapsed;
  }
  // The night holds until dawn: every Main frame before 1260 shows the same colours.
  for (const Frame& f : frames) {
    if (f.elapsed >= 176 && f.elapsed < 1260) {
      ASSERT_TRUE(f.palette == frame_at(176).palette) << f.elapsed;
    }
  }
  // And dawn is warm: the white entry ends redder than it is blue.
  const std::vector<uint8_t>& late = frame_at(2308).palette;
  EXPECT_GT(late[3 * 1], late[3 * 1 + 2]);
}

TEST(DawnColour, NightThenDawn) {
  struct Case {
    int f;
    DawnColour c;
  } cases[] = {
      {0, {225, 6, 10, 26, 26}},    {127, {225, 6, 10, 26, 26}},  {128, {225, 6, 10, 26, 26}},
      {142, {226, 11, 14, 27, 27}}, {255, {239, 57, 49, 35, 39}},
  };
  for (const Case& k : cases) {
    const DawnColour c = dawn_colour(k.f);
    EXPECT_EQ(c.level, k.c.level) << k.f;
    EXPECT_EQ(c.tint_r, k.c.tint_r) << k.f;
    EXPECT_EQ(c.tint_g, k.c.tint_g) << k.f;
    EXPECT_EQ(c.tint_b, k.c.tint_b) << k.f;
    EXPECT_EQ(c.amount, k.c.amount) << k.f;
  }
}

// The shadow's edge against the line through (160, 260) at the sun's angle, in real numbers.
TEST(DawnShadow, EdgeFollowsTheTurningLine) {
  for (uint32_t a = 0; a < 2520; a += 7) {
    const double theta = (double(a * 640 / 2520) + 192) * 2 * M_PI / 1024;
    for (int y = 0; y < 200; y += 9) {
      const int e = dawn_shadow_edge(a, y);
      const double s = std::sin(theta), c = std::cos(theta);
      if (fixed_sin(int32_t(a * 640 / 2520) + 192) == 0) {
        EXPECT_EQ(e, 319) << a << " " << y;  // the sun overhead: all in shadow
        continue;
      }
      const double exact = (y - 260) * c / s + 160;
      if (exact > 320) {
        EXPECT_EQ(e, 319) << a << " " << y;
      } else if (exact < -1) {
        EXPECT_LT(e, 0) << a << " " << y;
      } else {
        EXPECT_NEAR(e, exact, 1.05) << a << " " << y;
      }
    }
  }
  // Reference points: a vertical edge at column 160 when the angle is a quarter turn (Tick 252),
  // the whole screen at half a turn (Tick 1260), nothing after.
  for (int y : {0, 100, 199}) {
    EXPECT_EQ(dawn_shadow_edge(252, y), 160);
    EXPECT_EQ(dawn_shadow_edge(1260, y), 319);
    EXPECT_LT(dawn_shadow_edge(1400, y), 0);
  }
  EXPECT_EQ(dawn_shadow_edge(0, 0), 53);
  EXPECT_EQ(dawn_shadow_edge(0, 199), 135);
}

// The picture of frame `at` rebuilt pixel by pixel from the wall view: the shadow through the
// tint, then the light's level at each pixel. `shadowed` counts the pixels in the shadow.
std::vector<uint8_t> dawn_picture(std::vector<uint8_t> view, uint32_t at, const Frame& f,
                                  int* shadowed) {
  // The light of that frame, drawn again on a scratch picture to read its levels.
  std::vector<uint8_t> scratch(FRAME_BYTES);
  FrameBuffer* previous = set_draw_target(scratch.data());
  spotlight_draw(f.light_x, f.light_y, 128, f.light_cap);
  set_draw_target(previous);
  // The tint the scene pulls shadowed pixels through.
  uint8_t tint[256];
  Palette standard[PALETTE_BYTES];
  palette_standard(standard);
  colour_cache_begin(standard);
  tint_table(tint, 0, 0, 6, 120);
  colour_cache_free();
  *shadowed = 0;
  for (int y = 0; y < SCREEN_HEIGHT; ++y) {
    const int e = dawn_shadow_edge(at, y);
    for (int x = 0; x < SCREEN_WIDTH; ++x) {
      uint8_t& p = view[size_t(y * SCREEN_WIDTH + x)];
      if (x <= e) {
        p = tint[p];
        ++*shadowed;
      }
      p = shade(light_level_at(x, y), p);
    }
  }
  return view;
}

TEST_F(DawnTest, FrameIsWallViewShadowAndLight) {
  for (uint32_t at : {600u, 1800u}) {
    SCOPED_TRACE(at);
    frames.clear();
    finished = 0;
    keep_picture_at = at;
    run_showing();
    ASSERT_EQ(kept_picture.size(), size_t(FRAME_BYTES));
    int shadowed = 0;
    EXPECT_TRUE(dawn_picture(wall_with_figure(), at, frame_at(at), &shadowed) == kept_picture);
    EXPECT_GT(shadowed, 5000);
  }
}

TEST_F(DawnTest, WithoutPanoramaTheWallStaysBlackAndTheSceneRunsOn) {
  panorama_reset();
  keep_picture_at = 1000;
  mem_fail_after(2);                       // the wall view, then the panorama's storage
  scene_drive(DAWN_TIMING, probe, state);  // the set-up
  alloc_reset();
  ASSERT_NE(scene7.wall_view, nullptr);
  EXPECT_EQ(panorama.pixels, nullptr);
  EXPECT_TRUE(std::all_of(scene7.wall_view, scene7.wall_view + FRAME_BYTES,
                          [](uint8_t p) { return p == 0; }));
  for (int guard = 0; finished == 0 && guard < 3000; ++guard) {
    fixed_time_advance();
    scene_drive(DAWN_TIMING, probe, state);
  }
  ASSERT_EQ(finished, 1);
  EXPECT_EQ(frames.back().elapsed, 2518u);
  expect_tolls(frames);
  // The black wall with its shadow under the light; the light stands where the wall would
  // have given it its place (the anchor comes with the wall): the top left corner.
  int shadowed = 0;
  const std::vector<uint8_t> expected =
      dawn_picture(std::vector<uint8_t>(FRAME_BYTES), 1000, frame_at(1000), &shadowed);
  EXPECT_TRUE(expected == kept_picture);
  EXPECT_LE(frame_at(1000).light_x, 1);
  EXPECT_EQ(frame_at(1000).light_y, 0);
  int lit = 0;
  for (uint8_t p : kept_picture) lit += p != 0;
  EXPECT_GT(lit, 0);
  EXPECT_LT(lit, 4000);
}

TEST_F(DawnTest, WithoutWallViewTheSceneShowsBlack) {
  mem_fail_after(1);
  run_showing();
  EXPECT_EQ(scene7.wall_view, nullptr);
  EXPECT_EQ(frames.back().elapsed, 2518u);
  EXPECT_TRUE(drawn_black());
}
}  // namespace
