// Rings of dots.
#include "effects/dot_ring.h"

#include "render/fixed.h"
#include "render/raster.h"

void dot_ring_at(int32_t cx, int32_t cy, int32_t radius, int32_t extent, int colour, int shadow) {
  for (int32_t i = 0; i < extent; i += 2) {
    const int32_t angle = i - 256;  // -256 is the top of the circle
    const int32_t x = ((fixed_cos(angle) * radius) >> 16) + cx;
    const int32_t y = ((fixed_sin(angle) * radius) >> 16) + cy;
    raster_pixel(x, y, colour);
    raster_pixel(x + 1, y, colour);
    raster_pixel(x, y + 1, shadow);
  }
}

void dot_ring(int32_t radius, int32_t extent, int colour) {
  dot_ring_at(160, 100, radius, extent, colour, uint8_t(colour - 4));
}
