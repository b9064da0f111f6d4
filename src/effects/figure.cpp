// The figure builder: fixed outlines, colours and proportions, with the hair spikes, hatching
// strokes and a few line ends drawn from figure_rng in a fixed order.
#include "effects/figure.h"

#include <numbers>

#include "effects/wrap_math.h"
#include "render/fixed.h"

Rng figure_rng;

namespace {

// ---- The arctangent table: T[i] = nearest integer to atan(i/256) in 1024ths of a turn ----

// Taylor series of atan, for |t| <= 0.5 (40 terms are far below double precision there).
constexpr double atan_series(double t) {
  double sum = 0.0;
  double power = t;
  for (int k = 0; k < 40; ++k) {
    sum += (k % 2 == 0 ? power : -power) / (2 * k + 1);
    power *= t * t;
  }
  return sum;
}

// atan(x) for 0 <= x <= 1, by the addition rule around 1/2.
constexpr double atan_unit(double x) {
  return atan_series(0.5) + atan_series((x - 0.5) / (1.0 + 0.5 * x));
}

struct AtanTable {
  uint8_t t[257];
};

constexpr AtanTable make_atan_table() {
  AtanTable table{};
  for (int i = 0; i <= 256; ++i) {
    const double steps = atan_unit(i / 256.0) * 512.0 / std::numbers::pi;
    table.t[i] = static_cast<uint8_t>(steps + 0.5);
  }
  return table;
}

constexpr AtanTable ATAN_TABLE = make_atan_table();
static_assert(ATAN_TABLE.t[0] == 0 && ATAN_TABLE.t[256] == 128, "an eighth of a turn at 1");

// ---- Point tables, figure units, in drawing order ----

constexpr DlPoint HEAD_SHAPE[12] = {{-36, 30},  {36, 30},   {50, 44},  {54, 72},
                                    {51, 102},  {40, 132},  {18, 154}, {-18, 154},
                                    {-40, 132}, {-51, 102}, {-54, 72}, {-50, 44}};
constexpr DlPoint NECK_SHAPE[4] = {{-12, 150}, {12, 150}, {14, 186}, {-14, 186}};
constexpr DlPoint TORSO_SHAPE[6] = {{-50, 182}, {50, 182},  {56, 198},
                                    {42, 300},  {-42, 300}, {-56, 198}};
constexpr DlPoint HELD_OBJECT_SHAPE[6] = {{0, 194}, {14, 220},  {13, 250},
                                          {0, 262}, {-13, 250}, {-14, 220}};
constexpr DlPoint SHADOW_SHAPE[4] = {{-80, 424}, {80, 424}, {80, 440}, {-80, 440}};
constexpr DlPoint HEAD_OUTLINE_LEFT[8] = {{0, 25},    {-38, 25},  {-55, 41},  {-59, 72},
                                          {-56, 104}, {-44, 137}, {-19, 159}, {0, 159}};
constexpr DlPoint HEAD_OUTLINE_RIGHT[8] = {{0, 25},   {38, 25},  {55, 41},  {59, 72},
                                           {56, 104}, {44, 137}, {19, 159}, {0, 159}};
constexpr DlPoint HEAD_FILL_LEFT[8] = {{0, 30},    {-36, 30},  {-50, 44},  {-54, 72},
                                       {-51, 102}, {-40, 132}, {-18, 154}, {0, 154}};
constexpr DlPoint HEAD_FILL_RIGHT[8] = {{0, 30},   {36, 30},  {50, 44},  {54, 72},
                                        {51, 102}, {40, 132}, {18, 154}, {0, 154}};

constexpr int INK = 2;  // the black of the outlines

uint32_t draw(uint32_t n) { return rng_below(figure_rng, n); }
int32_t draw_range(int32_t lo, int32_t hi) { return rng_range(figure_rng, lo, hi); }

// (v * cos a) >> 16 and (v * sin a) >> 16: a length along an angle.
int32_t along_x(int32_t v, int32_t a) { return wrap_mul(v, fixed_cos(a)) >> 16; }
int32_t along_y(int32_t v, int32_t a) { return wrap_mul(v, fixed_sin(a)) >> 16; }

void group(int layer) { display_list.layer = layer; }

void polygon(int colour, int n, const DlPoint* points) { dl_polygon(colour, n, points); }

}  // namespace

int vector_angle(int y, int x) {
  if (x == 0 && y == 0) return 0;
  const int64_t ax = x < 0 ? -static_cast<int64_t>(x) : x;
  const int64_t ay = y < 0 ? -static_cast<int64_t>(y) : y;
  int t = ay <= ax ? ATAN_TABLE.t[256 * ay / ax] : 256 - ATAN_TABLE.t[256 * ax / ay];
  if (x < 0) t = 512 - t;
  if (y < 0) t = 1024 - t;
  return t & 1023;
}

void figure_outline(int colour, int n, const DlPoint* points, int grow) {
  if (n <= 0) return;
  int32_t sx = 0, sy = 0;
  for (int i = 0; i < n; ++i) {
    sx += points[i].x;
    sy += points[i].y;
  }
  const int32_t cx = sx / n, cy = sy / n;
  DlPoint out[PRIMITIVE_MAX_VERTICES];
  const int m = n < PRIMITIVE_MAX_VERTICES ? n : PRIMITIVE_MAX_VERTICES;
  for (int i = 0; i < m; ++i) {
    const int32_t dx = points[i].x - cx, dy = points[i].y - cy;
    int32_t d = static_cast<int32_t>(isqrt(static_cast<uint32_t>(dx * dx + dy * dy)));
    if (d < 1) d = 1;
    out[i] = {points[i].x + grow * dx / d, points[i].y + grow * dy / d};
  }
  polygon(colour, m, out);
}

int point_in_polygon(int n, const DlPoint* points, int x, int y) {
  int inside = 0;
  for (int i = 0, j = n - 1; i < n; j = i++) {
    const int32_t xi = points[i].x, yi = points[i].y;
    const int32_t xj = points[j].x, yj = points[j].y;
    if ((yi > y) != (yj > y)) {
      const int32_t xc = xi + (y - yi) * (xj - xi) / (yj - yi);
      if (xc > x) inside ^= 1;
    }
  }
  return inside;
}

void scatter_strokes(int n, const DlPoint* points, int count, int angle, int spread, int len_min,
                     int len_max, int colour, int colour_range, int width) {
  if (n <= 0) return;
  int32_t min_x = points[0].x, max_x = points[0].x;
  int32_t min_y = points[0].y, max_y = points[0].y;
  for (int i = 1; i < n; ++i) {
    if (points[i].x < min_x) min_x = points[i].x;
    if (points[i].x > max_x) max_x = points[i].x;
    if (points[i].y < min_y) min_y = points[i].y;
    if (points[i].y > max_y) max_y = points[i].y;
  }
  for (int stroke = 0; stroke < count; ++stroke) {
    int32_t tx = 0, ty = 0;
    bool found = false;
    for (int attempt = 0; attempt < 30 && !found; ++attempt) {
      tx = min_x + static_cast<int32_t>(draw(static_cast<uint32_t>(max_x - min_x + 1)));
      ty = min_y + static_cast<int32_t>(draw(static_cast<uint32_t>(max_y - min_y + 1)));
      found = point_in_polygon(n, points, tx, ty) != 0;
    }
    if (!found) continue;
    const int32_t a = angle + draw_range(-spread, spread);
    const int32_t len =
        len_min + static_cast<int32_t>(draw(static_cast<uint32_t>(len_max - len_min + 1)));
    int32_t ex = tx + along_x(len, a);
    int32_t ey = ty + along_y(len, a);
    if (!point_in_polygon(n, points, ex, ey)) {
      ex = (tx + ex) / 2;
      ey = (ty + ey) / 2;
    }
    const int col = colour + static_cast<int>(draw(static_cast<uint32_t>(colour_range + 1)));
    dl_line(col, width, tx, ty, ex, ey);
  }
}

void taper_quad(int x0, int y0, int x1, int y1, int w0, int w1, int grow, DlPoint out[4]) {
  const int32_t dx = x1 - x0, dy = y1 - y0;
  int32_t len = static_cast<int32_t>(isqrt(static_cast<uint32_t>(dx * dx + dy * dy)));
  if (len < 1) len = 1;
  const int32_t h0 = grow + w0 / 2, h1 = grow + w1 / 2;
  const int32_t a0x = -dy * h0 / len, a0y = dx * h0 / len;
  const int32_t a1x = -dy * h1 / len, a1y = dx * h1 / len;
  const int32_t ex = grow != 0 ? grow * dx / len : 0;
  const int32_t ey = grow != 0 ? grow * dy / len : 0;
  out[0] = {x0 + a0x - ex, y0 + a0y - ey};
  out[1] = {x1 + a1x + ex, y1 + a1y + ey};
  out[2] = {x1 - a1x + ex, y1 - a1y + ey};
  out[3] = {x0 - a0x - ex, y0 - a0y - ey};
}

void figure_limb(int x0, int y0, int x1, int y1, int w0, int w1, int colour_offset) {
  const int h = vector_angle(y1 - y0, x1 - x0);
  DlPoint quad[4];
  taper_quad(x0, y0, x1, y1, w0, w1, 4, quad);
  polygon(INK, 4, quad);
  taper_quad(x0, y0, x1, y1, w0, w1, 0, quad);
  polygon(96 + colour_offset, 4, quad);
  scatter_strokes(4, quad, 7, h, 30, 8, 22, 100, 4, 5);
  scatter_strokes(4, quad, 6, h, 24, 6, 18, 124, 3, 3);
}

void radial_strokes(int cx, int cy, int radius, int count, int colour, int colour_range,
                    int width) {
  for (int stroke = 0; stroke < count; ++stroke) {
    const int32_t r =
        radius / 4 + static_cast<int32_t>(draw(static_cast<uint32_t>(radius * 3 / 4)));
    const int32_t a = static_cast<int32_t>(draw(1024));
    const int32_t s = 60 + static_cast<int32_t>(draw(120));
    int32_t px = cx + along_x(r, a), py = cy + along_y(r, a);
    for (int j = 1; j <= 3; ++j) {
      const int32_t aj = a + j * s / 3;
      const int32_t qx = cx + along_x(r, aj), qy = cy + along_y(r, aj);
      const int col = colour + static_cast<int>(draw(static_cast<uint32_t>(colour_range + 1)));
      dl_line(col, width, px, py, qx, qy);
      px = qx;
      py = qy;
    }
  }
}

void ellipse_points(int cx, int cy, int rx, int ry, int n, DlPoint* out) {
  for (int i = 0; i < n; ++i) {
    const int32_t a = 1024 * i / n;
    out[i] = {cx + along_x(rx, a), cy + along_y(ry, a)};
  }
}

namespace {

// The two leg segments of member k (-1 left, +1 right), as quads grown by `grow`.
void thigh_quad(int k, int grow, DlPoint out[4]) {
  taper_quad(26 * k, 334, 46 * k, 376, 30, 24, grow, out);
}
void shin_quad(int k, int grow, DlPoint out[4]) {
  taper_quad(46 * k, 374, 40 * k, 412, 24, 20, grow, out);
}

void phase_outlines() {
  DlPoint quad[4];
  group(LAYER_SHADOW);
  figure_outline(INK, 4, SHADOW_SHAPE, 3);
  group(LAYER_LEGS);
  for (int k = -1; k <= 1; k += 2) {
    thigh_quad(k, 5, quad);
    polygon(INK, 4, quad);
    shin_quad(k, 5, quad);
    polygon(INK, 4, quad);
    const DlPoint foot[4] = {{66 * k, 404}, {20 * k, 404}, {16 * k, 428}, {70 * k, 428}};
    polygon(INK, 4, foot);
  }
  group(LAYER_TORSO);
  figure_outline(INK, 6, TORSO_SHAPE, 5);
  group(LAYER_HIP);
  dl_disc(INK, 0, 306, 48);
  group(LAYER_NECK);
  figure_outline(INK, 4, NECK_SHAPE, 4);
  group(LAYER_HAIR);
  for (int i = 0; i <= 20; ++i) {
    const int32_t a = 548 + 22 * i + draw_range(-6, 6);  // 22i spreads 440 steps over 20 gaps
    const int32_t bx = along_x(46, a), by = 76 + along_y(46, a);
    const int32_t len = 18 + static_cast<int32_t>(draw(24));
    const int32_t p = a + 256;
    const DlPoint spike[3] = {{bx + along_x(5, p), by + along_y(5, p)},
                              {bx + along_x(len, a), by + along_y(len, a)},
                              {bx - along_x(5, p), by - along_y(5, p)}};
    polygon(INK, 3, spike);
  }
  group(LAYER_HEAD);
  polygon(INK, 8, HEAD_OUTLINE_LEFT);
  polygon(INK, 8, HEAD_OUTLINE_RIGHT);
}

void phase_flat_colours() {
  DlPoint quad[4];
  group(LAYER_SHADOW);
  polygon(103, 4, SHADOW_SHAPE);
  group(LAYER_LEGS);
  for (int k = -1; k <= 1; k += 2) {
    thigh_quad(k, 0, quad);
    polygon(116, 4, quad);
    shin_quad(k, 0, quad);
    polygon(113, 4, quad);
    const DlPoint foot[4] = {{62 * k, 407}, {23 * k, 407}, {20 * k, 425}, {66 * k, 425}};
    polygon(118, 4, foot);
    scatter_strokes(4, foot, 3, 256, 10, 4, 8, 99, 3, 4);
  }
  group(LAYER_TORSO);
  polygon(114, 6, TORSO_SHAPE);
  group(LAYER_HIP);
  dl_disc(119, 0, 306, 43);
  group(LAYER_NECK);
  polygon(110, 4, NECK_SHAPE);
  group(LAYER_HEAD);
  polygon(121, 8, HEAD_FILL_LEFT);
  polygon(121, 8, HEAD_FILL_RIGHT);
  group(LAYER_EYES);
  dl_disc(INK, -22, 80, 19);
  dl_disc(INK, 22, 80, 19);
  dl_disc(125, -22, 80, 16);
  dl_disc(125, 22, 80, 16);
}

void phase_hatching() {
  DlPoint quad[4];
  group(LAYER_HEAD);
  scatter_strokes(12, HEAD_SHAPE, 34, 256, 40, 8, 22, 98, 5, 5);
  for (int i = 0, s = -1; i < 18; ++i, s = -s) {  // cheek lines, alternating sides
    const int32_t r = static_cast<int32_t>(draw(12));
    const int32_t t = static_cast<int32_t>(draw(40));
    const int32_t q = static_cast<int32_t>(draw(8));
    dl_line(98, 6, s * (r + 38), t + 94, s * (r + 32 - q), t + 106);
  }
  dl_line(98, 8, 0, 68, 0, 100);
  dl_line(98, 5, -7, 103, -2, 98);
  dl_line(98, 5, 7, 103, 2, 98);
  group(LAYER_NECK);
  for (int j = 0; j <= 5; ++j)
    dl_line(99, 6, -12, 156 + 5 * j, 12, 158 + 5 * j + draw_range(-2, 2));
  group(LAYER_TORSO);
  for (int i = 0; i < 60; ++i) {
    const int32_t u = draw_range(-54, 54);
    const int32_t y = 186 + static_cast<int32_t>(draw(30));
    const int32_t len = 30 + static_cast<int32_t>(draw(70));
    const int col = 98 + static_cast<int>(draw(4));
    dl_line(col, 6, u, y, u * 80 / 100, y + len);
  }
  for (int i = 0, s = -1; i < 24; ++i, s = -s) {  // side lines, alternating sides
    const int32_t a = static_cast<int32_t>(draw(14));
    const int32_t b = static_cast<int32_t>(draw(100));
    dl_line(97, 7, s * (a + 44), b + 188, s * (a + 39), b + 206);
  }
  group(LAYER_HIP);
  radial_strokes(0, 306, 42, 26, 98, 5, 6);
  group(LAYER_LEGS);
  for (int k = -1; k <= 1; k += 2) {
    thigh_quad(k, 0, quad);
    scatter_strokes(4, quad, 8, k < 0 ? 296 : 216, 20, 8, 20, 98, 4, 5);
    shin_quad(k, 0, quad);
    scatter_strokes(4, quad, 6, 256, 20, 8, 16, 98, 4, 5);
  }
  group(LAYER_SHADOW);
  for (int y = 428; y <= 438; y += 2)
    dl_line(98, 4, -76, y, 76 - static_cast<int32_t>(draw(30)), y);
}

void phase_second_hatching() {
  DlPoint quad[4];
  group(LAYER_HAIR);
  for (int i = 0; i < 10; ++i) {
    const int32_t a = 572 + static_cast<int32_t>(draw(392));
    const int32_t px = along_x(50, a), py = 76 + along_y(50, a);
    const int32_t len = 8 + static_cast<int32_t>(draw(10));
    dl_line(126, 3, px, py, px + along_x(len, a), py + along_y(len, a));
  }
  group(LAYER_HEAD);
  scatter_strokes(12, HEAD_SHAPE, 34, 256, 30, 6, 16, 126, 1, 4);
  group(LAYER_TORSO);
  for (int i = 0; i < 46; ++i) {
    const int32_t u = draw_range(-44, 44);
    const int32_t y = 186 + static_cast<int32_t>(draw(60));
    const int32_t len = 18 + static_cast<int32_t>(draw(50));
    const int col = 125 + static_cast<int>(draw(3));
    dl_line(col, 4, u, y, u * 84 / 100, y + len);
  }
  group(LAYER_HIP);
  radial_strokes(0, 306, 40, 20, 126, 1, 4);
  group(LAYER_LEGS);
  for (int k = -1; k <= 1; k += 2) {
    thigh_quad(k, 0, quad);
    scatter_strokes(4, quad, 5, k < 0 ? 296 : 216, 20, 6, 14, 126, 1, 4);
  }
  group(LAYER_SHADOW);
  for (int y = 431; y <= 437; y += 2)
    dl_line(118, 3, static_cast<int32_t>(draw(40)) - 70, y, 60, y);
}

void phase_face_and_emblem() {
  group(LAYER_FOREHEAD);
  const DlPoint mark_outer[4] = {{0, 30}, {12, 51}, {0, 72}, {-12, 51}};
  const DlPoint mark_inner[4] = {{0, 36}, {7, 51}, {0, 66}, {-7, 51}};
  polygon(INK, 4, mark_outer);
  polygon(182, 4, mark_inner);
  dl_line(191, 3, 0, 40, -4, 51);
  group(LAYER_EYES);
  for (int k = -1; k <= 1; k += 2) {
    const int ex = 22 * k;
    dl_ring(150, ex, 80, 11, 15);
    dl_disc(180, ex, 80, 11);
    dl_ring(172, ex, 80, 8, 11);
    dl_disc(INK, ex, 80, 4);
    dl_disc(1, k < 0 ? -26 : 18, 76, 2);
  }
  group(LAYER_MOUTH);
  DlPoint mouth[8];
  ellipse_points(0, 122, 16, 22, 8, mouth);
  polygon(INK, 8, mouth);
  ellipse_points(0, 130, 9, 11, 8, mouth);
  polygon(135, 8, mouth);
  group(LAYER_EMBLEM);
  dl_ring(INK, 0, 226, 33, 50);
  dl_ring(149, 0, 226, 37, 46);
  dl_ring(156, 0, 226, 41, 42);
  group(LAYER_HIP);
  int32_t px = 0, py = 312;  // the spiral on the hip disc
  for (int i = 1; i <= 24; ++i) {
    const int32_t a = 96 * i;
    const int32_t r = 12 * i / 24 + 1;
    const int32_t qx = along_x(r, a), qy = 312 + along_y(r, a);
    dl_line(INK, 7, px, py, qx, qy);
    px = qx;
    py = qy;
  }
}

void phase_arms_and_object() {
  group(LAYER_ARMS);
  for (int k = -1; k <= 1; k += 2) {
    figure_limb(56 * k, 190, 72 * k, 282, 22, 18, 19);
    figure_limb(70 * k, 280, 12 * k, 254, 18, 15, 21);
  }
  group(LAYER_HELD_OBJECT);
  figure_outline(INK, 6, HELD_OBJECT_SHAPE, 4);
  polygon(123, 6, HELD_OBJECT_SHAPE);
  dl_line(INK, 4, 0, 198, 0, 260);
  for (int k = -1; k <= 1; k += 2) {  // the hands, mirrored
    for (int m = 0; m <= 2; ++m) dl_line(100, 3, 3 * k, 208 + 9 * m, 11 * k, 218 + 9 * m);
    dl_line(126, 3, 6 * k, 230, 9 * k, 248);
    dl_line(99, 4, 2 * k, 238, 12 * k, 246);
  }
}

}  // namespace

int figure_build(uint32_t seed) {
  if (!display_list_alloc()) return 0;
  display_list.count = 0;
  rng_seed(figure_rng, seed ^ 988901u);
  const struct {
    void (*build)();
  } phases[] = {
      {phase_outlines},         // 0: black outlines
      {phase_flat_colours},     // 1: flat colours
      {phase_hatching},         // 2: hatching
      {phase_second_hatching},  // 3: second hatching
      {phase_face_and_emblem},  // 4: face details and emblem
      {phase_arms_and_object},  // 5: arms and held object
  };
  for (int phase = 0; phase < 6; ++phase) {
    display_list.phase = phase;
    phases[phase].build();
  }
  return 1;
}
