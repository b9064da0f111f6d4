// Raster primitives on draw_target, and the static crossing lists of the polygon fill.
#include "render/raster.h"

#include <algorithm>
#include <cstring>

#include "render/fixed.h"
#include "render/wide_int.h"
#include "video/frame_buffer.h"

namespace {

constexpr int32_t X_MAX = SCREEN_WIDTH - 1;
constexpr int32_t Y_MAX = SCREEN_HEIGHT - 1;

// Polygon work areas. They carry nothing from one call to the next.
struct PolygonWork {
  Fixed16 row_crossings[SCREEN_HEIGHT][POLYGON_ROW_SLOTS];
  uint32_t row_counts[SCREEN_HEIGHT];
  Fixed16 wide_crossings[POLYGON_WIDE_SLOTS];
};
PolygonWork polygon_work;

uint8_t colour_byte(int colour) { return static_cast<uint8_t>(colour); }

uint8_t* row_at(int32_t y) { return draw_target + y * SCREEN_WIDTH; }

// Fills columns x0..x1 of an on-screen row; the caller has clipped both ends.
void fill_row(int32_t y, int32_t x0, int32_t x1, uint8_t colour) {
  std::memset(row_at(y) + x0, colour, static_cast<size_t>(x1 - x0 + 1));
}

// trunc(a * b / c), exact for every 64-bit a and b and non-zero c.
int64_t mul_div(int64_t a, int64_t b, int64_t c) {
  return static_cast<int64_t>(WideInt{a} * b / c);
}

// --- Polygon ---------------------------------------------------------------------------------

// Crossing values are kept within these bounds. Any crossing beyond them lies far off the
// screen, where clamping changes neither the order nor the pixels, and the rounding
// (a + 32767) >> 16 of the fill cannot overflow.
constexpr int64_t CROSSING_MIN = INT32_MIN;
constexpr int64_t CROSSING_MAX = int64_t{INT32_MAX} - 32767;
constexpr int32_t NARROW = 32768;  // operands below this take the 32-bit path

bool narrow(int64_t v) { return v > -NARROW && v < NARROW; }

// Where the edge a -> b crosses the centre line of row r, as a Fixed16 x:
// xa * 65536 + trunc((xb - xa) * (2r + 1 - 2ya) * 65536 / (2 (yb - ya))).
Fixed16 edge_crossing(RasterPoint a, RasterPoint b, int32_t row) {
  const int64_t dx = int64_t{b.x} - a.x;
  const int64_t num = 2 * int64_t{row} + 1 - 2 * int64_t{a.y};
  const int64_t den = 2 * (int64_t{b.y} - a.y);
  if (narrow(dx) && narrow(num) && narrow(den) && a.x >= -NARROW && a.x < NARROW &&
      b.x >= -NARROW && b.x < NARROW) {
    // |num| < |den|, so the whole part stays below |dx| and the remainder times 65536 below
    // 2^31: everything fits in 32 bits and the sum is the exact truncated quotient.
    const int32_t q = static_cast<int32_t>(dx * num);
    const int32_t d = static_cast<int32_t>(den);
    const int32_t whole = q / d;
    const int32_t fraction = (q % d) * 65536 / d;
    return a.x * 65536 + whole * 65536 + fraction;
  }
  const WideInt exact = WideInt{a.x} * 65536 + WideInt{dx} * num * 65536 / den;
  return static_cast<Fixed16>(std::clamp<WideInt>(exact, CROSSING_MIN, CROSSING_MAX));
}

// The crossings of one edge over rows first..end-1, stepped without a division per row. With
// A = |xb - xa| * 65536, D = |2 (yb - ya)| and n = |2r + 1 - 2ya| (num and den share their sign,
// the row centre lying between the ends), the formula's quotient is sign(xb - xa) * floor(A n / D).
// Rows are visited in the order that grows n by 2, carrying floor(A n / D) as quotient and
// remainder. Which row comes first does not matter: each row still receives the crossings of
// the edges in polygon order.
class EdgeStepper {
 public:
  EdgeStepper(RasterPoint a, RasterPoint b, int32_t first, int32_t end)
      : base_(int64_t{a.x} * 65536),
        negative_(b.x < a.x),
        downward_(b.y > a.y),
        row_(downward_ ? first : end - 1) {
    const int64_t a_scaled = (b.x < a.x ? int64_t{a.x} - b.x : int64_t{b.x} - a.x) * 65536;
    divisor_ = 2 * (downward_ ? int64_t{b.y} - a.y : int64_t{a.y} - b.y);
    const int64_t n = downward_ ? 2 * int64_t{row_} + 1 - 2 * int64_t{a.y}
                                : 2 * int64_t{a.y} - 2 * int64_t{row_} - 1;
    if (a_scaled < (int64_t{1} << 31) && n < (int64_t{1} << 32)) {
      quotient_ = a_scaled * n / divisor_;
      remainder_ = a_scaled * n % divisor_;
    } else {
      const WideInt start = WideInt{a_scaled} * n;
      quotient_ = static_cast<int64_t>(start / divisor_);
      remainder_ = static_cast<int64_t>(start % divisor_);
    }
    step_quotient_ = 2 * a_scaled / divisor_;
    step_remainder_ = 2 * a_scaled % divisor_;
  }

  int32_t row() const { return row_; }

  Fixed16 crossing() const {
    const int64_t x = base_ + (negative_ ? -quotient_ : quotient_);
    return static_cast<Fixed16>(std::clamp(x, CROSSING_MIN, CROSSING_MAX));
  }

  void step() {
    row_ += downward_ ? 1 : -1;
    quotient_ += step_quotient_;
    remainder_ += step_remainder_;
    if (remainder_ >= divisor_) {
      remainder_ -= divisor_;
      ++quotient_;
    }
  }

 private:
  int64_t base_;
  bool negative_;
  bool downward_;
  int32_t row_;
  int64_t divisor_ = 0;
  int64_t quotient_ = 0;
  int64_t remainder_ = 0;
  int64_t step_quotient_ = 0;
  int64_t step_remainder_ = 0;
};

// Rows first..end-1 that the polygon's vertices span, clipped to the screen; empty when the
// polygon cannot show.
struct RowSpan {
  int32_t first;
  int32_t end;
};

RowSpan polygon_rows(const RasterPoint* points, int count) {
  int32_t ymin = points[0].y, ymax = points[0].y;
  for (int i = 1; i < count; ++i) {
    ymin = std::min(ymin, points[i].y);
    ymax = std::max(ymax, points[i].y);
  }
  return {std::max(ymin, 0), std::min(ymax, SCREEN_HEIGHT)};
}

void insertion_sort(Fixed16* values, uint32_t n) {
  for (uint32_t i = 1; i < n; ++i) {
    const Fixed16 v = values[i];
    uint32_t j = i;
    for (; j > 0 && values[j - 1] > v; --j) values[j] = values[j - 1];
    values[j] = v;
  }
}

// Sorts a row's crossings and fills between the pairs (1st, 2nd), (3rd, 4th), ...: exactly the
// pixels whose centre lies in [a, b). An unpaired last crossing is ignored.
void fill_crossings(int32_t row, Fixed16* crossings, uint32_t n, uint8_t colour) {
  insertion_sort(crossings, n);
  uint8_t* line = row_at(row);
  for (uint32_t i = 0; i + 1 < n; i += 2) {
    const int32_t xs = std::max((crossings[i] + 32767) >> 16, 0);
    const int32_t xe = std::min((crossings[i + 1] + 32767) >> 16, SCREEN_WIDTH);
    if (xe > xs) std::memset(line + xs, colour, static_cast<size_t>(xe - xs));
  }
}

// Calls visit(a, b, first_row, end_row) for every non-horizontal edge that crosses a centre
// line of rows rows.first..rows.end-1, in polygon order, with the edge's rows clipped to them.
template <class Visit>
void for_each_edge(const RasterPoint* points, int count, RowSpan rows, Visit visit) {
  for (int j = 0; j < count; ++j) {
    const RasterPoint a = points[j];
    const RasterPoint b = points[j + 1 < count ? j + 1 : 0];
    if (a.y == b.y) continue;
    const int32_t first = std::max(std::min(a.y, b.y), rows.first);
    const int32_t end = std::min(std::max(a.y, b.y), rows.end);
    if (first < end) visit(a, b, first, end);
  }
}

}  // namespace

int clip_outcode(int32_t x, int32_t y) {
  int code = 0;
  if (x < 0) code |= CLIP_LEFT;
  if (x > X_MAX) code |= CLIP_RIGHT;
  if (y > Y_MAX) code |= CLIP_BELOW;
  if (y < 0) code |= CLIP_ABOVE;
  return code;
}

void raster_clear(int colour) { std::memset(draw_target, colour_byte(colour), FRAME_BYTES); }

void raster_pixel(int32_t x, int32_t y, int colour) {
  if (x < 0 || x > X_MAX || y < 0 || y > Y_MAX) return;
  row_at(y)[x] = colour_byte(colour);
}

void raster_line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int colour) {
  // Cohen-Sutherland: move an outside endpoint onto the screen edge it lies beyond, always
  // measuring from the first endpoint. The clipped point lies between the two endpoints, so
  // it fits in 32 bits; the products are widened so that any 32-bit input is exact.
  int c0 = clip_outcode(x0, y0);
  int c1 = clip_outcode(x1, y1);
  while (c0 != 0 || c1 != 0) {
    if ((c0 & c1) != 0) return;
    const int k = c0 != 0 ? c0 : c1;
    const int64_t dx = int64_t{x1} - x0;
    const int64_t dy = int64_t{y1} - y0;
    int32_t x, y;
    if (k & CLIP_BELOW) {
      x = static_cast<int32_t>(x0 + mul_div(Y_MAX - int64_t{y0}, dx, dy));
      y = Y_MAX;
    } else if (k & CLIP_ABOVE) {
      x = static_cast<int32_t>(x0 + mul_div(0 - int64_t{y0}, dx, dy));
      y = 0;
    } else if (k & CLIP_RIGHT) {
      x = X_MAX;
      y = static_cast<int32_t>(y0 + mul_div(X_MAX - int64_t{x0}, dy, dx));
    } else {
      x = 0;
      y = static_cast<int32_t>(y0 + mul_div(0 - int64_t{x0}, dy, dx));
    }
    if (k == c0) {
      x0 = x;
      y0 = y;
      c0 = clip_outcode(x0, y0);
    } else {
      x1 = x;
      y1 = y;
      c1 = clip_outcode(x1, y1);
    }
  }

  // Bresenham over all octants; every pixel now lies on the screen.
  const int32_t adx = x1 > x0 ? x1 - x0 : x0 - x1;
  const int32_t ady = y1 > y0 ? y1 - y0 : y0 - y1;
  const int32_t sx = x0 < x1 ? 1 : -1;
  const int32_t sy = y0 < y1 ? 1 : -1;
  const uint8_t c = colour_byte(colour);
  int32_t err = adx - ady;
  int32_t x = x0, y = y0;
  for (;;) {
    row_at(y)[x] = c;
    if (x == x1 && y == y1) break;
    const int32_t e2 = 2 * err;
    if (e2 > -ady) {
      err -= ady;
      x += sx;
    }
    if (e2 < adx) {
      err += adx;
      y += sy;
    }
  }
}

void raster_rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int colour) {
  if (x0 > x1) std::swap(x0, x1);
  if (y0 > y1) std::swap(y0, y1);
  x0 = std::max(x0, 0);
  x1 = std::min(x1, X_MAX);
  y0 = std::max(y0, 0);
  y1 = std::min(y1, Y_MAX);
  if (x0 > x1 || y0 > y1) return;
  const uint8_t c = colour_byte(colour);
  if (x0 == x1) {
    for (int32_t y = y0; y <= y1; ++y) row_at(y)[x0] = c;
  } else {
    for (int32_t y = y0; y <= y1; ++y) fill_row(y, x0, x1, c);
  }
}

void raster_polygon(const RasterPoint* points, int count, int colour) {
  if (count <= POLYGON_SINGLE_PASS_MAX) {
    raster_polygon_single_pass(points, count, colour);
  } else {
    raster_polygon_by_rows(points, count, colour);
  }
}

void raster_polygon_single_pass(const RasterPoint* points, int count, int colour) {
  if (count < 3) return;
  const RowSpan rows = polygon_rows(points, count);
  if (rows.first >= rows.end) return;
  PolygonWork& work = polygon_work;
  std::fill(work.row_counts + rows.first, work.row_counts + rows.end, 0u);
  for_each_edge(points, count, rows, [&](RasterPoint a, RasterPoint b, int32_t first, int32_t end) {
    EdgeStepper edge(a, b, first, end);
    for (int32_t rows_left = end - first; rows_left > 0; --rows_left, edge.step()) {
      const int32_t r = edge.row();
      uint32_t& n = work.row_counts[r];
      if (n < POLYGON_ROW_SLOTS) work.row_crossings[r][n++] = edge.crossing();
    }
  });
  const uint8_t c = colour_byte(colour);
  for (int32_t r = rows.first; r < rows.end; ++r) {
    fill_crossings(r, work.row_crossings[r], work.row_counts[r], c);
  }
}

void raster_polygon_by_rows(const RasterPoint* points, int count, int colour) {
  if (count < 3) return;
  const RowSpan rows = polygon_rows(points, count);
  if (rows.first >= rows.end) return;
  PolygonWork& work = polygon_work;
  const uint8_t c = colour_byte(colour);
  for (int32_t r = rows.first; r < rows.end; ++r) {
    uint32_t n = 0;
    for_each_edge(points, count, RowSpan{r, r + 1},
                  [&](RasterPoint a, RasterPoint b, int32_t, int32_t) {
                    if (n < POLYGON_WIDE_SLOTS) work.wide_crossings[n++] = edge_crossing(a, b, r);
                  });
    fill_crossings(r, work.wide_crossings, n, c);
  }
}

// --- Circle and disc -------------------------------------------------------------------------

namespace {

// Bresenham's circle stepping: calls emit(x, y) for x = 0, 1, ... while x <= y. The decision
// value is kept in 64 bits so that any 32-bit radius steps without overflow.
template <class Emit>
void circle_steps(int32_t radius, Emit emit) {
  int64_t x = 0, y = radius;
  int64_t d = 3 - 2 * int64_t{radius};
  while (x <= y) {
    emit(x, y);
    if (d < 0) {
      d += 4 * x + 6;
    } else {
      d += 4 * (x - y) + 10;
      --y;
    }
    ++x;
  }
}

void plot(int64_t x, int64_t y, uint8_t colour) {
  if (x < 0 || x > X_MAX || y < 0 || y > Y_MAX) return;
  row_at(static_cast<int32_t>(y))[x] = colour;
}

// The span of `length` pixels from x on row y, cut to the screen.
void span(int64_t x, int64_t y, int64_t length, uint8_t colour) {
  if (y < 0 || y > Y_MAX) return;
  if (x < 0) {
    length += x;
    x = 0;
  }
  if (x + length > SCREEN_WIDTH) length = SCREEN_WIDTH - x;
  if (length <= 0) return;
  std::memset(row_at(static_cast<int32_t>(y)) + x, colour, static_cast<size_t>(length));
}

}  // namespace

void raster_circle(int32_t cx, int32_t cy, int32_t radius, int colour) {
  const uint8_t c = colour_byte(colour);
  circle_steps(radius, [&](int64_t x, int64_t y) {
    plot(cx + x, cy + y, c);
    plot(cx - x, cy + y, c);
    plot(cx + x, cy - y, c);
    plot(cx - x, cy - y, c);
    plot(cx + y, cy + x, c);
    plot(cx - y, cy + x, c);
    plot(cx + y, cy - x, c);
    plot(cx - y, cy - x, c);
  });
}

void raster_disc(int32_t cx, int32_t cy, int32_t radius, int colour) {
  const uint8_t c = colour_byte(colour);
  circle_steps(radius, [&](int64_t x, int64_t y) {
    span(cx - x, cy - y, 2 * x + 1, c);
    span(cx - x, cy + y, 2 * x + 1, c);
    span(cx - y, cy - x, 2 * y + 1, c);
    span(cx - y, cy + x, 2 * y + 1, c);
  });
}
