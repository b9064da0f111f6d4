// Spans, rings and thick lines: pixel-exact cases, an independent distance test for rings and
// the agreement of thick lines with the primitives they reduce to.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "effects/shapes.h"
#include "render/raster.h"
#include "render/rng.h"
#include "support/render_canvas.h"

namespace {

constexpr uint8_t INK = 9;

TEST(SpanFill, ClipsAndSkips) {
  struct Case {
    const char* name;
    int x0, x1, y;
    int first, last, row;  // expected pixels first..last of row; last < first for none
  };
  // clang-format off
  constexpr Case cases[] = {
      {"inside", 3, 7, 10, 3, 7, 10},
      {"single pixel", 5, 5, 0, 5, 5, 0},
      {"cut at both sides", -5, 400, 199, 0, 319, 199},
      {"reversed", 7, 3, 10, 0, -1, 0},
      {"wholly left", -10, -1, 10, 0, -1, 0},
      {"wholly right", 320, 400, 10, 0, -1, 0},
      {"row 200", 0, 10, 200, 0, -1, 0},
      {"row -1", 0, 10, -1, 0, -1, 0},
  };
  // clang-format on
  for (const Case& c : cases) {
    Canvas canvas;
    span_fill(c.x0, c.x1, c.y, 0x100 | INK);
    std::vector<uint8_t> expected(FRAME_BYTES, 0);
    for (int x = c.first; x <= c.last; ++x) expected[c.row * SCREEN_WIDTH + x] = INK;
    EXPECT_TRUE(same_picture(canvas.pixels(), expected.data())) << c.name;
  }
}

TEST(RingFill, PixelExactRings) {
  struct Case {
    const char* name;
    int inner, outer;
    std::initializer_list<const char*> rows;
  };
  // clang-format off
  const Case cases[] = {
      {"inner 2 outer 3", 2, 3,
       {"...#...", ".#####.", ".##.##.", "##...##", ".##.##.", ".#####.", "...#..."}},
      // Equal radii: the spans cx - e..cx - g and cx + g..cx + e are single pixels.
      {"inner = outer = 3", 3, 3,
       {"...#...", ".#...#.", ".#...#.", "#.....#", ".#...#.", ".#...#.", "...#..."}},
      {"inner 0 outer 3", 0, 3,
       {"...#...", ".#####.", ".#####.", "#######", ".#####.", ".#####.", "...#..."}},
      {"negative inner is 0", -4, 3,
       {"...#...", ".#####.", ".#####.", "#######", ".#####.", ".#####.", "...#..."}},
      {"outer 1", 0, 1, {".#.", "###", ".#."}},
  };
  // clang-format on
  for (const Case& c : cases) {
    Canvas canvas;
    ring_fill(40, 30, c.inner, c.outer, INK);
    EXPECT_TRUE(picture_is(canvas.pixels(), 40 - c.outer, 30 - c.outer, c.rows, INK)) << c.name;
  }
}

TEST(RingFill, OuterBelowOneDrawsNothing) {
  Canvas canvas;
  ring_fill(100, 100, 0, 0, INK);
  ring_fill(100, 100, 0, -3, INK);
  EXPECT_EQ(count_pixels(canvas.pixels(), 0), FRAME_BYTES);
  raster_disc(100, 100, 0, INK);  // unlike the disc, which draws its centre
  EXPECT_EQ(count_pixels(canvas.pixels(), INK), 1);
}

// Independent reading of the ring: with dx the column offset, a pixel on row offset i is filled
// when dx^2 + i^2 <= outer^2, and, on rows with |i| < inner, when it is not strictly inside the
// hole: not (|dx| + 1)^2 + i^2 <= inner^2.
std::vector<uint8_t> reference_ring(int cx, int cy, int inner, int outer) {
  std::vector<uint8_t> picture(FRAME_BYTES, 0);
  inner = std::max(inner, 0);
  for (int y = 0; y < SCREEN_HEIGHT; ++y) {
    for (int x = 0; x < SCREEN_WIDTH; ++x) {
      const int64_t i = y - cy, dx = std::abs(x - cx);
      if (std::abs(i) > outer || dx * dx + i * i > int64_t{outer} * outer) continue;
      if (std::abs(i) < inner && (dx + 1) * (dx + 1) + i * i <= int64_t{inner} * inner) continue;
      picture[y * SCREEN_WIDTH + x] = INK;
    }
  }
  return picture;
}

TEST(RingFill, MatchesTheDistanceReadingAnywhere) {
  struct Case {
    int cx, cy, inner, outer;
  };
  // clang-format off
  constexpr Case cases[] = {
      {160, 100, 0, 1},   {160, 100, 0, 7},   {160, 100, 20, 60}, {160, 100, 59, 60},
      {160, 100, 60, 60}, {160, 100, 70, 60}, {5, 190, 30, 45},   {-40, 100, 50, 90},
      {300, -10, 0, 35},  {160, 100, 0, 250},
  };
  // clang-format on
  for (const Case& c : cases) {
    Canvas canvas;
    ring_fill(c.cx, c.cy, c.inner, c.outer, INK);
    EXPECT_TRUE(same_picture(canvas.pixels(), reference_ring(c.cx, c.cy, c.inner, c.outer).data()))
        << "ring at " << c.cx << ", " << c.cy << " inner " << c.inner << " outer " << c.outer;
  }
  // With inner 0 the ring is a disc row by row: rows cy +- r hold the single column cx.
  Canvas canvas;
  ring_fill(100, 100, 0, 12, INK);
  for (int x = 0; x < SCREEN_WIDTH; ++x) {
    ASSERT_EQ(canvas.at(x, 88), x == 100 ? INK : 0);
    ASSERT_EQ(canvas.at(x, 112), x == 100 ? INK : 0);
  }
}

TEST(RingFill, HugeRadiiStayExact) {
  // Squares past 32 bits: the whole screen lies inside a giant disc and inside a giant hole.
  Canvas canvas;
  ring_fill(160, 100, 100000, 100010, INK);
  EXPECT_EQ(count_pixels(canvas.pixels(), 0), FRAME_BYTES);
  ring_fill(160, 100, 0, INT32_MAX, INK);
  EXPECT_EQ(count_pixels(canvas.pixels(), INK), FRAME_BYTES);
}

TEST(ThickLine, NarrowWidthsAreThePlainLine) {
  for (int width : {1, 0, -5}) {
    Canvas line, thick;
    set_draw_target(line.pixels());
    raster_line(-20, 7, 250, 140, INK);
    set_draw_target(thick.pixels());
    thick_line(-20, 7, 250, 140, width, INK);
    EXPECT_TRUE(same_picture(thick.pixels(), line.pixels())) << "width " << width;
  }
}

TEST(ThickLine, EqualEndsAreADiscOfHalfTheWidth) {
  for (int width : {2, 3, 6, 9}) {
    Canvas disc, thick;
    set_draw_target(disc.pixels());
    raster_disc(60, 70, width / 2, INK);
    set_draw_target(thick.pixels());
    thick_line(60, 70, 60, 70, width, INK);
    EXPECT_TRUE(same_picture(thick.pixels(), disc.pixels())) << "width " << width;
  }
}

TEST(ThickLine, PixelExactBodies) {
  // Horizontal, width 3, length 10: hx = 0, hy = 30 / 20 = 1; the quadrilateral spans rows
  // 19..21, whose centre lines 19.5 and 20.5 fall inside: rows 19 and 20, columns 10..19.
  {
    Canvas canvas;
    thick_line(10, 20, 20, 20, 3, INK);
    EXPECT_TRUE(picture_is(canvas.pixels(), 10, 19, {"##########", "##########"}, INK));
  }
  // Diagonal, width 2, (0, 0) to (10, 10): len 14, both offsets 20 / 28 = 0, so hy = 1. The
  // body lies between x = y - 0.5 and x = y + 1.5.
  {
    Canvas canvas;
    thick_line(0, 0, 10, 10, 2, INK);
    EXPECT_TRUE(picture_is(
        canvas.pixels(), 0, 0,
        {"#.........", "##........", ".##.......", "..##......", "...##.....", "....##....",
         ".....##...", "......##..", ".......##.", "........##", ".........#"},
        INK));
  }
  // Vertical, width 3: hx = -(30 * 3) / 60 = -1, columns 49 and 50, square ends.
  {
    Canvas canvas;
    thick_line(50, 50, 50, 80, 3, INK);
    Canvas expected;
    raster_rect(49, 50, 50, 79, INK);
    set_draw_target(canvas.pixels());
    EXPECT_TRUE(same_picture(canvas.pixels(), expected.pixels()));
  }
}

TEST(ThickLine, WidthFourAndMoreGetDiscCaps) {
  // Vertical, width 4: body columns 48..51 of rows 50..79, caps of radius 2 at both ends.
  Canvas expected;
  raster_rect(48, 50, 51, 79, INK);
  raster_disc(50, 50, 2, INK);
  raster_disc(50, 80, 2, INK);
  Canvas canvas;
  thick_line(50, 50, 50, 80, 4, INK);
  EXPECT_TRUE(same_picture(canvas.pixels(), expected.pixels()));
}

TEST(Shapes, FarArgumentsNeverWriteOutsideTheScreen) {
  GuardedCanvas canvas;
  Rng rng;
  rng_seed(rng, 0x5A9E);
  auto coord = [&]() {
    return rng_below(rng, 2) ? static_cast<int32_t>(rng_next(rng)) : rng_range(rng, -400, 700);
  };
  for (int i = 0; i < 3000; ++i) {
    // Widths stay moderate: the caps' disc stepping takes time in proportion to the radius.
    const int32_t width = rng_below(rng, 2) ? rng_range(rng, -2, 40) : rng_range(rng, -100000, 600);
    thick_line(coord(), coord(), coord(), coord(), width, INK);
    span_fill(coord(), coord(), coord(), INK);
  }
  for (int i = 0; i < 200; ++i) {
    ring_fill(coord(), coord(), rng_range(rng, -10, 400), rng_range(rng, -10, 400), INK);
    ring_fill(rng_range(rng, -100, 400), rng_range(rng, -100, 300), coord(), coord(), INK);
  }
  EXPECT_TRUE(canvas.guards_intact());
}

}  // namespace
