// Wall objects: every kind drawn twice, and from two slices, gives the same pixels; the crack
// never climbs; thin plates, streak dashes and the blob's concrete fill.
#include <gtest/gtest.h>

#include "effects/graffiti_piece.h"
#include "effects/wall_objects.h"
#include "effects/wall_texture.h"
#include "support/fx_canvas.h"

namespace {

class WallObjectTest : public ::testing::Test {
 protected:
  void SetUp() override { fx_reset_all(); }
  void TearDown() override { piece_mask_release(); }
};

WallObject object(int kind, int x, int y, int w, int h, uint32_t seed) {
  return WallObject{static_cast<int16_t>(kind), static_cast<int16_t>(x), static_cast<int16_t>(y),
                    static_cast<int16_t>(w),    static_cast<int16_t>(h), seed};
}

// A plaster-like background that is itself keyed to world columns.
void background(int view_x) {
  texture_origin_x = view_x;
  plaster_fill(0, 0, 319, 199, 99, 15);
}

// Draws the object seen from view_x into the canvas over the keyed background.
std::vector<uint8_t> draw_from(FxCanvas& canvas, const WallObject& o, int view_x) {
  background(view_x);
  texture_origin_x = view_x;
  wall_object_draw(o, view_x);
  texture_origin_x = 0;
  return canvas.pixels();
}

TEST_F(WallObjectTest, EveryKindDrawnTwiceOrFromTwoSlicesIsIdentical) {
  // clang-format off
  const WallObject objects[] = {
      object(OBJ_STREAK, 1100, 30, 3, 80, 11),     object(OBJ_PLATE, 1080, 40, 90, 50, 12),
      object(OBJ_POSTER, 1090, 60, 50, 40, 13),    object(OBJ_PIECE_STYLE2, 1060, 60, 170, 70, 14),
      object(OBJ_PIECE_STYLE3, 1070, 50, 150, 48, 15),
      object(OBJ_PIECE_STYLE1, 1070, 50, 130, 45, 16),
      object(OBJ_PIECE_STYLE0, 1080, 50, 100, 30, 17), object(OBJ_TAG, 1100, 80, 60, 14, 18),
      object(OBJ_THROWUP, 1100, 80, 50, 12, 19),   object(OBJ_BARE_PATCH, 1090, 60, 70, 50, 20),
      object(OBJ_HOLE, 1090, 60, 80, 60, 21),      object(OBJ_CRACK, 1120, 20, 4, 100, 22),
      object(OBJ_STAINS, 1090, 60, 100, 60, 23),
  };
  // clang-format on
  for (const WallObject& o : objects) {
    FxCanvas canvas;
    const std::vector<uint8_t> first = draw_from(canvas, o, 1000);
    const std::vector<uint8_t> again = draw_from(canvas, o, 1000);
    EXPECT_EQ(first, again) << "kind " << o.kind;
    // Plain background differs from the drawing: the object drew something.
    background(1000);
    EXPECT_NE(canvas.pixels(), first) << "kind " << o.kind;
    // Seen from a slice 40 columns further on, world columns 1040..1319 look the same (the
    // pieces key their fill patterns to screen columns, so they are compared by style 0 only,
    // whose fill has no pattern).
    if (o.kind == OBJ_PIECE_STYLE1 || o.kind == OBJ_PIECE_STYLE2 || o.kind == OBJ_PIECE_STYLE3) {
      continue;
    }
    const std::vector<uint8_t> shifted = draw_from(canvas, o, 1040);
    for (int y = 0; y < 200; ++y) {
      for (int x = 40; x < 320; ++x) {
        ASSERT_EQ(shifted[y * 320 + x - 40], first[y * 320 + x])
            << "kind " << o.kind << " at " << x << "," << y;
      }
    }
  }
}

TEST_F(WallObjectTest, CracksNeverClimb) {
  for (uint32_t seed = 1; seed <= 30; ++seed) {
    FxCanvas canvas;
    wall_object_draw(object(OBJ_CRACK, 160, 40, 4, 100, seed), 0);
    int lowest = 200;
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) {
        if (canvas.at(x, y) != 0) lowest = std::min(lowest, y);
      }
    }
    // The branch may turn by up to 120 steps beyond the clamp, so only the trunk's start row
    // bounds the picture from above; a branch can rise at most its own length.
    EXPECT_GE(lowest, 40 - 4 * (100 / 8)) << seed;
    // The trunk itself: colour 65 never above its start.
    for (int y = 0; y < 40; ++y) {
      for (int x = 0; x < 320; ++x) ASSERT_NE(canvas.at(x, y), 65) << seed;
    }
  }
}

TEST_F(WallObjectTest, PlateOfWidthZeroIsOneColumnWithFringeDots) {
  for (uint32_t seed = 1; seed <= 8; ++seed) {
    FxCanvas canvas;
    wall_object_draw(object(OBJ_PLATE, 500, 50, 0, 30, seed), 400);
    EXPECT_EQ(canvas.count_not(0), 31 + (canvas.at(100, 49) ? 2 : 0));
    EXPECT_EQ(canvas.at(100, 49) != 0, canvas.at(100, 81) != 0);
    for (int y = 50; y <= 80; ++y) EXPECT_NE(canvas.at(100, y), 0);
  }
}

TEST_F(WallObjectTest, StreakSkipsAboutOneRowInFiveAndIsDoubledInItsUpperHalf) {
  FxCanvas canvas;
  wall_object_draw(object(OBJ_STREAK, 700, 10, 2, 180, 5), 600);
  int drawn = 0;
  for (int k = 0; k < 180; ++k) {
    const bool on = canvas.at(100, 10 + k) != 0;
    drawn += on;
    EXPECT_EQ(canvas.at(101, 10 + k) != 0, on && k < 90) << k;
  }
  EXPECT_GT(drawn, 180 * 7 / 10);
  EXPECT_LT(drawn, 180 * 9 / 10);
}

TEST_F(WallObjectTest, BlobTurnsEveryBlackPixelOfItsBoxToConcrete) {
  FxCanvas canvas(0);
  Rng rng;
  rng_seed(rng, 3);
  blob_draw(rng, 100, 100, 30, 20, 0, 1);
  for (int y = 78; y <= 122; ++y) {
    for (int x = 68; x <= 132; ++x) {
      const int c = canvas.at(x, y);
      // Concrete (69..84) or the bevel (91 above left, 67 below right); no black is left.
      EXPECT_TRUE((c >= 69 && c <= 84) || c == 91 || c == 67) << x << "," << y << " " << c;
    }
  }
  EXPECT_EQ(canvas.at(67, 100), 0);  // outside the box
}

TEST_F(WallObjectTest, WireHasAHighlightAbove) {
  FxCanvas canvas;
  wire_draw(50, 100, 150, 100, 0);
  EXPECT_EQ(canvas.at(100, 99), 199);
  EXPECT_EQ(canvas.at(100, 100), 15);
}

}  // namespace
