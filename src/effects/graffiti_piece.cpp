// Graffiti pieces: letter passes into the label mask, extrusion, rim, background decorations,
// compositing in the style's colours, sparkles and drips.
#include "effects/graffiti_piece.h"

#include <algorithm>
#include <cstring>

#include "core/alloc.h"
#include "effects/graffiti.h"
#include "effects/shapes.h"
#include "render/fixed.h"
#include "render/raster.h"

// Paints a word by way of a label mask: piece_draw picks a PieceStyle, points the draw target at
// the mask so that the raster calls write labels in place of colours, and restores the target
// before painting. Extrusion and rim spread from labels already in the mask. The background goes
// onto the real target first, and piece_composite turns the labels into colours over it. The mask
// is allocated on first use and kept until piece_mask_release.
PieceState piece_state = {};

namespace {

// Two palette numbers whose use depends on the style: fill_colour takes them as flat colours in
// styles 0, 2 and 3 and as the bases of shaded ramps in style 1.
struct ColourPair {
  uint8_t a;
  uint8_t b;
};
struct PanelColours {
  uint8_t p;  // panel
  uint8_t q;  // blots
  uint8_t z;  // zigzags
};

constexpr ColourPair STYLE0_PAIRS[7] = {
    {5, 4},      // purple
    {7, 6},      // grey
    {14, 174},   // yellow on blue
    {11, 10},    // cyan
    {93, 83},    // pale grey
    {12, 148},   // red
    {218, 208},  // orange
};
constexpr ColourPair STYLE1_PAIRS[6] = {
    {128, 192},  // red over orange
    {160, 128},  // blue over red
    {192, 128},  // orange over red
    {160, 96},   // blue over cream
    {128, 160},  // red over blue
    {64, 64},    // grey gradient
};
constexpr uint8_t STYLE1_SHADOWS[4] = {170, 9, 136, 10};
constexpr ColourPair STYLE2_PAIRS[5] = {
    {12, 152},   // red
    {13, 52},    // magenta
    {14, 180},   // yellow on blue
    {92, 85},    // light grey
    {220, 212},  // yellow on orange
};
constexpr ColourPair STYLE3_PAIRS[5] = {
    {13, 218},   // magenta, orange stripes
    {14, 1},     // yellow, white stripes
    {11, 220},   // cyan, yellow stripes
    {152, 220},  // pink, yellow stripes
    {7, 12},     // grey, red stripes
};
constexpr PanelColours STYLE3_PANELS[4] = {
    {9, 14, 7},
    {4, 5, 12},
    {168, 14, 7},
    {8, 7, 220},
};

constexpr int INK = 2;
constexpr int WHITE = 1;
constexpr int WORK_MARGIN_LEFT = 30;
constexpr int WORK_MARGIN_TOP = 24;
constexpr int WORK_MARGIN_RIGHT = 36;
constexpr int WORK_MARGIN_BOTTOM = 28;

uint32_t below(Rng& rng, uint32_t n) { return rng_below(rng, n); }
int belowi(Rng& rng, int n) { return static_cast<int>(rng_below(rng, static_cast<uint32_t>(n))); }
int32_t range(Rng& rng, int32_t lo, int32_t hi) { return rng_range(rng, lo, hi); }
int imax(int a, int b) { return a > b ? a : b; }
int clampi(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

void triangle(int x0, int y0, int x1, int y1, int x2, int y2, int colour) {
  const RasterPoint pts[3] = {{x0, y0}, {x1, y1}, {x2, y2}};
  raster_polygon(pts, 3, colour);
}

struct PieceStyle {
  int style;
  int kind;
  int sw;     // stroke width
  int cw;     // cell width
  int pitch;  // letter spacing
  int slant;
  ColourPair colours;
  uint8_t shadow;
  PanelColours panel;
  // Seeds the letter jitter of each pass and also feeds the lattice hash and the wave in the fill,
  // so these details take no further draws from the caller's generator.
  uint32_t pass_seed;
};

struct WorkBox {
  int x0, y0, x1, y1;
};

// The arrows that styles 1 and 3 add to the letters, in the label of the pass.
void piece_arrows(const PieceStyle& ps, int x, int y, int w, int h, int pass, int label) {
  // In the outline pass the shaft is 4 wider and the head's corners move out by 3, which leaves a
  // rim when pass 1 draws the same arrow smaller.
  const int d = pass == 0 ? ps.sw / 2 + 4 : ps.sw / 2;
  const int k = pass == 0 ? 3 : 0;
  const int ax = x + w - ps.sw / 2, ay = y + h / 3;
  thick_line(ax, ay, ax + 14, ay - 10, d, label);
  triangle(ax + 6, ay - 16 - k, ax + 24 + k, ay - 18, ax + 18, ay - 2 + k, label);
  if (ps.style == 3) {
    const int lx0 = x - 4, ly0 = y + h - ps.sw;
    thick_line(lx0, ly0, x - 18, ly0 + 6, d, label);
    triangle(lx0 - 10, ly0 - 2 - k, lx0 - 26 - k, ly0 + 10, lx0 - 10, ly0 + 14 + k, label);
  }
}

// Pass 0 writes the outline, pass 1 the fill and pass 2 a thin detail line, each over the labels
// before it. Style 2 has no detail line, and style 1 leaves it out when sw is below 4.
void piece_passes(const PieceStyle& ps, const char* word, int x, int y, int w, int h) {
  const int n = static_cast<int>(std::strlen(word));
  for (int pass = 0; pass <= 2; ++pass) {
    int offset = 0, label = pass + 1, width = 0;
    if (pass == 0) {
      width = ps.style == 2 ? ps.sw + 2 : ps.sw + 4;
    } else if (pass == 1) {
      width = ps.sw;
    } else if (ps.style == 2) {
      continue;
    } else if (ps.style == 1) {
      if (ps.sw < 4) continue;
      width = imax(1, ps.sw / 4);
      offset = -(ps.sw / 3);
      label = LABEL_HIGHLIGHT;
    } else if (ps.style == 0) {
      width = 1;
      label = LABEL_INNER_LINE;
    } else {
      width = imax(1, ps.sw / 4);
      offset = ps.sw / 4;
      label = LABEL_INNER_LINE;
    }
    Rng jitter;
    rng_seed(jitter, ps.pass_seed);  // identical jitter in every pass
    for (int i = 0; i < n; ++i) {
      const int lx = x + ps.sw / 2 + i * ps.pitch + range(jitter, -1, 1);
      const int dy = ps.style == 2 ? 0 : range(jitter, -h / 8, h / 8);
      piece_letter(jitter, word[i], lx + offset, y + ps.sw / 2 + dy + offset, ps.cw, h - ps.sw,
                   ps.slant, width, label, ps.kind);
    }
    if ((ps.style == 1 || ps.style == 3) && pass < 2) {
      piece_arrows(ps, x, y, w, h, pass, label);
    }
  }
}

// Extrusion: every letter pixel casts `depth` shadow pixels diagonally into empty mask.
void piece_extrude(uint8_t* mask, const WorkBox& box, int depth, int dir) {
  // Shadow pixels are not letter labels, so they cast no shadow in turn and the result does not
  // depend on the scan order. With depth 3 and dir -1, pixel (50, 20) marks (49, 21), (48, 22) and
  // (47, 23) where these are empty.
  for (int py = box.y0; py <= box.y1; ++py) {
    for (int px = box.x0; px <= box.x1; ++px) {
      const uint8_t label = mask[py * SCREEN_WIDTH + px];
      if (label != LABEL_OUTLINE && label != LABEL_FILL && label != LABEL_HIGHLIGHT &&
          label != LABEL_INNER_LINE) {
        continue;
      }
      for (int j = 1; j <= depth; ++j) {
        const int qx = px + dir * j, qy = py + j;
        if (qx < box.x0 || qx > box.x1 || qy < box.y0 || qy > box.y1) continue;
        uint8_t& target = mask[qy * SCREEN_WIDTH + qx];
        if (target == LABEL_EMPTY) target = LABEL_EXTRUSION;
      }
    }
  }
}

// Style 1's rim: empty pixels next to anything but rim become rim, in scan order.
void piece_rim(uint8_t* mask, const WorkBox& box) {
  // One pixel is left at each side of the box so that the four neighbours lie inside it. Rim
  // labels do not count as neighbours, so the rim stays one pixel thick; extrusion does, so it is
  // edged as well and must already be in the mask.
  for (int py = box.y0 + 1; py <= box.y1 - 1; ++py) {
    for (int px = box.x0 + 1; px <= box.x1 - 1; ++px) {
      uint8_t* m = &mask[py * SCREEN_WIDTH + px];
      if (*m != LABEL_EMPTY) continue;
      const uint8_t around[4] = {m[-1], m[1], m[-SCREEN_WIDTH], m[SCREEN_WIDTH]};
      for (uint8_t label : around) {
        if (label != LABEL_EMPTY && label != LABEL_RIM) {
          *m = LABEL_RIM;
          break;
        }
      }
    }
  }
}

void style3_panel(Rng& rng, const PieceStyle& ps, int x, int y, int w, int h) {
  const int left = x - 22, right = x + w + 30, top = y - 14, bottom = y + h + 12;
  for (int row = imax(top, 0); row <= bottom && row < SCREEN_HEIGHT; ++row) {
    for (int col = imax(left, 0); col <= right && col < SCREEN_WIDTH; ++col) {
      // Distance to the nearest panel edge; of the outer three pixels, those with an odd hash are
      // left out.
      const int edge =
          std::min(std::min(col - left, right - col), std::min(row - top, bottom - row));
      if (edge < 3 && (hash_lattice(col, row, ps.pass_seed) & 1) != 0) continue;  // ragged
      draw_target[row * SCREEN_WIDTH + col] = ps.panel.p;
    }
  }
  for (int i = 0; i < 10; ++i) {  // blots
    const int bx = x + belowi(rng, w + 1);
    const int by = y + belowi(rng, h + 1);
    raster_disc(bx, by, belowi(rng, h / 4 + 2) + 4, ps.panel.q);
  }
  for (int i = 0; i < 4; ++i) {  // zigzags
    int px = x - 10, py = y + belowi(rng, h + 1);
    for (int s = 0; s < 6; ++s) {
      const int qx = px + w / 5 + belowi(rng, 10);
      const int qy = y + belowi(rng, h + 1);
      thick_line(px, py, qx, qy, 2, ps.panel.z);
      px = qx;
      py = qy;
    }
  }
}

void style1_spray(Rng& rng, int x, int y, int w, int h) {
  for (int k = 0; k < 16; ++k) {
    const int cy = y + h / 2 + range(rng, -h / 2, h / 2);
    const int cx = x + belowi(rng, w + 1);
    spray_dots(rng, cx, cy, h / 2 + 8, 3 * h, k % 2 == 0 ? 6 : 8);
  }
  for (int i = 0; i < 6; ++i) {
    const int r = belowi(rng, h + 16);
    const int px = x + belowi(rng, w + 1);
    raster_pixel(px, y - 8 + r, 12);
  }
}

// The fill colour of a letter pixel at column col of row l, v being its height in the letters.
int fill_colour(const PieceStyle& ps, int col, int l, int v) {
  const int a = ps.colours.a, b = ps.colours.b;
  switch (ps.style) {
    case 0: return v <= 200 ? a : b;
    case 2: return (l % 7 == 0 && col % 3 == 0) ? b : a;
    case 3: {
      // Slanted stripes 7 wide repeat every 23 columns and move 2 columns left per row; q shifts
      // them by 0..7 per 12 x 10 cell, which breaks their edges. A second hash on 14 x 12 cells
      // then drops parts of the stripes.
      const uint32_t q = hash_lattice(col / 12, l / 10, ps.pass_seed);
      if ((static_cast<int>(q & 7) + col + 2 * l) % 23 >= 7) return a;
      return (hash_lattice(col / 14, l / 12, ps.pass_seed) & 1) != 0 ? b : a;
    }
    default: {
      // Runs from 94 at the top to 94 - 11 = 83 at the bottom.
      if (a == 64) return 94 - 12 * v / 256;
      const int32_t angle = 14 * col + static_cast<int32_t>(ps.pass_seed & 1023);
      // A wavy border between about 100 and 180, repeating roughly every 73 columns. With a = 128,
      // b = 192 and wv = 140, v = 128 gives 157 - 4 = 153 above it and v = 200 gives 218 - 2 = 216
      // below.
      const int wv = ((fixed_sin(angle) * 40) >> 16) + 140;
      return v < wv ? a + 29 - 8 * v / 256 : b + 26 - 10 * (v - wv) / 256;
    }
  }
}

void piece_composite(const PieceStyle& ps, const uint8_t* mask, const WorkBox& box, int y, int h) {
  const int a = ps.colours.a;
  const int highlight = a == 64 ? WHITE : a + 31;
  const int inner = ps.style == 3 ? 15 : INK;
  const int extrusion = ps.style == 2 ? 3 : ps.style == 1 ? ps.shadow : INK;
  for (int l = box.y0; l <= box.y1; ++l) {
    // Height within the letters scaled to 0..255: with h = 40, row y + 10 gives 64. Rows above the
    // letters clamp to 0 and rows below them to 255.
    const int v = clampi((l - y) * 256 / imax(h, 1), 0, 255);
    for (int col = box.x0; col <= box.x1; ++col) {
      const uint8_t label = mask[l * SCREEN_WIDTH + col];
      int colour;
      switch (label) {
        case LABEL_EMPTY: continue;
        case LABEL_OUTLINE: colour = INK; break;
        case LABEL_HIGHLIGHT: colour = highlight; break;
        case LABEL_INNER_LINE: colour = inner; break;
        case LABEL_EXTRUSION: colour = extrusion; break;
        case LABEL_RIM: colour = WHITE; break;
        default: colour = fill_colour(ps, col, l, v); break;
      }
      draw_target[l * SCREEN_WIDTH + col] = static_cast<uint8_t>(colour);
    }
  }
}

void sparkles(Rng& rng, int x, int y, int w, int h) {
  for (int i = 0; i < 3; ++i) {
    const int sx = x + belowi(rng, w + 1);
    const int sy = y + belowi(rng, h / 2 + 1);
    const int r = belowi(rng, 3) + 2;
    raster_line(sx - r, sy, sx + r, sy, WHITE);
    raster_line(sx, sy - r, sx, sy + r, WHITE);
    raster_pixel(sx - 1, sy - 1, WHITE);
    raster_pixel(sx + 1, sy + 1, WHITE);
  }
}

}  // namespace

void piece_mask_release() {
  mem_free(piece_state.mask);
  piece_state.mask = nullptr;
}

// Averaging two draws per axis crowds the dots towards the centre. The screen test comes after the
// draws, so clipping does not change the sequence.
void spray_dots(Rng& rng, int cx, int cy, int radius, int count, int colour) {
  for (int i = 0; i < count; ++i) {
    const int r1 = range(rng, -radius, radius);
    const int r2 = range(rng, -radius, radius);
    const int r3 = range(rng, -radius, radius);
    const int r4 = range(rng, -radius, radius);
    const int px = cx + (r1 + r2) / 2, py = cy + (r3 + r4) / 2;
    if (px >= 0 && px < SCREEN_WIDTH && py >= 0 && py < SCREEN_HEIGHT) {
      draw_target[py * SCREEN_WIDTH + px] = static_cast<uint8_t>(colour);
    }
  }
}

// Draws a segment as a polygon, lengthened by extend at both ends. From (0, 0) to (30, 40) with
// width 10 and extend 5, g = 50, so the ends move by (3, 4) and the sides lie (-4, 3) and (4, -3)
// from the axis. A zero-length segment becomes a square.
void offset_segment(int x0, int y0, int x1, int y1, int width, int extend, int colour) {
  const int dx = x1 - x0, dy = y1 - y0;
  const int g = static_cast<int>(isqrt(static_cast<uint32_t>(dx * dx + dy * dy)));
  if (g < 1) {
    raster_rect(x0 - width / 2, y0 - width / 2, x0 + width / 2, y0 + width / 2, colour);
    return;
  }
  const int ex = extend * dx / g, ey = extend * dy / g;
  const int hx = (-dy * width) / (2 * g), hy = (dx * width) / (2 * g);
  const int sx = x0 - ex, sy = y0 - ey, tx = x1 + ex, ty = y1 + ey;
  const RasterPoint pts[4] = {
      {sx + hx, sy + hy}, {tx + hx, ty + hy}, {tx - hx, ty - hy}, {sx - hx, sy - hy}};
  raster_polygon(pts, 4, colour);
}

// Draws a letter with a round, square or sharp pen. piece_passes repeats it with the same seed at
// other widths, so its draws must depend on letter, cell and pen but not on width or colour.
void piece_letter(Rng& rng, char letter, int x, int y, int cell_w, int cell_h, int slant, int width,
                  int colour, int kind) {
  const char* strokes = stroke_font_letter(letter);
  if (!strokes) return;
  // For the sharp pen a cell width of 20 gives 20 / 6 + 1 = 4; at 0 the square pen takes no jitter
  // draws.
  const int jitter = kind == PEN_SHARP ? cell_w / 6 + 1 : kind == PEN_SQUARE ? 0 : 1;
  // Set by the placing callback and read by the joining one, which stroke_walk calls next for the
  // same point.
  uint32_t tip = 1;  // of the point just placed: 0 puts an arrow tip on a stroke's end
  stroke_walk(
      strokes,
      [&](int gx, int gy, int& px, int& py) {
        px = x + cell_w * gx / 4 + (6 - gy) * slant / 6;
        if (jitter > 0) px += range(rng, -jitter, jitter);
        py = y + gy * cell_h / 6;
        if (jitter > 0) py += range(rng, -jitter, jitter);
        tip = kind == PEN_SHARP ? below(rng, 3) : 1;
      },
      [&](int prev_x, int prev_y, int px, int py, bool ends_stroke) {
        if (kind == PEN_ROUND) {
          thick_line(prev_x, prev_y, px, py, width, colour);
        } else if (kind == PEN_SQUARE) {
          offset_segment(prev_x, prev_y, px, py, width, width / 2, colour);
          raster_rect(px - width / 2, py - width / 2, px + width / 2, py + width / 2, colour);
        } else {
          offset_segment(prev_x, prev_y, px, py, width, width / 3, colour);
        }
        if (tip == 0 && ends_stroke) {  // an arrow tip at the end of the stroke
          const int dx = px - prev_x, dy = py - prev_y;
          const int t = static_cast<int>(isqrt(static_cast<uint32_t>(dx * dx + dy * dy)));
          if (t > 0) {
            const int t2 = 2 * t;
            // The apex lies one and a half widths past the end and the base is one width across:
            // width 8 on a stroke to the right gives px + 12, with base corners at py - 4 and py +
            // 4.
            triangle(px + 3 * width * dx / t2, py + 3 * width * dy / t2, px - width * dy / t2,
                     py + width * dx / t2, px + width * dy / t2, py - width * dx / t2, colour);
          }
        }
      });
}

// Without a mask it falls back to a throw-up, which takes other draws from rng. Otherwise sparkles
// and drips come last, straight onto the painted letters.
void piece_draw(Rng& rng, int x, int y, int w, int h, int style) {
  if (!piece_state.mask) piece_state.mask = offscreen_alloc();
  if (!piece_state.mask) {
    throwup_draw(rng, x, y, w, h, 128, 3);
    return;
  }
  const int max_len = style == 3 ? 6 : style == 1 ? 5 : 4;
  const char* word = graffiti_word(rng, 3, max_len);
  const int n = static_cast<int>(std::strlen(word));
  PieceStyle ps = {};
  ps.style = style;
  ps.pitch = w / n;
  // Drawn for style 2 as well, although that case sets it to 0.
  ps.slant = range(rng, -h / 6, h / 4);
  ps.colours = {128, 192};
  ps.shadow = 170;
  ps.panel = {9, 14, 7};
  switch (style) {
    case 3:
      ps.kind = PEN_SHARP;
      ps.sw = h / 4;
      ps.cw = ps.pitch - ps.sw / 2;
      ps.colours = STYLE3_PAIRS[below(rng, 5)];
      ps.panel = STYLE3_PANELS[below(rng, 4)];
      break;
    case 2:
      ps.sw = 2 * ps.pitch / 5;
      ps.slant = 0;
      ps.kind = PEN_SQUARE;
      ps.cw = ps.pitch - ps.sw - 2;
      ps.colours = STYLE2_PAIRS[below(rng, 5)];
      break;
    case 0:
      ps.sw = 2 * h / 5;
      ps.kind = PEN_ROUND;
      // Tighter than w / n so that the fat letters overlap: w = 100, n = 4 and h = 40 give pitch
      // 20, sw 16 and cw 15.
      ps.pitch = 4 * w / (5 * n);
      ps.cw = ps.pitch - ps.sw / 3;
      ps.colours = STYLE0_PAIRS[below(rng, 7)];
      break;
    default:
      ps.kind = PEN_ROUND;
      ps.sw = h / 4;
      ps.cw = ps.pitch - ps.sw - 1;
      ps.colours = STYLE1_PAIRS[below(rng, 6)];
      ps.shadow = STYLE1_SHADOWS[below(rng, 4)];
      break;
  }
  ps.sw = imax(ps.sw, 3);
  // The subtractions above can bring cw to 0 or below in narrow pieces; 3 keeps the letters from
  // collapsing or mirroring.
  ps.cw = imax(ps.cw, 3);
  ps.pass_seed = rng_next(rng);

  WorkBox box = {imax(x - WORK_MARGIN_LEFT, 0), imax(y - WORK_MARGIN_TOP, 0),
                 std::min(x + w + WORK_MARGIN_RIGHT, SCREEN_WIDTH - 2),
                 std::min(y + h + WORK_MARGIN_BOTTOM, SCREEN_HEIGHT - 2)};
  if (box.x1 <= box.x0 || box.y0 >= box.y1) return;
  uint8_t* mask = piece_state.mask;
  // The mask still holds labels of earlier pieces, so the box must be emptied first.
  for (int row = box.y0; row <= box.y1; ++row) {
    std::memset(mask + row * SCREEN_WIDTH + box.x0, LABEL_EMPTY,
                static_cast<size_t>(box.x1 - box.x0 + 1));
  }

  FrameBuffer* previous = set_draw_target(mask);
  piece_passes(ps, word, x, y, w, h);
  set_draw_target(previous);

  const int depth = style == 1 ? h / 10 + 2 : style == 0 ? 3 : 2;
  piece_extrude(mask, box, depth, style == 0 ? -1 : 1);
  if (style == 1) piece_rim(mask, box);

  // Panel and spray must come before piece_composite, which leaves the target alone where the mask
  // is empty.
  if (style == 3) style3_panel(rng, ps, x, y, w, h);
  if (style == 1) style1_spray(rng, x, y, w, h);

  piece_composite(ps, mask, box, y, h);

  if (style == 1 || style == 3) sparkles(rng, x, y, w, h);
  const int a = ps.colours.a, b = ps.colours.b;
  if (style == 0) {  // one long drip
    const int dx = x + ps.sw + belowi(rng, w / 2 + 1);
    const int top = y + h - ps.sw / 2;
    const int len = h / 2 + belowi(rng, h / 2 + 1);
    thick_line(dx, top, dx, top + len, ps.sw / 3 + 3, INK);
    // Two narrower than the black line beneath it and starting 2 higher, so no black edge closes
    // the drip at the top.
    thick_line(dx, top - 2, dx, top + len, ps.sw / 3 + 1, a);
  }
  if (style == 2) return;
  const int drip = style == 0 ? a : style == 3 ? INK : a == 64 ? 86 : b + 18;
  for (uint32_t i = 0; i < below(rng, 3) + 2; ++i) {  // the bound is drawn anew each time
    // The loop gives 2 to 4 drips: the third needs a drawn value of 1 or 2, the fourth needs 2,
    // and a fifth cannot pass. They start between x + ps.sw and x + w.
    const int dx = x + ps.sw + belowi(rng, w - ps.sw + 1);
    const int len = belowi(rng, 14) + 4;
    const int top = y + h - ps.sw / 2;
    raster_line(dx, top, dx, top + len, drip);
    raster_pixel(dx, top + len + 1, drip);
  }
}
