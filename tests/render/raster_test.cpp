// Raster primitives: pixel-exact cases, clipping, the polygon's pixel-centre rule and the
// agreement of its two collection strategies with an independent per-pixel parity count.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "render/fixed.h"
#include "render/raster.h"
#include "render/rng.h"
#include "render/wide_int.h"
#include "support/render_canvas.h"

namespace {

constexpr uint8_t INK = 7;

struct Pixel {
  int x, y;
};

// The picture is exactly the listed pixels in INK on black.
testing::AssertionResult pixels_are(const uint8_t* actual, const std::vector<Pixel>& pixels) {
  std::vector<uint8_t> expected(FRAME_BYTES, 0);
  for (Pixel p : pixels) expected[p.y * SCREEN_WIDTH + p.x] = INK;
  return same_picture(actual, expected.data());
}

TEST(RasterClearAndPixel, ClearFillsAllAndPixelsClipToTheScreen) {
  Canvas canvas;
  raster_clear(0x1FF);  // only the low byte counts
  EXPECT_EQ(count_pixels(canvas.pixels(), 0xFF), FRAME_BYTES);

  canvas.clear();
  raster_pixel(320, 0, INK);
  raster_pixel(0, -1, INK);
  raster_pixel(-1, 5, INK);
  raster_pixel(5, 200, INK);
  EXPECT_EQ(count_pixels(canvas.pixels(), 0), FRAME_BYTES);
  raster_pixel(0, 0, INK);
  raster_pixel(319, 199, INK);
  EXPECT_TRUE(pixels_are(canvas.pixels(), {{0, 0}, {319, 199}}));
}

TEST(RasterLine, PixelExactCases) {
  struct Case {
    const char* name;
    int x0, y0, x1, y1;
    std::vector<Pixel> pixels;
  };
  // clang-format off
  const Case cases[] = {
      {"single point", 5, 5, 5, 5, {{5, 5}}},
      {"shallow", 0, 0, 5, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}},
      {"shallow reversed", 5, 2, 0, 0, {{5, 2}, {4, 2}, {3, 1}, {2, 1}, {1, 0}, {0, 0}}},
      {"steep", 0, 0, 2, 5, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {2, 4}, {2, 5}}},
      // Clipped at x = 0 to (0, 0 + 10 * 20 / 20) = (0, 10).
      {"clipped diagonal", -10, 0, 10, 20,
       {{0, 10}, {1, 11}, {2, 12}, {3, 13}, {4, 14}, {5, 15}, {6, 16}, {7, 17}, {8, 18}, {9, 19}, {10, 20}}},
      // Clipped at x = 0 to (0, 3 * 4 / 10) = (0, 1): the quotient truncates.
      {"clipped with truncation", -3, 0, 7, 4,
       {{0, 1}, {1, 1}, {2, 2}, {3, 2}, {4, 3}, {5, 3}, {6, 4}, {7, 4}}},
      {"wholly outside", -5, -5, -1, 300, {}},
      {"beyond one corner", 330, 210, 400, 205, {}},
  };
  // clang-format on
  for (const Case& c : cases) {
    Canvas canvas;
    raster_line(c.x0, c.y0, c.x1, c.y1, INK);
    EXPECT_TRUE(pixels_are(canvas.pixels(), c.pixels)) << c.name;
  }
}

TEST(RasterLine, RowAcrossTheWholeScreen) {
  Canvas canvas;
  raster_line(-10, 100, 330, 100, INK);
  std::vector<Pixel> row;
  for (int x = 0; x < SCREEN_WIDTH; ++x) row.push_back({x, 100});
  EXPECT_TRUE(pixels_are(canvas.pixels(), row));
}

TEST(RasterLine, ClippingMeasuresFromTheFirstEndpoint) {
  // (5, 100) -> (400, 150) leaves on the right: y = 100 + (319 - 5) * 50 / 395 = 139.
  // Measured from the second endpoint it would be 150 + (319 - 400) * -50 / -395 = 140.
  Canvas canvas;
  raster_line(5, 100, 400, 150, INK);
  EXPECT_EQ(canvas.at(319, 139), INK);
  EXPECT_EQ(canvas.at(319, 140), 0);
  EXPECT_EQ(count_pixels(canvas.pixels(), INK), 315);
}

TEST(RasterLine, FarEndpointsNeverWriteOutsideTheScreen) {
  GuardedCanvas canvas;
  Rng rng;
  rng_seed(rng, 0x11E5);
  for (int i = 0; i < 20000; ++i) {
    // Mix moderate and extreme coordinates so that every clip edge and the 32-bit limits meet.
    auto coord = [&](int32_t screen) {
      switch (rng_below(rng, 3)) {
        case 0: return rng_range(rng, -40, screen + 40);
        case 1: return rng_range(rng, -40000, 40000);
        default: return static_cast<int32_t>(rng_next(rng));
      }
    };
    raster_line(coord(320), coord(200), coord(320), coord(200), INK);
  }
  EXPECT_TRUE(canvas.guards_intact());
}

TEST(RasterRect, CornersInAnyOrderAndClipping) {
  struct Case {
    const char* name;
    int x0, y0, x1, y1;
    int left, top, right, bottom;  // expected filled area; right < left for none
  };
  // clang-format off
  constexpr Case cases[] = {
      {"swapped corners", 10, 20, 5, 15, 5, 15, 10, 20},
      {"one column", 7, 3, 7, 9, 7, 3, 7, 9},
      {"one pixel", 0, 0, 0, 0, 0, 0, 0, 0},
      {"clamped to the screen", -50, -50, 1000, 1000, 0, 0, 319, 199},
      {"wholly right", 400, 10, 500, 20, 0, 0, -1, 0},
      {"wholly above", 10, -20, 50, -1, 0, 0, -1, 0},
  };
  // clang-format on
  for (const Case& c : cases) {
    Canvas canvas;
    raster_rect(c.x0, c.y0, c.x1, c.y1, INK);
    std::vector<Pixel> expected;
    for (int y = c.top; y <= c.bottom && c.right >= c.left; ++y) {
      for (int x = c.left; x <= c.right; ++x) expected.push_back({x, y});
    }
    EXPECT_TRUE(pixels_are(canvas.pixels(), expected)) << c.name;
  }
}

// --- Polygon ---------------------------------------------------------------------------------

// An independent reading of the fill rule: pixel (x, y) is inside when an odd number of the
// polygon's crossings of row y lie at or left of its centre, each crossing computed with the
// stated formula in 128-bit arithmetic. `limit` keeps only that many crossings per row, in
// edge order, as the collection does.
std::vector<uint8_t> reference_polygon(const std::vector<RasterPoint>& points, size_t limit) {
  std::vector<uint8_t> picture(FRAME_BYTES, 0);
  const size_t n = points.size();
  if (n < 3) return picture;
  for (int row = 0; row < SCREEN_HEIGHT; ++row) {
    std::vector<WideInt> crossings;
    for (size_t j = 0; j < n; ++j) {
      const RasterPoint a = points[j], b = points[(j + 1) % n];
      if (a.y == b.y || row < std::min(a.y, b.y) || row >= std::max(a.y, b.y)) continue;
      if (crossings.size() == limit) continue;
      const WideInt num =
          WideInt{b.x - int64_t{a.x}} * (2 * int64_t{row} + 1 - 2 * int64_t{a.y}) * 65536;
      crossings.push_back(WideInt{a.x} * 65536 + num / (2 * (int64_t{b.y} - a.y)));
    }
    if (crossings.size() % 2 == 1) {  // an unpaired last crossing is ignored
      crossings.erase(std::max_element(crossings.begin(), crossings.end()));
    }
    for (int x = 0; x < SCREEN_WIDTH; ++x) {
      const WideInt centre = WideInt{x} * 65536 + 32768;
      int left = 0;
      for (WideInt c : crossings) left += c <= centre;
      if (left % 2 == 1) picture[row * SCREEN_WIDTH + x] = INK;
    }
  }
  return picture;
}

TEST(RasterPolygon, SquareFillsItsHundredPixelsInEitherWinding) {
  const std::vector<RasterPoint> anticlockwise = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  const std::vector<RasterPoint> clockwise = {{0, 0}, {0, 10}, {10, 10}, {10, 0}};
  for (const auto& square : {anticlockwise, clockwise}) {
    Canvas canvas;
    raster_polygon(square.data(), 4, INK);
    std::vector<Pixel> expected;
    for (int y = 0; y < 10; ++y) {
      for (int x = 0; x < 10; ++x) expected.push_back({x, y});
    }
    EXPECT_TRUE(pixels_are(canvas.pixels(), expected));
  }
}

TEST(RasterPolygon, PixelCentreRule) {
  // Right edge x = 3.5 - y: a centre on the right crossing stays out (row 3 is empty).
  {
    Canvas canvas;
    const RasterPoint left_triangle[] = {{0, 0}, {4, 0}, {0, 4}};
    raster_polygon(left_triangle, 3, INK);
    EXPECT_TRUE(picture_is(canvas.pixels(), 0, 0, {"###.", "##..", "#...", "...."}, INK));
  }
  // Left edge x = y + 0.5: a centre on the left crossing is in.
  {
    Canvas canvas;
    const RasterPoint right_triangle[] = {{0, 0}, {4, 4}, {4, 0}};
    raster_polygon(right_triangle, 3, INK);
    EXPECT_TRUE(picture_is(canvas.pixels(), 0, 0, {"####", ".###", "..##", "...#"}, INK));
  }
}

TEST(RasterPolygon, DegenerateAndOffScreenPolygonsDrawNothingOrAreCut) {
  Canvas canvas;
  const RasterPoint two[] = {{0, 0}, {50, 50}};
  raster_polygon(two, 2, INK);
  const RasterPoint above[] = {{10, -30}, {50, -30}, {30, 0}};
  raster_polygon(above, 3, INK);
  const RasterPoint below[] = {{10, 200}, {50, 200}, {30, 260}};
  raster_polygon(below, 3, INK);
  const RasterPoint flat[] = {{10, 50}, {60, 50}, {90, 50}};
  raster_polygon(flat, 3, INK);
  raster_polygon(two, -1, INK);
  EXPECT_EQ(count_pixels(canvas.pixels(), 0), FRAME_BYTES);

  // Wider than the screen: rows 40..59 filled at columns 0..319 exactly.
  const RasterPoint wide[] = {{-100, 40}, {500, 40}, {500, 60}, {-100, 60}};
  raster_polygon(wide, 4, INK);
  std::vector<Pixel> expected;
  for (int y = 40; y < 60; ++y) {
    for (int x = 0; x < SCREEN_WIDTH; ++x) expected.push_back({x, y});
  }
  EXPECT_TRUE(pixels_are(canvas.pixels(), expected));
}

TEST(RasterPolygon, EvenOddStarLeavesItsCentreEmpty) {
  // A five-pointed star drawn in one stroke: every second point of a pentagon.
  const RasterPoint star[] = {{160, 20}, {213, 183}, {74, 82}, {246, 82}, {107, 183}};
  for (auto fill : {raster_polygon_single_pass, raster_polygon_by_rows}) {
    Canvas canvas;
    fill(star, 5, INK);
    EXPECT_EQ(canvas.at(160, 110), 0) << "centre";
    EXPECT_EQ(canvas.at(160, 40), INK) << "top point";
    EXPECT_EQ(canvas.at(100, 86), INK) << "left point";
    EXPECT_TRUE(same_picture(canvas.pixels(),
                             reference_polygon({std::begin(star), std::end(star)}, 64).data()));
  }
}

std::vector<RasterPoint> random_polygon(Rng& rng, int count, int32_t spread) {
  std::vector<RasterPoint> points(static_cast<size_t>(count));
  for (RasterPoint& p : points) {
    p.x = rng_range(rng, 160 - spread, 160 + spread);
    p.y = rng_range(rng, 100 - spread, 100 + spread);
  }
  return points;
}

TEST(RasterPolygon, BothStrategiesAndTheReferenceAgreeOnRandomPolygons) {
  Rng rng;
  rng_seed(rng, 0x9017);
  for (int i = 0; i < 120; ++i) {
    // Mostly near the screen; some reach past 32768 so that the wide crossing path is taken.
    const int32_t spread = i % 6 == 5 ? 50000 : rng_range(rng, 20, 260);
    const int count = rng_range(rng, 3, POLYGON_SINGLE_PASS_MAX);
    const std::vector<RasterPoint> polygon = random_polygon(rng, count, spread);
    Canvas single, rows;
    set_draw_target(single.pixels());
    raster_polygon_single_pass(polygon.data(), count, INK);
    set_draw_target(rows.pixels());
    raster_polygon_by_rows(polygon.data(), count, INK);
    ASSERT_TRUE(same_picture(single.pixels(), rows.pixels())) << "polygon " << i;
    if (i % 4 == 0) {
      ASSERT_TRUE(same_picture(single.pixels(), reference_polygon(polygon, 64).data()))
          << "polygon " << i;
    }
  }
}

TEST(RasterPolygon, MoreThanSixtyFourVerticesFollowTheSameRule) {
  Rng rng;
  rng_seed(rng, 0x65);
  for (int i = 0; i < 12; ++i) {
    // A jittered ring of many vertices: few crossings per row, so both strategies apply.
    const int count = rng_range(rng, 65, 400);
    std::vector<RasterPoint> ring;
    for (int k = 0; k < count; ++k) {
      const int32_t angle = k * 1024 / count;
      const int32_t r = rng_range(rng, 60, 140);
      ring.push_back({160 + static_cast<int32_t>(int64_t{r} * fixed_cos(angle) >> 16),
                      100 + static_cast<int32_t>(int64_t{r} * fixed_sin(angle) >> 16)});
    }
    Canvas wide, single;
    set_draw_target(wide.pixels());
    raster_polygon(ring.data(), count, INK);
    set_draw_target(single.pixels());
    raster_polygon_single_pass(ring.data(), count, INK);
    ASSERT_TRUE(same_picture(wide.pixels(), single.pixels())) << "ring " << i;
    ASSERT_TRUE(same_picture(wide.pixels(), reference_polygon(ring, 1024).data())) << "ring " << i;

    // Random vertices all over: many crossings per row, checked against the reference alone.
    const std::vector<RasterPoint> tangle = random_polygon(rng, count, 200);
    raster_clear(0);
    raster_polygon(tangle.data(), count, INK);
    ASSERT_TRUE(same_picture(single.pixels(), reference_polygon(tangle, 1024).data()))
        << "tangle " << i;
  }
}

TEST(RasterPolygon, CrossingsBeyondTheWideListAreDropped) {
  // A zigzag between the top and bottom rows crosses every row once per edge: 1300 edges.
  std::vector<RasterPoint> zigzag;
  for (int k = 0; k < 1300; ++k) zigzag.push_back({k % 320, k % 2 == 0 ? 0 : 200});
  GuardedCanvas canvas;
  raster_polygon(zigzag.data(), static_cast<int>(zigzag.size()), INK);
  EXPECT_TRUE(canvas.guards_intact());
  EXPECT_TRUE(same_picture(draw_target, reference_polygon(zigzag, 1024).data()));
}

TEST(RasterPolygon, ExtremeVerticesStayInsideTheScreen) {
  GuardedCanvas canvas;
  Rng rng;
  rng_seed(rng, 0xE7);
  for (int i = 0; i < 300; ++i) {
    RasterPoint points[6];
    for (RasterPoint& p : points) {
      p = {static_cast<int32_t>(rng_next(rng)),
           i % 2 ? static_cast<int32_t>(rng_next(rng)) : rng_range(rng, -10, 210)};
    }
    raster_polygon(points, 6, INK);
  }
  EXPECT_TRUE(canvas.guards_intact());
}

// --- Circle and disc -------------------------------------------------------------------------

TEST(RasterCircleAndDisc, SmallRadiiPixelExact) {
  struct Case {
    int radius;
    bool filled;
    std::initializer_list<const char*> rows;
  };
  // clang-format off
  const Case cases[] = {
      {0, false, {"#"}},
      {0, true, {"#"}},
      {1, false, {".#.", "#.#", ".#."}},
      {1, true, {".#.", "###", ".#."}},
      {2, false, {".###.", "#...#", "#...#", "#...#", ".###."}},
      {2, true, {".###.", "#####", "#####", "#####", ".###."}},
  };
  // clang-format on
  for (const Case& c : cases) {
    Canvas canvas;
    (c.filled ? raster_disc : raster_circle)(50, 60, c.radius, INK);
    EXPECT_TRUE(picture_is(canvas.pixels(), 50 - c.radius, 60 - c.radius, c.rows, INK))
        << "radius " << c.radius << (c.filled ? " disc" : " circle");
  }
}

TEST(RasterCircleAndDisc, PixelCountsAndNegativeRadius) {
  struct Case {
    int radius, circle, disc;
  };
  constexpr Case cases[] = {{-1, 0, 0}, {-50, 0, 0}, {1, 4, 5}, {2, 12, 21}, {5, 28, 97}};
  for (const Case& c : cases) {
    Canvas canvas;
    raster_circle(100, 100, c.radius, INK);
    EXPECT_EQ(count_pixels(canvas.pixels(), INK), c.circle) << "circle " << c.radius;
    canvas.clear();
    raster_disc(100, 100, c.radius, INK);
    EXPECT_EQ(count_pixels(canvas.pixels(), INK), c.disc) << "disc " << c.radius;
  }
}

TEST(RasterCircleAndDisc, OffScreenCentresKeepOnlyTheOnScreenPart) {
  // The same shape drawn fully visible at (160, 100) and shifted, cut to the screen, must equal
  // the shape drawn at the off-screen centre.
  struct Case {
    int cx, cy, radius;
  };
  constexpr Case cases[] = {
      {0, 0, 5}, {-3, 100, 10}, {318, 197, 30}, {160, -20, 40}, {330, 50, 15}};
  for (auto draw : {raster_circle, raster_disc}) {
    for (const Case& c : cases) {
      Canvas centred;
      draw(160, 100, c.radius, INK);
      std::vector<uint8_t> expected(FRAME_BYTES, 0);
      for (int y = 0; y < SCREEN_HEIGHT; ++y) {
        for (int x = 0; x < SCREEN_WIDTH; ++x) {
          const int sx = x - c.cx + 160, sy = y - c.cy + 100;
          if (sx >= 0 && sx < SCREEN_WIDTH && sy >= 0 && sy < SCREEN_HEIGHT) {
            expected[y * SCREEN_WIDTH + x] = centred.at(sx, sy);
          }
        }
      }
      centred.clear();
      draw(c.cx, c.cy, c.radius, INK);
      EXPECT_TRUE(same_picture(centred.pixels(), expected.data()))
          << "centre " << c.cx << ", " << c.cy << " radius " << c.radius;
    }
  }
}

TEST(RasterCircleAndDisc, FarCentresStayInsideTheScreen) {
  GuardedCanvas canvas;
  constexpr int32_t centres[] = {INT32_MIN, -100000, -1, 150, 100000, INT32_MAX};
  for (int32_t cx : centres) {
    for (int32_t cy : centres) {
      raster_circle(cx, cy, 300, INK);
      raster_disc(cx, cy, 300, INK);
    }
  }
  EXPECT_TRUE(canvas.guards_intact());
}

}  // namespace
