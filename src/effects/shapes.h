// Shape routines on top of the raster primitives: a clipped horizontal span, a filled ring
// (a disc row by row when the inner radius is 0) and a thick line with disc end caps. The
// figure renderer, the wall's lettering and objects and several scenes draw with them.
#pragma once
#include <cstdint>

// Pixels x0..x1 (both included) of row y; clipped to the screen. Colour: its low byte.
void span_fill(int32_t x0, int32_t x1, int32_t y, int colour);

// Every row cy + i, i in -outer..outer, between the inner and outer circle of that row: the
// span cx - e..cx + e with e = isqrt(outer^2 - i^2), less the open interval between cx - g and
// cx + g, g = isqrt(inner^2 - i^2), on rows with |i| < inner. Nothing when outer < 1; a
// negative inner counts as 0.
void ring_fill(int32_t cx, int32_t cy, int32_t inner, int32_t outer, int colour);

// A line `width` pixels wide: a plain raster_line below width 2, else a filled quadrilateral
// offset half the width to each side, with disc caps of radius width / 2 from width 4 on.
void thick_line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t width, int colour);
