// Spans, rings and thick lines on draw_target.
#include "effects/shapes.h"

#include <algorithm>
#include <cstring>

#include "render/fixed.h"
#include "render/raster.h"
#include "render/wide_int.h"
#include "video/frame_buffer.h"

namespace {

// Clamps a coordinate computed in 64 bits into 32 bits. Only coordinates far off the screen
// are moved, and for spans the clamp to -1..320 keeps exactly the same pixels.
int32_t clamp32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// floor(sqrt(n)) for 0 <= n < 2^62: the 32-bit root whenever n fits, as it does for every
// radius up to 65535.
int64_t root(int64_t n) {
  if (n <= int64_t{UINT32_MAX}) return isqrt(static_cast<uint32_t>(n));
  return static_cast<int64_t>(isqrt_bits(static_cast<uint64_t>(n)));
}

void span_fill_wide(int64_t x0, int64_t x1, int64_t y, int colour) {
  if (y < 0 || y >= SCREEN_HEIGHT) return;
  span_fill(static_cast<int32_t>(std::clamp<int64_t>(x0, -1, SCREEN_WIDTH)),
            static_cast<int32_t>(std::clamp<int64_t>(x1, -1, SCREEN_WIDTH)),
            static_cast<int32_t>(y), colour);
}

}  // namespace

void span_fill(int32_t x0, int32_t x1, int32_t y, int colour) {
  if (y < 0 || y >= SCREEN_HEIGHT) return;
  x0 = std::max(x0, 0);
  x1 = std::min(x1, SCREEN_WIDTH - 1);
  if (x1 < x0) return;
  std::memset(draw_target + y * SCREEN_WIDTH + x0, static_cast<uint8_t>(colour),
              static_cast<size_t>(x1 - x0 + 1));
}

void ring_fill(int32_t cx, int32_t cy, int32_t inner, int32_t outer, int colour) {
  if (outer < 1) return;
  inner = std::max(inner, 0);
  // Only rows on the screen can show anything, so only those are visited. Squares are taken in
  // 64 bits: exact for every 32-bit radius.
  const int64_t outer_sq = int64_t{outer} * outer;
  const int64_t inner_sq = int64_t{inner} * inner;
  const int64_t first = std::max<int64_t>(-outer, -int64_t{cy});
  const int64_t last = std::min<int64_t>(outer, SCREEN_HEIGHT - 1 - int64_t{cy});
  for (int64_t i = first; i <= last; ++i) {
    const int64_t y = cy + i;
    const int64_t e = root(outer_sq - i * i);
    if (-inner < i && i < inner) {
      const int64_t g = root(inner_sq - i * i);
      span_fill_wide(cx - e, cx - g, y, colour);
      span_fill_wide(cx + g, cx + e, y, colour);
    } else {
      span_fill_wide(cx - e, cx + e, y, colour);
    }
  }
}

void thick_line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t width, int colour) {
  if (width < 2) {
    raster_line(x0, y0, x1, y1, colour);
    return;
  }
  const int64_t dx = int64_t{x1} - x0;
  const int64_t dy = int64_t{y1} - y0;
  // The squared length can pass 64 bits for ends at opposite extremes of the 32-bit range.
  const WideUint length_sq =
      static_cast<WideUint>(WideInt{dx} * dx) + static_cast<WideUint>(WideInt{dy} * dy);
  const int64_t len = static_cast<int64_t>(isqrt_bits(length_sq));
  if (len < 1) {
    raster_disc(x0, y0, width / 2, colour);
    return;
  }
  // Half the width across the line, truncated towards zero.
  int64_t hx = static_cast<int64_t>(WideInt{-dy} * width / (2 * WideInt{len}));
  int64_t hy = static_cast<int64_t>(WideInt{dx} * width / (2 * WideInt{len}));
  if (hx == 0 && hy == 0) hy = 1;
  const RasterPoint quad[4] = {
      {clamp32(x0 + hx), clamp32(y0 + hy)},
      {clamp32(x1 + hx), clamp32(y1 + hy)},
      {clamp32(x1 - hx), clamp32(y1 - hy)},
      {clamp32(x0 - hx), clamp32(y0 - hy)},
  };
  raster_polygon(quad, 4, colour);
  if (width >= 4) {
    raster_disc(x0, y0, width / 2, colour);
    raster_disc(x1, y1, width / 2, colour);
  }
}
