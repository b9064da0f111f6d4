// Wall objects: the drawing of the 13 kinds, the bevelled blob and the sagging wire.
#include "effects/wall_objects.h"

#include <algorithm>

#include "effects/graffiti.h"
#include "effects/graffiti_piece.h"
#include "effects/shapes.h"
#include "effects/wall_texture.h"
#include "effects/wrap_math.h"
#include "render/fixed.h"
#include "render/raster.h"
#include "video/frame_buffer.h"

namespace {

// Each object is drawn from a private random sequence: wall_object_draw seeds it, turns the world
// column into a screen column and hands both to the drawer for the kind. A drawer's look depends
// on the order and number of its draws, so adding, dropping or swapping one changes everything
// after it. Fine grain is hashed from world coordinates instead, so it stays put as the view
// scrolls. Bare patches and holes share blob_draw and wire_draw.
constexpr uint32_t CONCRETE_SEED = 51729;

uint32_t below(Rng& rng, uint32_t n) { return rng_below(rng, n); }
int belowi(Rng& rng, int n) { return static_cast<int>(rng_below(rng, static_cast<uint32_t>(n))); }
int32_t range(Rng& rng, int32_t lo, int32_t hi) { return rng_range(rng, lo, hi); }

// (v * cos a) >> 16 and (v * sin a) >> 16, wrapping in 32 bits.
int32_t cos_part(int32_t v, int32_t a) { return wrap_mul(fixed_cos(a), v) >> 16; }
// A full turn is 1024 units and rows grow downward, so 256 points down. The shift rounds toward
// minus infinity: -3.3 becomes -4, while 3.3 becomes 3.
int32_t sin_part(int32_t v, int32_t a) { return wrap_mul(fixed_sin(a), v) >> 16; }

void draw_streak(Rng& rng, const WallObject& o, int sx) {
  const int colour = below(rng, 3) != 0 ? 70 : 197;
  for (int k = 0; k < o.h; ++k) {
    if (hash_lattice(o.x, o.y + k, o.seed) % 5 == 0) continue;  // keyed to the world column
    raster_pixel(sx, o.y + k, colour);
    if (k < o.h / 2) raster_pixel(sx + 1, o.y + k, colour);
  }
}

void draw_plate(Rng& rng, const WallObject& o, int sx) {
  const int g = 78 + belowi(rng, 8);
  raster_rect(sx, o.y, sx + o.w, o.y + o.h, g);
  // Ragged long edges: one hash bit per second column adds a pixel both above and below the plate.
  // Adding o.x - sx turns the screen column back into a world column.
  for (int col = sx; col <= sx + o.w; col += 2) {
    if ((hash_lattice(o.x + col - sx, o.y, o.seed) & 1) == 0) continue;
    raster_pixel(col, o.y - 1, g);
    raster_pixel(col, o.y + o.h + 1, g);
  }
}

void draw_poster(Rng& rng, const WallObject& o, int sx) {
  // The band's grain is keyed through texture_origin_x, which must equal view_x here for the grain
  // to move with the poster.
  pale_band_fill(sx, o.y, sx + o.w, o.y + o.h, o.seed);
  for (int row = o.y + 6; row <= o.y + 24; row += 6) {  // four text lines
    const int colour = 102 + belowi(rng, 6);
    const int cut = belowi(rng, 12);
    raster_line(sx + 4, row, sx + o.w - 6 - cut, row, colour);
  }
  for (int off = 0; off < o.w; off += 2) {  // torn bottom
    if (below(rng, 3) != 0) continue;
    const int up = belowi(rng, 12);
    raster_line(sx + off, o.y + o.h, sx + off, o.y + o.h - up, 74);
  }
}

void draw_bare_patch(Rng& rng, const WallObject& o, int sx) {
  const int w = o.w, h = o.h, y = o.y;
  blob_draw(rng, sx + w / 2, y + h / 2, w / 2, h / 2, 0, 1);
  // The first test always passes, the second half the time and the third never, giving one or two
  // cables. Each test uses up a random number, so storing the bound would alter the strands.
  for (uint32_t j = 0; j < below(rng, 2) + 1; ++j) {  // cables, bound drawn anew each time
    const int l = y + h / 4 + belowi(rng, h / 2 + 1);
    const int end = l + range(rng, -2, 2);
    wire_draw(sx + w / 6, l, sx + w - w / 6, end, 0);
    for (int s = 0; s < 3; ++s) {  // hanging strands
      // Strands stay within the cable's span: with w = 60 it runs from sx + 10 to sx + 50, and r
      // is 0..40.
      const int r = belowi(rng, 2 * w / 3 + 1);
      const int u = belowi(rng, 30);
      raster_line(sx + w / 6 + r, l + 2, sx + w / 6 + r, l + 6 + u, 197);
    }
  }
}

void draw_hole(Rng& rng, const WallObject& o, int sx) {
  const int w = o.w, h = o.h, y = o.y;
  const int cx = sx + w / 2, cy = y + h / 2;
  blob_draw(rng, cx, cy, w / 2, h / 2, 6, 1);
  RasterPoint hole[10];
  for (int k = 0; k < 10; ++k) {
    const int32_t a = 1024 * k / 10 + range(rng, -40, 40);
    const int32_t p = 55 + belowi(rng, 45);
    hole[k] = {cx + cos_part((w / 2) * p / 100, a), cy + sin_part((h / 2) * p / 100, a)};
  }
  // Drawn after blob_draw, whose grown outline is left as a broken concrete rim. Colour 2 rather
  // than 0 keeps a later overlapping blob from turning the hole into concrete.
  raster_polygon(hole, 10, 2);
  // Two to four cables: the bound is 2..4, so the first two tests always pass and a fifth never
  // does.
  for (uint32_t j = 0; j < below(rng, 3) + 2; ++j) {  // cables, bound drawn anew each time
    if (below(rng, 2) != 0) {
      const int l = y + belowi(rng, h + 1);
      const int sag = range(rng, -12, 12);
      const int d = range(rng, -6, 6);
      wire_draw(sx - 4, l, sx + w + 4, l + d, sag);
    } else {
      const int col = sx + belowi(rng, w + 1);
      const int sag = range(rng, -8, 8);
      const int d = range(rng, -10, 10);
      wire_draw(col, y - 4, col + d, y + h + 4, sag);
    }
  }
}

void draw_crack(Rng& rng, const WallObject& o, int sx) {
  int32_t a = 256 + range(rng, -120, 120);  // downward
  int px = sx, py = o.y;
  bool branched = false;
  int bx = 0, by = 0;
  int32_t ba = 0;
  for (int step = 0; step < o.h / 3; ++step) {
    a += range(rng, -70, 70);
    // The clamp keeps the heading well inside the lower half turn, so each step descends 2 to 4
    // rows. With h = 90 the 30 steps cover 60 to 120 rows, so a crack can end below its box.
    if (a < 100) a = 100;
    if (a > 412) a = 412;
    const int nx = px + cos_part(4, a), ny = py + sin_part(4, a);
    raster_line(px, py, nx, ny, 65);
    raster_line(px + 1, py, nx + 1, ny, 89);
    // Once branched, the test short-circuits and draws no more numbers. The fork is only
    // remembered here and drawn after the main crack.
    if (!branched && below(rng, 6) == 0) {
      branched = true;
      bx = nx;
      by = ny;
      ba = below(rng, 2) != 0 ? a + 120 : a - 120;
    }
    px = nx;
    py = ny;
  }
  if (!branched) return;
  for (int step = 0; step < o.h / 8; ++step) {
    // Unlike the main crack, the branch has no clamp and may turn sideways or upward.
    ba += range(rng, -60, 60);
    const int nx = bx + cos_part(4, ba), ny = by + sin_part(4, ba);
    raster_line(bx, by, nx, ny, 66);
    bx = nx;
    by = ny;
  }
}

void draw_stains(Rng& rng, const WallObject& o, int sx) {
  constexpr int COLOURS[6] = {66, 3, 66, 3, 66, 3};
  for (int colour : COLOURS) {
    // The row is drawn before the column; swapping the two would move every stain.
    const int cy = o.y + belowi(rng, o.h + 1);
    const int cx = sx + belowi(rng, o.w + 1);
    spray_dots(rng, cx, cy, o.h / 2, 2 * o.w, colour);
  }
}

}  // namespace

void blob_draw(Rng& rng, int cx, int cy, int rx, int ry, int grow, int bevelled) {
  const int r = rx + grow, s = ry + grow;
  RasterPoint pts[10];
  for (int k = 0; k < 10; ++k) {
    // Corners are about 102 units apart and shift by at most 30, so they keep their order around
    // the centre and the outline does not cross itself.
    const int32_t a = 1024 * k / 10 + range(rng, -30, 30);
    const int32_t p = 60 + belowi(rng, 41);
    pts[k] = {cx + cos_part(p * r / 100, a), cy + sin_part(p * s / 100, a)};
  }
  // The light copy up and left and the dark copy down and right must come first: the main shape
  // then covers all but their edges.
  if (bevelled) {
    RasterPoint shifted[10];
    for (int k = 0; k < 10; ++k) shifted[k] = {pts[k].x - 1, pts[k].y - 1};
    raster_polygon(shifted, 10, 91);
    for (int k = 0; k < 10; ++k) shifted[k] = {pts[k].x + 2, pts[k].y + 2};
    raster_polygon(shifted, 10, 67);
  }
  // Colour 0 serves as a mask for the pass below, which also recolours any 0 already in the box.
  raster_polygon(pts, 10, 0);
  // Bare concrete wherever colour 0 lies in the box, keyed to world columns.
  const int x0 = std::max(cx - r - 2, 0), x1 = std::min(cx + r + 2, SCREEN_WIDTH - 1);
  // The margin of 2 takes in the shifted dark copy. A box wholly off screen leaves an empty range,
  // so nothing is written.
  const int y0 = std::max(cy - s - 2, 0), y1 = std::min(cy + s + 2, SCREEN_HEIGHT - 1);
  for (int row = y0; row <= y1; ++row) {
    uint8_t* line = draw_target + row * SCREEN_WIDTH;
    for (int col = x0; col <= x1; ++col) {
      if (line[col] != 0) continue;
      const uint32_t q = hash_lattice(col + texture_origin_x, row, CONCRETE_SEED);
      // Grain is 69..76, and about one pixel in eight is raised by 8: q = 5 gives 74, then 82
      // because bits 3 to 5 are zero.
      int colour = 69 + static_cast<int>(q & 7);
      if (((q >> 3) & 7) == 0) colour += 8;
      line[col] = static_cast<uint8_t>(colour);
    }
  }
}

void wire_draw(int x0, int y0, int x1, int y1, int sag) {
  // The wire is two straight halves meeting at a displaced midpoint: (0, 10) to (40, 10) with sag
  // 8 bends at (24, 18). A negative sag lifts it and shifts it left.
  const int mx = (x0 + x1) / 2 + sag / 2, my = (y0 + y1) / 2 + sag;
  thick_line(x0, y0, mx, my, 2, 15);
  thick_line(mx, my, x1, y1, 2, 15);
  raster_line(x0, y0 - 1, mx, my - 1, 199);  // highlight one row higher
  raster_line(mx, my - 1, x1, y1 - 1, 199);
}

void wall_object_draw(const WallObject& object, int view_x) {
  Rng rng;
  rng_seed(rng, object.seed);
  // Negative when the object starts left of the view, so drawers must cope with columns off
  // screen.
  const int sx = object.x - view_x;
  switch (object.kind) {
    case OBJ_STREAK: draw_streak(rng, object, sx); break;
    case OBJ_PLATE: draw_plate(rng, object, sx); break;
    case OBJ_POSTER: draw_poster(rng, object, sx); break;
    case OBJ_PIECE_STYLE2: piece_draw(rng, sx, object.y, object.w, object.h, 2); break;
    case OBJ_PIECE_STYLE3: piece_draw(rng, sx, object.y, object.w, object.h, 3); break;
    case OBJ_PIECE_STYLE1: piece_draw(rng, sx, object.y, object.w, object.h, 1); break;
    case OBJ_PIECE_STYLE0: piece_draw(rng, sx, object.y, object.w, object.h, 0); break;
    case OBJ_TAG: {
      // The width is drawn before throwup_draw continues with the same generator, so it also
      // affects the lettering's later draws.
      const int width = belowi(rng, 3) + 1;
      throwup_draw(rng, sx, object.y, object.w, object.h, 96, width);
      break;
    }
    case OBJ_THROWUP: {
      constexpr int BASES[4] = {128, 160, 192, 64};  // red, blue, orange, grey fills
      const int base = BASES[below(rng, 4)];
      throwup_draw(rng, sx, object.y, object.w, object.h, base, 2);
      break;
    }
    case OBJ_BARE_PATCH: draw_bare_patch(rng, object, sx); break;
    case OBJ_HOLE: draw_hole(rng, object, sx); break;
    case OBJ_CRACK: draw_crack(rng, object, sx); break;
    case OBJ_STAINS: draw_stains(rng, object, sx); break;
    default: break;
  }
}
