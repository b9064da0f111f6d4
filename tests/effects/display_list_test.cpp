// The display list: appends, capacity, layer masks, range clamping and the figure-to-screen
// mapping of coordinates, widths and radii, checked against the raster and shape routines
// drawn directly.
#include <gtest/gtest.h>

#include "core/alloc.h"
#include "effects/display_list.h"
#include "effects/shapes.h"
#include "render/raster.h"
#include "support/fx_canvas.h"

namespace {

class DisplayListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fx_reset_all();
    ASSERT_EQ(display_list_alloc(), 1);
  }
  void TearDown() override { display_list_reset(); }
};

TEST_F(DisplayListTest, AppendsCopyLayerAndPhaseAndClearUnusedFields) {
  display_list.layer = 7;
  display_list.phase = 3;
  dl_line(12, 300, -5, 6, 70000, 8);  // width keeps its low byte, coordinates their low 16 bits
  dl_ring(9, 1, 2, 3, 4);
  ASSERT_EQ(display_list.count, 2);
  const Primitive& line = display_list.records[0];
  EXPECT_EQ(line.kind, PRIM_LINE);
  EXPECT_EQ(line.colour, 12);
  EXPECT_EQ(line.width, 300 & 255);
  EXPECT_EQ(line.layer, 7);
  EXPECT_EQ(line.phase, 3);
  EXPECT_EQ(line.coords[0], -5);
  EXPECT_EQ(line.coords[2], static_cast<int16_t>(70000 & 0xFFFF));
  for (int i = 4; i < 16; ++i) EXPECT_EQ(line.coords[i], 0);
  EXPECT_EQ(display_list.records[1].width, 0);
  EXPECT_EQ(display_list.records[1].coords[3], 4);
}

TEST_F(DisplayListTest, PolygonKeepsAtMostEightPoints) {
  DlPoint points[12];
  for (int i = 0; i < 12; ++i) points[i] = {i, 100 + i};
  dl_polygon(5, 12, points);
  const Primitive& p = display_list.records[0];
  EXPECT_EQ(p.count, 8);
  EXPECT_EQ(p.coords[14], 7);
  EXPECT_EQ(p.coords[15], 107);
}

TEST_F(DisplayListTest, The1601stAppendFailsAndLeavesTheCount) {
  for (int i = 0; i < DISPLAY_LIST_CAPACITY; ++i) ASSERT_NE(dl_add(PRIM_DISC, 1, 0), nullptr);
  EXPECT_EQ(dl_add(PRIM_DISC, 1, 0), nullptr);
  dl_disc(1, 0, 0, 1);
  EXPECT_EQ(display_list.count, DISPLAY_LIST_CAPACITY);
}

TEST(DisplayListStorage, WithoutStorageAppendsFailAndDrawingDrawsNothing) {
  fx_reset_all();
  mem_fail_all(true);
  EXPECT_EQ(display_list_alloc(), 0);
  alloc_reset();
  EXPECT_EQ(dl_add(PRIM_DISC, 1, 0), nullptr);
  FxCanvas canvas;
  display_list_draw(0, 10, 0xFFFF, 100, 100, 256);
  EXPECT_EQ(canvas.count_not(0), 0);
}

TEST_F(DisplayListTest, RangeAndMaskSelectRecords) {
  display_list.layer = 0;
  dl_disc(1, 10, 10, 2);
  display_list.layer = 4;
  dl_disc(2, 20, 10, 2);
  display_list.layer = 37;  // layer bits count modulo 32: this is layer 5
  dl_disc(3, 30, 10, 2);
  struct Case {
    int first, last;
    uint32_t mask;
    bool expect[3];
  };
  const Case cases[] = {
      {0, 3, 0xFFFF, {true, true, true}},    {0, 3, 0, {false, false, false}},  // mask 0
      {2, 2, 0xFFFF, {false, false, false}},                                    // first = last
      {3, 1, 0xFFFF, {false, false, false}},                                    // first > last
      {-5, 1, 0xFFFF, {true, false, false}},  // first clamped to 0
      {1, 99, 0xFFFF, {false, true, true}},   // last clamped to the count
      {0, 3, 0xFFEF, {true, false, true}},    // all but layer 4
      {0, 3, 1u << 5, {false, false, true}},
  };
  for (const Case& c : cases) {
    FxCanvas canvas;
    display_list_draw(c.first, c.last, c.mask, 0, 0, 256);
    EXPECT_EQ(canvas.at(10, 10) == 1, c.expect[0]) << c.first << ".." << c.last;
    EXPECT_EQ(canvas.at(20, 10) == 2, c.expect[1]) << c.first << ".." << c.last;
    EXPECT_EQ(canvas.at(30, 10) == 3, c.expect[2]) << c.first << ".." << c.last;
  }
}

// Draws record 0 through the list and the expected primitive directly; both must match.
template <typename Direct>
void expect_same_pixels(int ox, int oy, int scale, Direct direct) {
  FxCanvas listed;
  display_list_draw(0, display_list.count, 0xFFFFFFFF, ox, oy, scale);
  const std::vector<uint8_t> got = listed.pixels();
  listed.fill(0);
  direct();
  EXPECT_EQ(got, listed.pixels());
  EXPECT_GT(listed.count_not(0), 0);
}

TEST_F(DisplayListTest, LineWidthsRoundFromQuarterPixels) {
  // Width 1 at scale 300: (300 + 512) >> 10 = 0, a one-pixel line.
  dl_line(9, 1, 10, 10, 200, 120);
  expect_same_pixels(5, 7, 300, [] {
    raster_line(5 + ((10 * 300) >> 8), 7 + ((10 * 300) >> 8), 5 + ((200 * 300) >> 8),
                7 + ((120 * 300) >> 8), 9);
  });
  // Width 8 at scale 100: (800 + 512) >> 10 = 1.
  display_list.count = 0;
  dl_line(9, 8, 10, 10, 200, 120);
  expect_same_pixels(0, 0, 100, [] { raster_line(3, 3, 78, 46, 9); });
  // Width 40 at scale 300: (12000 + 512) >> 10 = 12, a thick line with round caps.
  display_list.count = 0;
  dl_line(9, 40, 10, 10, 200, 120);
  expect_same_pixels(0, 0, 300, [] { thick_line(11, 11, 234, 140, 12, 9); });
}

TEST_F(DisplayListTest, RadiiRoundAndNegativeCoordinatesShiftDown) {
  // Radius 1 at scale 100 becomes 0: a single pixel; coordinate -1 maps to offset - 1.
  dl_disc(4, -1, -1, 1);
  {
    FxCanvas canvas;
    display_list_draw(0, 1, 0xFFFF, 100, 50, 100);
    EXPECT_EQ(canvas.count_not(0), 1);
    EXPECT_EQ(canvas.at(99, 49), 4);
  }
  // A ring at scale 300: radii (v * 300 + 128) >> 8.
  display_list.count = 0;
  dl_ring(6, 20, 30, 10, 20);
  expect_same_pixels(40, 40, 300, [] { ring_fill(40 + 23, 40 + 35, 12, 23, 6); });
  // A polygon maps every vertex.
  display_list.count = 0;
  const DlPoint tri[3] = {{-30, -30}, {100, 0}, {0, 100}};
  dl_polygon(8, 3, tri);
  expect_same_pixels(160, 100, 170, [] {
    const RasterPoint pts[3] = {
        {160 + ((-30 * 170) >> 8), 100 + ((-30 * 170) >> 8)}, {160 + 66, 100}, {160, 100 + 66}};
    raster_polygon(pts, 3, 8);
  });
}

TEST_F(DisplayListTest, LaterRecordsPaintOverEarlierOnes) {
  dl_disc(1, 50, 50, 10);
  dl_disc(2, 50, 50, 5);
  FxCanvas canvas;
  display_list_draw(0, 2, 0xFFFF, 0, 0, 256);
  EXPECT_EQ(canvas.at(50, 50), 2);
  EXPECT_EQ(canvas.at(58, 50), 1);
}

}  // namespace
