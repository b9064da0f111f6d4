// Graffiti pieces: segments and spray, the draws of a piece clamped away, the fallback when
// the mask cannot be allocated, determinism, and the colours each style may use.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>

#include "core/alloc.h"
#include "effects/graffiti.h"
#include "effects/graffiti_piece.h"
#include "render/raster.h"
#include "support/fx_canvas.h"

namespace {

class PieceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fx_reset_all();
    rng_seed(rng, 777);
  }
  void TearDown() override { piece_mask_release(); }
  Rng rng;
};

TEST_F(PieceTest, OffsetSegmentIsALengthenedBandWithoutCaps) {
  FxCanvas canvas;
  offset_segment(100, 50, 140, 50, 6, 3, 5);
  // g = 40, ex = 3, hx = 0, hy = 3: the polygon (97,53) (143,53) (143,47) (97,47).
  FxCanvas direct;
  const RasterPoint pts[4] = {{97, 53}, {143, 53}, {143, 47}, {97, 47}};
  raster_polygon(pts, 4, 5);
  const std::vector<uint8_t> expected = direct.pixels();
  direct.fill(0);
  offset_segment(100, 50, 140, 50, 6, 3, 5);
  EXPECT_EQ(direct.pixels(), expected);
  EXPECT_EQ(direct.count_not(0), 46 * 6);
  // A zero-length segment is the square of the width.
  direct.fill(0);
  offset_segment(10, 10, 10, 10, 4, 9, 5);
  EXPECT_EQ(direct.count_not(0), 25);
  EXPECT_EQ(direct.at(8, 8), 5);
  EXPECT_EQ(direct.at(12, 12), 5);
}

TEST_F(PieceTest, SprayDotsStayWithinTheirRadiusAndClip) {
  FxCanvas canvas;
  Rng expected = rng;
  for (int i = 0; i < 4 * 300; ++i) rng_next(expected);
  spray_dots(rng, 5, 100, 10, 300, 9);
  EXPECT_TRUE(fx_same_rng(rng, expected));  // four draws per dot, also for clipped dots
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      if (canvas.at(x, y) == 0) continue;
      EXPECT_LE(x, 15);
      EXPECT_GE(y, 90);
      EXPECT_LE(y, 110);
    }
  }
  EXPECT_GT(canvas.count_not(0), 50);
}

TEST_F(PieceTest, PieceClampedToNothingMakesOnlyItsSetUpDraws) {
  struct Case {
    int x, y, style, max_len, colour_draws;
  };
  const Case cases[] = {
      {400, 50, 2, 4, 1},  // right of column 318
      {40, 260, 3, 6, 2},  // below row 198
      {400, 50, 0, 4, 1},
      {400, 50, 1, 5, 2},
  };
  for (const Case& c : cases) {
    FxCanvas canvas(70);
    Rng expected = rng;
    graffiti_word(expected, 3, c.max_len);
    rng_range(expected, -40 / 6, 40 / 4);
    for (int i = 0; i < c.colour_draws; ++i) rng_next(expected);
    rng_next(expected);  // the pass seed
    piece_draw(rng, c.x, c.y, 150, 40, c.style);
    EXPECT_TRUE(fx_same_rng(rng, expected)) << "style " << c.style;
    EXPECT_EQ(canvas.count_not(70), 0) << "style " << c.style;
  }
}

TEST_F(PieceTest, WithoutAMaskAPieceIsAThrowUp) {
  Rng a = rng;
  FxCanvas canvas(70);
  mem_fail_all(true);
  piece_draw(a, 60, 60, 150, 40, 1);
  alloc_reset();
  EXPECT_EQ(piece_state.mask, nullptr);
  const std::vector<uint8_t> fallback = canvas.pixels();
  canvas.fill(70);
  Rng c = rng;
  throwup_draw(c, 60, 60, 150, 40, 128, 3);
  EXPECT_EQ(canvas.pixels(), fallback);
  EXPECT_TRUE(fx_same_rng(a, c));
  EXPECT_GT(canvas.count_not(70), 100);
}

// The colours a style may composite or decorate with, besides what lies beneath.
std::set<int> allowed_colours(int style) {
  std::set<int> s = {1, 2};
  auto add_range = [&s](int lo, int hi) {
    for (int c = lo; c <= hi; ++c) s.insert(c);
  };
  switch (style) {
    case 0:
      for (int c : {5, 4, 7, 6, 14, 174, 11, 10, 93, 83, 12, 148, 218, 208}) s.insert(c);
      break;
    case 1:
      for (int a : {128, 160, 192, 64}) add_range(a + 29 - 8, a + 31);
      for (int b : {192, 128, 96, 160, 64}) add_range(b + 26 - 10, b + 26 + 5);
      for (int b : {192, 128, 96, 160}) s.insert(b + 18);
      add_range(83, 94);
      for (int c : {170, 9, 136, 10, 6, 8, 12, 86}) s.insert(c);
      break;
    case 2:
      for (int c : {12, 152, 13, 52, 14, 180, 92, 85, 220, 212, 3}) s.insert(c);
      break;
    default:
      for (int c : {13, 218, 14, 1, 11, 220, 152, 7, 12, 15, 9, 4, 5, 168, 8}) s.insert(c);
      break;
  }
  return s;
}

TEST_F(PieceTest, EachStyleDrawsDeterministicallyInItsColoursAndAroundItsBox) {
  const int x = 80, y = 70, w = 140, h = 44;
  for (int style = 0; style < 4; ++style) {
    for (int trial = 0; trial < 6; ++trial) {
      Rng a = rng;
      FxCanvas canvas(70);
      piece_draw(rng, x, y, w, h, style);
      const std::vector<uint8_t> first = canvas.pixels();
      canvas.fill(70);
      piece_draw(a, x, y, w, h, style);
      ASSERT_EQ(canvas.pixels(), first) << "style " << style;
      ASSERT_TRUE(fx_same_rng(a, rng));
      const std::set<int> allowed = allowed_colours(style);
      int letters = 0;
      for (int py = 0; py < 200; ++py) {
        for (int px = 0; px < 320; ++px) {
          const int c = canvas.at(px, py);
          if (c == 70) continue;
          ++letters;
          ASSERT_TRUE(allowed.count(c)) << "style " << style << " colour " << c;
          // Decorations reach 30 left, 24 above, 36 right and 28 below; spray clouds scatter a
          // little further, style 0's long drip may run down a letter height and style 3's
          // zigzags may run on by six of their longest steps.
          const int slack = style == 1 ? h / 2 + 8 : 0;
          const int below_box = style == 0 ? h : 28;
          const int right =
              style == 3 ? std::max(x + w + 36, x - 10 + 6 * (w / 5 + 9) + 1) : x + w + 36 + slack;
          ASSERT_GE(px, x - 30 - slack);
          ASSERT_LE(px, right);
          ASSERT_GE(py, y - 24 - slack);
          ASSERT_LE(py, y + h + below_box + slack);
        }
      }
      EXPECT_GT(letters, w * h / 4) << "style " << style;
    }
  }
}

TEST_F(PieceTest, GreyStyle1IsAGradientFromTopToBottom) {
  // Find a generator whose style-1 pair is (64, 64): word, slant, then the pair draw.
  const int x = 60, y = 60, w = 150, h = 48;
  Rng grey;
  bool found = false;
  for (uint32_t seed = 1; seed < 500 && !found; ++seed) {
    rng_seed(grey, seed);
    Rng probe = grey;
    graffiti_word(probe, 3, 5);
    rng_range(probe, -h / 6, h / 4);
    found = rng_below(probe, 6) == 5;
  }
  ASSERT_TRUE(found);
  FxCanvas canvas(70);
  piece_draw(grey, x, y, w, h, 1);
  int top_fill = 0, bottom_fill = 0;
  for (int py = 0; py < 200; ++py) {
    for (int px = 0; px < 320; ++px) {
      const int c = canvas.at(px, py);
      ASSERT_FALSE(c >= 96 && c <= 255 && c != 136 && c != 170) << "colour " << c;
      if (c == 94 && py <= y + 4) ++top_fill;
      if (c == 83) {
        ++bottom_fill;
        EXPECT_GE(py, y + 45);  // 94 - 12v/256 reaches 83 at v = 235, 45 rows down
      }
    }
  }
  EXPECT_GT(top_fill, 0);
  EXPECT_GT(bottom_fill, 0);
}

TEST_F(PieceTest, PiecesRegressionDigest) {
  FxCanvas canvas(70);
  for (int style = 0; style < 4; ++style)
    piece_draw(rng, 20 + 70 * style, 30 + 40 * style, 120, 40, style);
  EXPECT_EQ(fx_digest(canvas.pixels()), 10903085324706890359uLL) << "regression digest";
}

}  // namespace
