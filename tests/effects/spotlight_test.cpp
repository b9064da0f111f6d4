// The torch: its pixels against a slow per-pixel reimplementation, the profile's shape, the
// clamps, a centre off the screen, drawing before the tables are ready, the light level
// query, the wandering path and the rain.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "effects/shade_tables.h"
#include "effects/spotlight.h"
#include "render/fixed.h"
#include "render/rng.h"
#include "support/fx_canvas.h"
#include "video/palette.h"

namespace {

// The level at squared distance d2 for radius r, written out from the light's description
// with floating-point square roots (exact for these magnitudes).
int reference_profile_level(int64_t d2, int r) {
  if (d2 >= int64_t(r) * r) return 32;
  const int b = int(std::floor(std::sqrt(double(d2) * 65536.0))) / r;
  int level;
  if (b < 40)
    level = 0;
  else if (b < 80)
    level = (4 * b - 160) / 40;
  else if (b < 96)
    level = 4 - (2 * b - 160) / 16;
  else if (b < 112)
    level = (2 * b - 192) / 16 + 2;
  else
    level = (b - 112) * 27 / 143 + 4;
  return std::min(level, 31);
}

int reference_shift(int r) {
  int shift = 0;
  while ((r * r) >> shift >= 1024) ++shift;
  return shift;
}

// The level a pixel gets: inside the disc (|dy| < R and dx^2 + dy^2 <= R^2) the profile entry
// of its squared distance, capped; outside the cap.
int reference_level(int x, int y, int cx, int cy, int r, int cap) {
  const int64_t dx = int64_t(x) - cx, dy = int64_t(y) - cy;
  if (std::llabs(dy) >= r) return cap;
  const int64_t d2 = dx * dx + dy * dy;  // |dy| < R here: the sum cannot overflow
  if (d2 > int64_t(r) * r) return cap;
  const int shift = reference_shift(r);
  const int64_t entry = d2 >> shift;
  const int64_t middle = (entry << shift) + ((int64_t(1) << shift) >> 1);
  return std::min(reference_profile_level(middle, r), cap);
}

// The frame a torch leaves, pixel by pixel.
std::vector<uint8_t> reference_frame(const std::vector<uint8_t>& before, int cx, int cy, int r,
                                     int cap) {
  r = std::clamp(r, 8, 180);
  cap = std::clamp(cap, 0, 32);
  std::vector<uint8_t> out(before);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      uint8_t& p = out[size_t(y * 320 + x)];
      p = shade(reference_level(x, y, cx, cy, r, cap), p);
    }
  }
  return out;
}

// A picture that uses every colour in every region.
void fill_pattern(FxCanvas& canvas) {
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) canvas.data()[y * 320 + x] = uint8_t(x * 7 + y * 13);
  }
}

class SpotlightTest : public ::testing::Test {
 protected:
  void SetUp() override {
    shade_tables_reset();
    spotlight_reset();
    palette_standard(pal);
    shade_tables_prepare(pal);
    fill_pattern(canvas);
  }
  void TearDown() override {
    shade_tables_reset();
    spotlight_reset();
  }
  uint8_t pal[PALETTE_BYTES];
  FxCanvas canvas;
};

TEST_F(SpotlightTest, PixelsMatchAPerPixelReimplementation) {
  struct Case {
    int cx, cy, r, cap;
  };
  const Case cases[] = {
      {160, 100, 96, 32},  {160, 102, 132, 32},        {-50, 100, 100, 32},  {370, 50, 180, 4},
      {0, 0, 180, 10},     {319, 199, 8, 0},           {160, -100, 150, 32}, {160, 300, 120, 20},
      {100, 60, 200, 40},  {100, 60, 3, -4},           {57, 143, 61, 31},    {-179, 20, 180, 32},
      {498, 199, 180, 32}, {INT_MAX, INT_MIN, 90, 12}, {160, 100, 104, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.cx << "," << c.cy << " R " << c.r << " cap " << c.cap);
    fill_pattern(canvas);
    const std::vector<uint8_t> expected = reference_frame(canvas.pixels(), c.cx, c.cy, c.r, c.cap);
    spotlight_draw(c.cx, c.cy, c.r, c.cap);
    ASSERT_EQ(canvas.pixels(), expected);
  }
}

TEST_F(SpotlightTest, ProfileHasAHotSpotABrightRingAndDarkensToTheRim) {
  for (int r = 8; r <= 180; ++r) {
    spotlight_profile(r);
    ASSERT_EQ(spotlight_cached_radius, r);
    ASSERT_EQ(spotlight.shift, reference_shift(r));
    ASSERT_LT((r * r) >> spotlight.shift, 1024);
    for (int i = 0; i < 1024; ++i) {
      const int64_t middle = (int64_t(i) << spotlight.shift) + ((1 << spotlight.shift) >> 1);
      ASSERT_EQ(spotlight.profile[i], reference_profile_level(middle, r)) << r << " " << i;
    }
    for (int i = 0; i < 184; ++i) {
      const int expected = i < r ? int(std::floor(std::sqrt(double(r * r - i * i)))) : -1;
      ASSERT_EQ(spotlight.half_width[i], expected) << r << " " << i;
    }
  }
  // For the show's radius: brightest in the middle, normal at a third of the radius, brighter
  // again (the ring) at 0.4, darkening toward 31 at the rim and black beyond.
  spotlight_profile(96);
  auto level_at = [](int d) { return int(spotlight.profile[(d * d) >> spotlight.shift]); };
  EXPECT_EQ(level_at(0), 0);
  EXPECT_EQ(level_at(14), 0);
  EXPECT_EQ(level_at(31), 4);
  EXPECT_EQ(level_at(38), 2);
  EXPECT_EQ(level_at(60), 13);
  EXPECT_EQ(level_at(95), 30);
  EXPECT_EQ(level_at(96), 32);
  for (int d = 43; d < 95; ++d) EXPECT_LE(level_at(d), level_at(d + 1)) << d;
}

TEST_F(SpotlightTest, ProfileIsRecomputedOnlyWhenTheRadiusChangesOrTheTablesAreConfirmed) {
  spotlight_profile(50);
  spotlight.profile[0] = 17;  // a marker any recomputation overwrites
  spotlight_profile(50);
  EXPECT_EQ(spotlight.profile[0], 17);
  shade_tables_prepare(pal);  // confirms the tables: the marker goes to -1
  EXPECT_EQ(spotlight_cached_radius, -1);
  spotlight_draw(160, 100, 50, 32);
  EXPECT_EQ(spotlight.profile[0], 0);
}

TEST_F(SpotlightTest, CapBlackensOrLeavesTheOutside) {
  const std::vector<uint8_t> before = canvas.pixels();
  spotlight_draw(160, 100, 60, 32);
  EXPECT_EQ(canvas.at(0, 0), 0);
  EXPECT_EQ(canvas.at(160 + 61, 100), 0);
  EXPECT_EQ(canvas.at(160, 100 - 60), 0);  // |dy| = R is outside
  EXPECT_NE(canvas.at(160, 100), 0);

  // Cap 4: the outside keeps its colours and nothing inside gets darker than normal, so the
  // picture as a whole only gains light.
  fill_pattern(canvas);
  spotlight_draw(160, 100, 60, 4);
  auto brightness = [&](const std::vector<uint8_t>& px) {
    int64_t sum = 0;
    for (uint8_t p : px) sum += pal[3 * p] + pal[3 * p + 1] + pal[3 * p + 2];
    return sum;
  };
  int changed = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const size_t i = size_t(y * 320 + x);
      const int dx = x - 160, dy = y - 100;
      if (dx * dx + dy * dy > 60 * 60) {
        ASSERT_EQ(canvas.pixels()[i], before[i]) << x << "," << y;
      }
      changed += canvas.pixels()[i] != before[i];
      ASSERT_LE(light_level_at(x, y), 4);
    }
  }
  EXPECT_GT(changed, 1000);  // the hot spot and the ring, out to 0.44 R
  EXPECT_GT(brightness(canvas.pixels()), brightness(before));
}

TEST_F(SpotlightTest, CentreIsTheHotSpotAndCapZeroLightsEverything) {
  for (int r : {8, 9, 31, 96, 132, 180}) {
    fill_pattern(canvas);
    spotlight_draw(123, 77, r, 32);
    EXPECT_EQ(light_level_at(123, 77), 0) << r;
    EXPECT_EQ(canvas.at(123, 77), shade(0, uint8_t(123 * 7 + 77 * 13))) << r;
  }
  fill_pattern(canvas);
  spotlight_draw(40, 180, 50, 0);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      ASSERT_EQ(canvas.at(x, y), shade(0, uint8_t(x * 7 + y * 13))) << x << "," << y;
      ASSERT_EQ(light_level_at(x, y), 0);
    }
  }
}

TEST_F(SpotlightTest, RadiusAndCapAreClamped) {
  struct Case {
    int r, cap, same_r, same_cap;
  };
  const Case cases[] = {
      {200, 32, 180, 32}, {3, 32, 8, 32}, {-7, 10, 8, 10}, {96, -4, 96, 0}, {96, 40, 96, 32}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.r << " " << c.cap);
    fill_pattern(canvas);
    spotlight_draw(150, 90, c.same_r, c.same_cap);
    const std::vector<uint8_t> expected = canvas.pixels();
    const int expected_cap = spotlight.cap;
    fill_pattern(canvas);
    spotlight_draw(150, 90, c.r, c.cap);
    EXPECT_EQ(canvas.pixels(), expected);
    EXPECT_EQ(spotlight_cached_radius, c.same_r);
    EXPECT_EQ(spotlight.cap, expected_cap);
  }
}

TEST_F(SpotlightTest, CentreOffTheLeftEdgeLightsOnlyTheNearColumns) {
  spotlight_draw(-50, 100, 100, 32);
  // Columns 0..49 of the centre row are lit (column 50 is on the rim, where the profile is
  // already black); 51..319 are outside and black.
  for (int x = 0; x <= 49; ++x) EXPECT_LT(light_level_at(x, 100), 31) << x;
  int lit = 0;
  for (int x = 0; x <= 50; ++x) lit += canvas.at(x, 100) != 0;
  EXPECT_GT(lit, 40);
  for (int x = 51; x < 320; ++x) ASSERT_EQ(canvas.at(x, 100), 0) << x;
  // Column 0 of the centre row is 50 pixels from the centre: level by profile, not the cap.
  EXPECT_EQ(canvas.at(0, 100),
            shade(reference_level(0, 100, -50, 100, 100, 32), uint8_t(100 * 13 & 255)));
}

TEST_F(SpotlightTest, BeforeTheTablesAreCompleteNothingIsDrawn) {
  spotlight_draw(100, 100, 40, 20);
  EXPECT_EQ(light_level_at(100, 100), 0);
  EXPECT_EQ(light_level_at(300, 10), 20);

  // A step-by-step build has begun: the torch leaves the frame alone and the last
  // light answers with no profile: the last cap.
  shade_tables_reset();
  for (int i = 0; i < 3; ++i) shade_tables_build_step(pal);
  ASSERT_EQ(shade_tables.counter, 3);
  const std::vector<uint8_t> before = canvas.pixels();
  spotlight_draw(160, 100, 90, 32);
  EXPECT_EQ(canvas.pixels(), before);
  EXPECT_EQ(light_level_at(100, 100), 20);
  EXPECT_EQ(spotlight.cap, 20);
  EXPECT_EQ(spotlight.cx, 100);

  // Never built at all: 32, capped by the cap the reset left.
  shade_tables_reset();
  spotlight_reset();
  spotlight_draw(160, 100, 90, 10);
  EXPECT_EQ(canvas.pixels(), before);
  EXPECT_EQ(light_level_at(160, 100), 32);
}

TEST_F(SpotlightTest, LightLevelMatchesThePixelsAndSurvivesFarPoints) {
  spotlight_draw(200, 50, 132, 25);
  for (int y = -40; y < 240; y += 3) {
    for (int x = -40; x < 360; x += 3) {
      ASSERT_EQ(light_level_at(x, y), reference_level(x, y, 200, 50, 132, 25)) << x << "," << y;
    }
  }
  EXPECT_EQ(light_level_at(INT_MAX, INT_MIN), 25);
}

TEST(Wander, ZeroAmplitudesStillTrembleByUpToTwo) {
  int min_x = 99, max_x = -99, min_y = 99, max_y = -99;
  for (uint32_t t = 0; t < 200000; ++t) {
    const WanderPoint p = wander(t, 10, -20, 0, 0);
    min_x = std::min(min_x, p.x - 10);
    max_x = std::max(max_x, p.x - 10);
    min_y = std::min(min_y, p.y + 20);
    max_y = std::max(max_y, p.y + 20);
  }
  EXPECT_EQ(min_x, -2);
  EXPECT_EQ(max_x, 1);
  EXPECT_EQ(min_y, -2);
  EXPECT_EQ(max_y, 1);
  // The tremble's period is 23 Ticks across and 31 down.
  for (uint32_t t = 0; t < 3000; t += 7) {
    EXPECT_EQ(wander(t, 0, 0, 0, 0).x, wander(t + 23, 0, 0, 0, 0).x) << t;
    EXPECT_EQ(wander(t, 0, 0, 0, 0).y, wander(t + 31, 0, 0, 0, 0).y) << t;
  }
}

TEST(Wander, FollowsTwoSlowSwingsAndATremble) {
  const double pi = std::acos(-1.0);
  auto turn = [&](double steps) { return std::sin(2 * pi * steps / 1024.0); };
  for (uint32_t t = 0; t < 8000; t += 13) {
    const double f = 1024.0 * t;
    const double x = 160 + 92 * turn(std::floor(f / 770)) +
                     (92 / 3) * turn(std::floor(f / 301) + 300) + 2 * turn(std::floor(f / 23));
    const double y = 104 + 46 * turn(std::floor(f / 539) + 100) +
                     (46 / 3) * turn(std::floor(f / 217)) + 2 * turn(std::floor(f / 31) + 77);
    const WanderPoint p = wander(t, 160, 104, 92, 46);
    EXPECT_LE(std::fabs(p.x - x), 3.0) << t;  // each of three terms truncates by under 1
    EXPECT_LE(std::fabs(p.y - y), 3.0) << t;
  }
  // A step of one Tick moves the point by a few pixels at most.
  for (uint32_t t = 0; t < 8000; ++t) {
    const WanderPoint a = wander(t, 160, 104, 92, 46), b = wander(t + 1, 160, 104, 92, 46);
    EXPECT_LE(std::abs(a.x - b.x), 4) << t;
    EXPECT_LE(std::abs(a.y - b.y), 4) << t;
  }
  // The unsigned time wraps without trouble.
  const WanderPoint far = wander(0xFFFFFFFFu, 160, 104, 92, 46);
  EXPECT_LE(std::abs(far.x - 160), 92 + 30 + 2);
}

TEST_F(SpotlightTest, RainFallsOnlyWhereTheTorchShines) {
  spotlight_draw(160, 100, 60, 32);  // the light the rain reads; the canvas is cleared below

  Rng rng;
  rng_seed(rng, 1234);
  int drawn = 0;
  for (int i = 0; i < 3000; ++i) {
    canvas.fill(0);
    Rng copy = rng;
    const int x = int(rng_below(copy, 330));
    const int y = int(rng_below(copy, 200));
    rain_draw(rng, 1, 7, 2);
    ASSERT_TRUE(fx_same_rng(rng, copy));  // two draws per streak, whether drawn or not
    const int level = light_level_at(x, y - 7);
    if (level >= 30) {
      ASSERT_EQ(canvas.count_not(0), 0) << x << "," << y;
      continue;
    }
    ++drawn;
    const uint8_t colour = shade(level + 1, 92);
    // A line from (x, y - 7) to (x - 2, y): both ends on the screen here.
    if (x < 320 && y >= 7) {
      ASSERT_EQ(canvas.at(x, y - 7), colour) << x << "," << y;
    }
    if (x - 2 < 320 && x >= 2) {
      ASSERT_EQ(canvas.at(x - 2, y), colour) << x << "," << y;
    }
    const int dx = x - 160, dy = y - 7 - 100;
    ASSERT_LT(dx * dx + dy * dy, 60 * 60);
  }
  // The disc is about 1/6 of the field; a fair share of the streaks fall into it.
  EXPECT_GT(drawn, 250);
  EXPECT_LT(drawn, 700);

  // Without any light nothing is drawn, yet the draws are taken.
  spotlight_reset();
  canvas.fill(0);
  Rng copy = rng;
  for (int i = 0; i < 100; ++i) rng_next(copy);
  rain_draw(rng, 50, 7, 2);
  EXPECT_EQ(canvas.count_not(0), 0);
  EXPECT_TRUE(fx_same_rng(rng, copy));
}

}  // namespace
