// The figure builder: the angle function against the arctangent, the even-odd point test, the
// stroke and quad helpers, and the build's determinism, shape and failure.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>

#include "core/alloc.h"
#include "effects/figure.h"
#include "support/fx_canvas.h"

namespace {

TEST(VectorAngle, AxesAndDiagonals) {
  struct Case {
    int y, x, angle;
  };
  const Case cases[] = {
      {0, 5, 0},    {5, 0, 256},  {0, -5, 512},  {-5, 0, 768},       {5, 5, 128}, {0, 0, 0},
      {-5, 5, 896}, {5, -5, 384}, {-5, -5, 640}, {1, 2000000000, 0},  // the quotient is exact far
                                                                      // beyond 32 bits
  };
  for (const Case& c : cases) EXPECT_EQ(vector_angle(c.y, c.x), c.angle) << c.y << "," << c.x;
}

TEST(VectorAngle, FollowsTheArctangentInEveryOctant) {
  for (int i = 0; i <= 256; ++i) {
    const int t = static_cast<int>(std::lround(std::atan(i / 256.0) * 512.0 / std::numbers::pi));
    EXPECT_EQ(vector_angle(i, 256), t) << i;
    EXPECT_EQ(vector_angle(256, i), 256 - t) << i;
    EXPECT_EQ(vector_angle(-i, -256), (512 + t) & 1023) << i;
    EXPECT_EQ(vector_angle(-i, 256), (1024 - t) & 1023) << i;
  }
}

TEST(PointInPolygon, EdgesOfASquare) {
  const DlPoint square[4] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  EXPECT_EQ(point_in_polygon(4, square, 5, 0), 1);   // top edge: inside
  EXPECT_EQ(point_in_polygon(4, square, 5, 10), 0);  // bottom edge: outside
  EXPECT_EQ(point_in_polygon(4, square, 5, 5), 1);
  EXPECT_EQ(point_in_polygon(4, square, 0, 5), 1);   // left edge: inside
  EXPECT_EQ(point_in_polygon(4, square, 10, 5), 0);  // right edge: outside
  EXPECT_EQ(point_in_polygon(4, square, -1, 5), 0);
  const DlPoint bowtie[4] = {{0, 0}, {10, 10}, {10, 0}, {0, 10}};
  EXPECT_EQ(point_in_polygon(4, bowtie, 5, 2), 0);
  EXPECT_EQ(point_in_polygon(4, bowtie, 2, 5), 1);
}

class FigureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fx_reset_all();
    ASSERT_EQ(display_list_alloc(), 1);
    rng_seed(figure_rng, 1234);
  }
  void TearDown() override { display_list_reset(); }
};

TEST_F(FigureTest, TaperQuadOffsetsSidesAndExtendsEnds) {
  DlPoint q[4];
  taper_quad(0, 0, 0, 10, 4, 4, 0, q);
  const DlPoint plain[4] = {{-2, 0}, {-2, 10}, {2, 10}, {2, 0}};
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(q[i].x == plain[i].x && q[i].y == plain[i].y) << i;
  taper_quad(0, 0, 0, 10, 4, 8, 2, q);
  const DlPoint grown[4] = {{-4, -2}, {-6, 12}, {6, 12}, {4, -2}};
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(q[i].x == grown[i].x && q[i].y == grown[i].y) << i;
}

TEST_F(FigureTest, OutlinePushesVerticesAwayFromTheCentroid) {
  const DlPoint square[4] = {{-10, -10}, {10, -10}, {10, 10}, {-10, 10}};
  figure_outline(2, 4, square, 5);
  const Primitive& p = display_list.records[0];
  // d = isqrt(200) = 14; 5 * 10 / 14 = 3.
  const int16_t expect[8] = {-13, -13, 13, -13, 13, 13, -13, 13};
  EXPECT_EQ(p.count, 4);
  EXPECT_EQ(std::memcmp(p.coords, expect, sizeof expect), 0);
}

TEST_F(FigureTest, StrokesLeavingThePolygonAreHalved) {
  const DlPoint square[4] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  scatter_strokes(4, square, 20, 0, 0, 100, 100, 50, 3, 4);
  ASSERT_EQ(display_list.count, 20);
  for (int i = 0; i < 20; ++i) {
    const Primitive& p = display_list.records[i];
    EXPECT_EQ(p.coords[2] - p.coords[0], 50) << i;  // half of 100, not clipped to the edge
    EXPECT_EQ(p.coords[3], p.coords[1]);
    EXPECT_TRUE(point_in_polygon(4, square, p.coords[0], p.coords[1]));
    EXPECT_GE(p.colour, 50);
    EXPECT_LE(p.colour, 53);
    EXPECT_EQ(p.width, 4);
  }
}

TEST_F(FigureTest, StrokesSkipAfterThirtyMisses) {
  // A degenerate polygon has no inside point: every stroke makes its 30 pairs of tries only.
  const DlPoint flat[3] = {{0, 0}, {10, 0}, {20, 0}};
  Rng expected = figure_rng;
  for (int i = 0; i < 3 * 30 * 2; ++i) rng_next(expected);
  scatter_strokes(3, flat, 3, 0, 10, 1, 5, 1, 0, 1);
  EXPECT_EQ(display_list.count, 0);
  EXPECT_TRUE(fx_same_rng(figure_rng, expected));
}

TEST_F(FigureTest, EllipsePointsStartOnTheXAxis) {
  DlPoint pts[8];
  ellipse_points(0, 122, 16, 22, 8, pts);
  EXPECT_TRUE(pts[0].x == 16 && pts[0].y == 122);
  EXPECT_TRUE(pts[2].x == 0 && pts[2].y == 144);
  EXPECT_TRUE(pts[4].x == -16 && pts[4].y == 122);
  EXPECT_TRUE(pts[6].x == 0 && pts[6].y == 100);
}

std::vector<Primitive> build(uint32_t seed) {
  EXPECT_EQ(figure_build(seed), 1);
  return std::vector<Primitive>(display_list.records, display_list.records + display_list.count);
}

bool same_records(const std::vector<Primitive>& a, const std::vector<Primitive>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(Primitive)) == 0;
}

TEST_F(FigureTest, SameSeedSameRecordsAndPhasesInOrder) {
  const std::vector<Primitive> first = build(SHOW_SEED);
  const std::vector<Primitive> again = build(SHOW_SEED);
  EXPECT_TRUE(same_records(first, again));
  EXPECT_FALSE(same_records(first, build(SHOW_SEED + 1)));
  ASSERT_GT(first.size(), 500u);
  ASSERT_LT(first.size(), 700u);
  int phase = 0;
  for (const Primitive& p : first) {
    EXPECT_GE(p.phase, phase);  // phases never go back
    phase = p.phase;
    EXPECT_LE(p.layer, 12);
    EXPECT_LE(p.kind, PRIM_RING);
  }
  EXPECT_EQ(phase, 5);
  // The fixed parts do not depend on the seed: the first record is the shadow outline.
  EXPECT_EQ(first[0].kind, PRIM_POLYGON);
  EXPECT_EQ(first[0].layer, 12);
  EXPECT_EQ(first[0].coords[0], -83);  // (-80, 424) pushed 3 units from the centroid (0, 432)
}

TEST_F(FigureTest, EveryLayerAndTheFixedOrderOfGroups) {
  const std::vector<Primitive> records = build(SHOW_SEED);
  int per_layer[13] = {};
  for (const Primitive& p : records) ++per_layer[p.layer];
  for (int layer = 0; layer < 13; ++layer) EXPECT_GT(per_layer[layer], 0) << layer;
  EXPECT_EQ(per_layer[0], 21 + 10);  // hair: 21 spikes, 10 strands
  EXPECT_EQ(per_layer[7], 3);        // the emblem's three rings
  EXPECT_EQ(per_layer[4], 2);        // the mouth's two ellipses
  EXPECT_EQ(per_layer[3], 3);        // the forehead mark
  // The last record is the second hand's palm line.
  const Primitive& last = records.back();
  EXPECT_EQ(last.kind, PRIM_LINE);
  EXPECT_EQ(last.colour, 99);
  EXPECT_EQ(last.coords[0], 2);
  EXPECT_EQ(last.coords[2], 12);
}

TEST_F(FigureTest, BuildDrawsTheFigureAtTheShowScales) {
  build(SHOW_SEED);
  FxCanvas canvas(74);
  display_list_draw(0, display_list.count, 0xFFFF, 160, 14, 100);
  // Figure units about -10..440 at scale 100 land on rows 10 .. 14 + 172.
  int top = 200, bottom = -1;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      if (canvas.at(x, y) == 74) continue;
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  EXPECT_LT(top, 14 + ((25 * 100) >> 8));  // the hair spikes rise above the head outline
  EXPECT_GT(top, 14 - 8);
  EXPECT_LE(bottom, 14 + ((444 * 100) >> 8));
  EXPECT_EQ(canvas.at(160 + ((-22 * 100) >> 8), 14 + ((80 * 100) >> 8)), 2);  // a pupil
  EXPECT_EQ(fx_digest(canvas.pixels()), 5435301446538474578uLL) << "regression digest";
}

TEST(FigureStorage, BuildFailsWithoutStorage) {
  fx_reset_all();
  mem_fail_all(true);
  EXPECT_EQ(figure_build(SHOW_SEED), 0);
  alloc_reset();
  EXPECT_EQ(display_list.count, 0);
}

}  // namespace
