// Raster primitives: clear, pixel, line, rectangle, polygon, circle and disc, each writing
// one palette index into `draw_target` and clipping to the 320x200 screen itself. Scenes and
// effects call them with coordinates that may lie partly or wholly off the screen.
#pragma once
#include <cstdint>

// A polygon vertex in whole pixels. Integer coordinates name pixel corners; fills sample
// pixel centres (x + 0.5, y + 0.5).
struct RasterPoint {
  int32_t x;
  int32_t y;
};
static_assert(sizeof(RasterPoint) == 8, "vertices are two packed 32-bit words");

// Outcode bits of a point against the screen, as the line clipper uses them.
constexpr int CLIP_LEFT = 1;   // x < 0
constexpr int CLIP_RIGHT = 2;  // x > 319
constexpr int CLIP_BELOW = 4;  // y > 199
constexpr int CLIP_ABOVE = 8;  // y < 0
int clip_outcode(int32_t x, int32_t y);

// Every primitive uses the low 8 bits of `colour`.
void raster_clear(int colour);
void raster_pixel(int32_t x, int32_t y, int colour);
// Both end pixels included.
void raster_line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int colour);
// Filled, both corners included, corners in any order.
void raster_rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int colour);
// Filled with the even-odd rule, implicitly closed: a pixel is inside when its centre is.
// Nothing is drawn for fewer than 3 vertices.
void raster_polygon(const RasterPoint* points, int count, int colour);
void raster_circle(int32_t cx, int32_t cy, int32_t radius, int colour);
void raster_disc(int32_t cx, int32_t cy, int32_t radius, int colour);

// The two ways raster_polygon collects edge crossings; they fill identical pixels.
// raster_polygon uses the single pass up to POLYGON_SINGLE_PASS_MAX vertices: one walk over
// the edges into per-row lists of POLYGON_ROW_SLOTS crossings. Above that it walks all edges
// once per row into one list of POLYGON_WIDE_SLOTS crossings. Both are exposed for tests.
constexpr int POLYGON_SINGLE_PASS_MAX = 64;
constexpr int POLYGON_ROW_SLOTS = 64;
constexpr int POLYGON_WIDE_SLOTS = 1024;
static_assert(POLYGON_ROW_SLOTS >= POLYGON_SINGLE_PASS_MAX,
              "a row of the single pass holds one crossing per edge");
void raster_polygon_single_pass(const RasterPoint* points, int count, int colour);
void raster_polygon_by_rows(const RasterPoint* points, int count, int colour);
