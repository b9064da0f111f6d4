// Value noise and wall textures: noise continuity and lattice values, the 400-corner limit,
// the palette ranges of plaster and band, and the world keying that lets the wall be drawn
// in slices (moving the origin by d and the rectangle by -d redraws the same pixels).
#include <gtest/gtest.h>

#include <cstdlib>

#include "effects/wall_texture.h"
#include "support/fx_canvas.h"

namespace {

class WallTextureTest : public ::testing::Test {
 protected:
  void SetUp() override { fx_reset_all(); }
};

TEST_F(WallTextureTest, Noise1dHitsItsLatticeValuesAndIsContinuousAcrossZero) {
  const uint32_t seeds[] = {0, 77, 0xDEADBEEF};
  const int periods[] = {5, 7, 9, 23, 37};
  for (uint32_t seed : seeds) {
    for (int period : periods) {
      for (int q = -4; q <= 4; ++q) {
        const int lo = noise1d(q * period, period, seed);
        const int hi = noise1d((q + 1) * period, period, seed);
        for (int r = 0; r < period; ++r) {
          const int v = noise1d(q * period + r, period, seed);
          // Between its two lattice values, moving toward the upper one.
          EXPECT_GE(v, std::min(lo, hi)) << seed << " " << period << " " << q << " " << r;
          EXPECT_LE(v, std::max(lo, hi)) << seed << " " << period << " " << q << " " << r;
          EXPECT_EQ(v, lo + (hi - lo) * r / period);
        }
      }
      for (int x = -3 * period; x < 3 * period; ++x) {
        const int step = std::abs(noise1d(x + 1, period, seed) - noise1d(x, period, seed));
        EXPECT_LE(step, 255 / period + 1) << "jump at " << x;
      }
    }
  }
  // The lattice value itself: the low byte of hash32(q * 0x9E3779B1 + seed).
  EXPECT_EQ(noise1d(0, 9, 5), static_cast<int>(hash32(5) & 255));
  EXPECT_EQ(noise1d(-9, 9, 5), static_cast<int>(hash32(5u - 0x9E3779B1u) & 255));
}

TEST_F(WallTextureTest, LatticeHoldsAtMost400CornersAndReadsStayInside) {
  // 32 corners per row and 19 rows wanted: only 400 / 32 = 12 rows are filled.
  lattice_fill(0, 0, 30 * 23, 400, 23, 5);
  const NoiseLattice& lat = wall_texture.lattice;
  EXPECT_EQ(lat.w, 32);
  EXPECT_EQ(lat.h, 12);
  EXPECT_EQ(lat.corner[0], hash_lattice(0, 0, 5) & 255);
  EXPECT_EQ(lat.corner[11 * 32 + 31], hash_lattice(31, 11, 5) & 255);
  // Reads below the filled rows and far outside stay in the array (ASan watches) and in range.
  for (int y : {0, 270, 400, 5000}) {
    for (int x : {0, 700, 20000}) {
      const int v = lattice_noise(x, y);
      EXPECT_GE(v, 0);
      EXPECT_LE(v, 255);
    }
  }
  // A rectangle wider than 400 corners fills no row at all and reads give 0.
  lattice_fill(0, 0, 401 * 23, 10, 23, 5);
  EXPECT_EQ(lattice_noise(50, 5), 0);
}

TEST_F(WallTextureTest, LatticeNoiseInterpolatesBetweenCorners) {
  lattice_fill(0, 0, 100, 100, 10, 9);
  for (int gy = 0; gy < 5; ++gy) {
    for (int gx = 0; gx < 5; ++gx) {
      EXPECT_EQ(lattice_noise(gx * 10, gy * 10), static_cast<int>(hash_lattice(gx, gy, 9) & 255));
      const int mid = lattice_noise(gx * 10 + 5, gy * 10);
      const int a = static_cast<int>(hash_lattice(gx, gy, 9) & 255);
      const int b = static_cast<int>(hash_lattice(gx + 1, gy, 9) & 255);
      EXPECT_EQ(mid, a + (b - a) * 5 / 10);
    }
  }
}

TEST_F(WallTextureTest, PlasterIsGreyAroundItsBase) {
  FxCanvas canvas(0);
  plaster_fill(-10, -10, 400, 300, SHOW_SEED, 15);
  long sum = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const int c = canvas.at(x, y);
      ASSERT_GE(c, 64);
      ASSERT_LE(c, 95);
      sum += c;
    }
  }
  const long mean = sum / 64000;
  EXPECT_GE(mean, 76);
  EXPECT_LE(mean, 80);
}

TEST_F(WallTextureTest, PlasterAndBandAreKeyedToWorldColumns) {
  const int d = 37;
  FxCanvas canvas(0);
  texture_origin_x = 1000;
  plaster_fill(100, 20, 220, 180, SHOW_SEED, 15);
  pale_band_fill(120, 60, 200, 90, 202);
  const std::vector<uint8_t> first = canvas.pixels();
  canvas.fill(0);
  texture_origin_x = 1000 + d;
  plaster_fill(100 - d, 20, 220 - d, 180, SHOW_SEED, 15);
  pale_band_fill(120 - d, 60, 200 - d, 90, 202);
  texture_origin_x = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = d; x < 320; ++x) {
      ASSERT_EQ(canvas.at(x - d, y), first[y * 320 + x]) << x << "," << y;
    }
  }
  EXPECT_EQ(canvas.count_not(0), 121 * 161);
}

TEST_F(WallTextureTest, PlasterOverNegativeWorldColumnsIsKeyedToo) {
  // The panorama's first slice starts left of world column 0.
  const int d = 20;
  FxCanvas canvas(0);
  texture_origin_x = -32;
  plaster_fill(0, 0, 200, 199, 77, 15);
  const std::vector<uint8_t> first = canvas.pixels();
  texture_origin_x = -32 + d;
  plaster_fill(0, 0, 200 - d, 199, 77, 15);
  texture_origin_x = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = d; x <= 200; ++x) ASSERT_EQ(canvas.at(x - d, y), first[y * 320 + x]);
  }
}

TEST_F(WallTextureTest, PaleBandUsesItsSevenPaleIndicesAndFraysItsEdges) {
  FxCanvas canvas(0);
  pale_band_fill(-20, 50, 340, 80, 202);
  int painted_rows_min = 200, painted_rows_max = -1, painted = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const int c = canvas.at(x, y);
      if (c == 0) continue;
      ++painted;
      ASSERT_GE(c, 121);
      ASSERT_LE(c, 127);
      painted_rows_min = std::min(painted_rows_min, y);
      painted_rows_max = std::max(painted_rows_max, y);
    }
  }
  EXPECT_GE(painted_rows_min, 50 - 4);
  EXPECT_LE(painted_rows_max, 80 + 3);
  EXPECT_LT(painted, 320 * 31);  // frayed edges and streaks leave gaps
  EXPECT_GT(painted, 320 * 25);
}

TEST_F(WallTextureTest, BandWithBottomAboveTopDrawsNothing) {
  FxCanvas canvas(0);
  pale_band_fill(0, 100, 319, 90, 202);
  EXPECT_EQ(canvas.count_not(0), 0);
}

}  // namespace
