// The zoomed views of the street wall: the neighbourhood of a world point redrawn from the
// wall's description (fresh plaster, seams, bolts, the mural band, every wall object at its
// scaled box, then sky, coping and gravel through the world map). The close-up scenes render
// one into an off-screen buffer at set-up; sound_pump runs after every object.
#include "effects/panorama_zoom.h"

#include <cstdint>
#include <cstring>

#include "effects/graffiti_piece.h"
#include "effects/panorama.h"
#include "effects/wall_texture.h"
#include "effects/wrap_math.h"
#include "render/raster.h"
#include "render/rng.h"
#include "sound/mix_ring.h"
#include "video/frame_buffer.h"

namespace {

constexpr int ZOOM_UNIT = 256;  // scale of a 1x view
constexpr int CENTRE_X = SCREEN_WIDTH / 2, CENTRE_Y = SCREEN_HEIGHT / 2;
constexpr int HALF_WIDTH_UNITS = CENTRE_X * ZOOM_UNIT;   // 40960
constexpr int HALF_HEIGHT_UNITS = CENTRE_Y * ZOOM_UNIT;  // 25600
static_assert(HALF_WIDTH_UNITS == 40960 && HALF_HEIGHT_UNITS == 25600);

constexpr int SEAM_ROWS[3] = {52, 102, 152};
constexpr int BOLT_ROWS[4] = {27, 77, 127, 177};
constexpr int PANEL_WIDTH = 150;
constexpr int BOLT_SPACING = 75;
constexpr int BOLT_OFFSET = 37;  // a bolt column lies this far into each half panel
constexpr int MURAL_BAND_TOP = 101, MURAL_BAND_BOTTOM = 123;
constexpr uint32_t MURAL_BAND_SEED = 202;

// An object is redrawn only while its scaled box comes this near the screen...
constexpr int OBJECT_REACH_LEFT = -60, OBJECT_REACH_TOP = -60;
constexpr int OBJECT_REACH_RIGHT = 380, OBJECT_REACH_BOTTOM = 260;
// ...and stays at most 30000 pixels wide and tall, in scale units.
constexpr int64_t OBJECT_MAX_SCALED = 7680000;
static_assert(OBJECT_MAX_SCALED == 30000 * ZOOM_UNIT);

constexpr int SKY_COLOUR = 162;          // row 0 of the sky; a shade darker every 12 rows up
constexpr int SKY_DARKEST_COLOUR = 160;  // the first entry of the blue ramp
constexpr int COPING_TOP_COLOUR = 90, COPING_UNDER_COLOUR = 72;
constexpr int GRAVEL_ROW_MIN = 180, GRAVEL_TOP = 186;

int32_t wrap_sub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

int32_t floor_mod(int32_t v, int32_t m) {
  const int32_t r = v % m;
  return r < 0 ? r + m : r;
}

// World-to-screen maps of one view, in 32-bit wrapping arithmetic.
struct ZoomMap {
  int32_t cx, cy, s;
  int32_t x(int32_t wx) const { return wrap_add(wrap_mul(wrap_sub(wx, cx), s) >> 8, CENTRE_X); }
  int32_t y(int32_t wy) const { return wrap_add(wrap_mul(wrap_sub(wy, cy), s) >> 8, CENTRE_Y); }
};

// The part of the run of count pixels from start that lies in 0..limit - 1, as first..last
// (empty when last < first).
void clip_run(int64_t start, int64_t count, int64_t limit, int& first, int& last) {
  const int64_t lo = start < 0 ? 0 : start;
  const int64_t hi = start + count - 1 >= limit ? limit - 1 : start + count - 1;
  first = static_cast<int>(lo);
  last = hi < lo ? first - 1 : static_cast<int>(hi);
}

void draw_row_seams(const ZoomMap& m, int k) {
  for (int row : SEAM_ROWS) {
    int first, last;
    clip_run(m.y(row), k, SCREEN_HEIGHT, first, last);
    if (last < first) continue;
    uint8_t colours[SCREEN_WIDTH];
    for (int i = 0; i < SCREEN_WIDTH; ++i) {
      colours[i] = static_cast<uint8_t>(70 + (hash_lattice(wrap_add(m.cx, i), row, show_seed) & 3));
    }
    for (int y = first; y <= last; ++y)
      std::memcpy(draw_target + y * SCREEN_WIDTH, colours, SCREEN_WIDTH);
  }
}

void draw_column_seams(const ZoomMap& m, int k, int32_t lo, int32_t hi) {
  for (int64_t e = lo - floor_mod(lo, PANEL_WIDTH); e <= hi; e += PANEL_WIDTH) {
    int first, last;
    clip_run(m.x(static_cast<int32_t>(e)), k, SCREEN_WIDTH, first, last);
    if (last < first) continue;
    for (int y = 0; y < SCREEN_HEIGHT; ++y) {
      std::memset(draw_target + y * SCREEN_WIDTH + first, 71,
                  static_cast<size_t>(last - first + 1));
    }
  }
}

void draw_bolts(const ZoomMap& m, int k, int32_t lo, int32_t hi) {
  const int32_t radius = wrap_mul(2, m.s) >> 8;
  for (int64_t e = lo - floor_mod(lo, BOLT_SPACING) + BOLT_OFFSET; e <= hi; e += BOLT_SPACING) {
    const int32_t bx = m.x(static_cast<int32_t>(e));
    for (int row : BOLT_ROWS) {
      const int32_t by = m.y(row);
      raster_disc(bx, by, radius, 3);
      raster_disc(wrap_add(bx, k), wrap_add(by, 2 * k), k / 2, 88);
    }
  }
}

void draw_objects(const ZoomMap& m) {
  for (int i = 0; i < panorama.object_count; ++i) {
    const WallObject& o = panorama.objects[i];
    const int32_t sx = m.x(o.x), sy = m.y(o.y);
    const int64_t ws = int64_t{o.w} * m.s, hs = int64_t{o.h} * m.s;
    if (sx > OBJECT_REACH_RIGHT || sy > OBJECT_REACH_BOTTOM || m.x(o.x + o.w) < OBJECT_REACH_LEFT ||
        m.y(o.y + o.h) < OBJECT_REACH_TOP || ws > OBJECT_MAX_SCALED || hs > OBJECT_MAX_SCALED) {
      continue;
    }
    // Only a view whose 32-bit maps wrapped can place a kept box outside the record's range.
    if (sx < INT16_MIN || sy < INT16_MIN) continue;
    WallObject copy = o;
    copy.x = static_cast<int16_t>(sx);
    copy.y = static_cast<int16_t>(sy);
    copy.w = static_cast<int16_t>(ws >> 8);
    copy.h = static_cast<int16_t>(hs >> 8);
    wall_object_draw(copy, 0);
    sound_pump();
  }
}

int sky_colour(int32_t l) {
  const int colour = SKY_COLOUR + l / 12;
  // Rows far above the wall would run out of the blue ramp into the reds.
  return colour < SKY_DARKEST_COLOUR ? SKY_DARKEST_COLOUR : colour;
}

int gravel_colour(int32_t wx, int32_t l) {
  const uint32_t q = hash_lattice(wx >> 1, l >> 1, show_seed + 4);
  return (q & 3) == 0 ? static_cast<int>((q >> 4) & 7) + 78 : (q & 4) ? 68 : 3;
}

// Sky, coping and gravel: every screen pixel takes the world pixel under it.
void draw_world_map(const ZoomMap& m) {
  int32_t wy[SCREEN_HEIGHT];
  for (int i = 0; i < SCREEN_HEIGHT; ++i)
    wy[i] = wrap_add(m.cy, (ZOOM_UNIT * i - HALF_HEIGHT_UNITS) / m.s);
  for (int j = 0; j < SCREEN_WIDTH; ++j) {
    const int32_t wx = wrap_add(m.cx, (ZOOM_UNIT * j - HALF_WIDTH_UNITS) / m.s);
    if (wx < 0 || wx >= PANORAMA_WIDTH) continue;
    const int32_t top = panorama.wall_top[wx];
    const int32_t gravel_from = GRAVEL_TOP + ((noise1d(wx, 23, show_seed + 9) * 8) >> 8);
    uint8_t* column = draw_target + j;
    for (int i = 0; i < SCREEN_HEIGHT; ++i) {
      const int32_t l = wy[i];
      int colour;
      if (l < top) {
        colour = sky_colour(l);
      } else if (l < top + 2) {
        colour = l == top ? COPING_TOP_COLOUR : COPING_UNDER_COLOUR;
      } else if (l >= GRAVEL_ROW_MIN && l >= gravel_from) {
        colour = gravel_colour(wx, l);
      } else {
        continue;  // the wall as drawn
      }
      column[i * SCREEN_WIDTH] = static_cast<uint8_t>(colour);
    }
  }
}

}  // namespace

void panorama_zoom_view(int cx, int cy, int scale) {
  if (!panorama_get()) {
    std::memset(draw_target, ZOOM_EMPTY_COLOUR, FRAME_BYTES);
    return;
  }
  const int32_t s = scale < ZOOM_UNIT ? ZOOM_UNIT : scale;
  const ZoomMap m = {cx, cy, s};
  const int k = s >> 8;  // whole screen pixels per world pixel
  const int32_t reach = HALF_WIDTH_UNITS / s + 2;
  const int32_t lo = wrap_sub(cx, reach), hi = wrap_add(cx, reach);

  texture_origin_x = cx;  // a fresh plaster at screen resolution, not an enlargement
  plaster_fill(0, 0, SCREEN_WIDTH - 1, SCREEN_HEIGHT - 1, show_seed + 1, 15);
  texture_origin_x = 0;

  draw_row_seams(m, k);
  draw_column_seams(m, k, lo, hi);
  draw_bolts(m, k, lo, hi);

  const WallRect mural = mural_rect();
  texture_origin_x = cx;
  pale_band_fill(m.x(mural.left), m.y(MURAL_BAND_TOP), m.x(mural.right), m.y(MURAL_BAND_BOTTOM),
                 show_seed + MURAL_BAND_SEED);
  texture_origin_x = 0;

  draw_objects(m);
  draw_world_map(m);

  piece_mask_release();
  sound_pump();
}

void panorama_zoom_at(int percent, int px, int py) {
  int32_t s = wrap_mul(percent, ZOOM_UNIT) / 100;
  if (s < ZOOM_UNIT) s = ZOOM_UNIT;  // the view's own floor, which also keeps s from 0
  const WallPoint anchor = mural_anchor();
  const int32_t cx = wrap_sub(anchor.x, wrap_sub(wrap_mul(ZOOM_UNIT, px), HALF_WIDTH_UNITS) / s);
  const int32_t cy = wrap_sub(anchor.y, wrap_sub(wrap_mul(ZOOM_UNIT, py), HALF_HEIGHT_UNITS) / s);
  panorama_zoom_view(cx, cy, s);
}
