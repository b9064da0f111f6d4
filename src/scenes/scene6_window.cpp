// Scene 6, the stained-glass window: the cells, the mosaic and its tracery built at the start,
// the bands of light, the shimmering reds, the chimes and the fades of each frame.
#include "scenes/scene6_window.h"

#include <algorithm>
#include <cstring>

#include "core/alloc.h"
#include "effects/shade_tables.h"
#include "effects/shapes.h"
#include "render/fixed.h"
#include "render/raster.h"
#include "sound/instruments/instrument_table.h"
#include "sound/mix_ring.h"

Scene6State scene6 = {};

namespace {
// The scene's length and its fade phases, in Ticks.
constexpr SceneTiming TIMING = {.total = 2520, .opening = 245, .closing = 210};
constexpr uint32_t SEED_SALT = 29047;
constexpr uint32_t FAR = 1000000;  // start of both distance searches, beyond any real distance
constexpr int32_t MAX_BEVEL = 9;   // steps of brightness toward a cell's centre
constexpr int32_t SHADE_OFFSET = 9;

constexpr uint32_t FIRST_CHIME = 140;
constexpr uint32_t CHIME_GAP_MIN = 91;
constexpr uint32_t CHIME_GAP_SPREAD = 120;
constexpr int32_t CHIME_INSTRUMENT = INSTRUMENT_FM_TONE;  // the phase-modulated tone
constexpr int32_t SHIMMER_INSTRUMENT =
    INSTRUMENT_SHIMMER;  // the shimmer, sounding with half the chimes

constexpr int32_t WINDOW_LEVEL = 225;
constexpr int SHIMMER_FIRST = 140;  // the bright reds
constexpr int SHIMMER_LAST = 159;
constexpr int CLOSING_SOUND_UNTIL = 40;  // per mille of the Closing

// Tint targets: red, green, blue, amount.
constexpr int WARM_TINT[4] = {63, 58, 40, 110};
constexpr int SOFT_TINT[4] = {63, 60, 48, 60};

// The tracery's colours.
constexpr int DIAMOND_COLOUR = 182;
constexpr int ROUND_RING_COLOUR = 148;
constexpr int ROUND_CENTRE_COLOUR = 178;
constexpr int ROSE_COLOUR = 150;

void tracery_draw() {
  const RasterPoint diamond_lead[4] = {{160, 8}, {184, 44}, {160, 80}, {136, 44}};
  const RasterPoint diamond_glass[4] = {{160, 15}, {178, 44}, {160, 73}, {142, 44}};
  raster_polygon(diamond_lead, 4, LEAD_COLOUR);
  raster_polygon(diamond_glass, 4, DIAMOND_COLOUR);
  raster_line(160, 15, 160, 73, LEAD_COLOUR);
  raster_line(142, 44, 178, 44, LEAD_COLOUR);

  for (int32_t x : {102, 218}) {  // the two round windows
    raster_disc(x, 70, 22, LEAD_COLOUR);
    ring_fill(x, 70, 13, 19, ROUND_RING_COLOUR);
    raster_disc(x, 70, 11, ROUND_CENTRE_COLOUR);
    raster_disc(x, 70, 4, LEAD_COLOUR);
  }

  constexpr int32_t ROSE_X = 160, ROSE_Y = 142;  // the rose window and its twelve spokes
  ring_fill(ROSE_X, ROSE_Y, 32, 56, LEAD_COLOUR);
  ring_fill(ROSE_X, ROSE_Y, 35, 53, ROSE_COLOUR);
  for (int32_t s = 0; s < 12; ++s) {
    const int32_t theta = (ANGLE_STEPS * s) / 12;
    const Fixed16 c = fixed_cos(theta), sn = fixed_sin(theta);
    raster_line(ROSE_X + ((c * 34) >> 16), ROSE_Y + ((sn * 34) >> 16), ROSE_X + ((c * 54) >> 16),
                ROSE_Y + ((sn * 54) >> 16), LEAD_COLOUR);
  }
}

// Squared distances on the half-resolution grid never pass this.
constexpr uint32_t MAX_DISTANCE =
    uint32_t((MOSAIC_WIDTH - 1) * (MOSAIC_WIDTH - 1) + (MOSAIC_HEIGHT - 1) * (MOSAIC_HEIGHT - 1));
static_assert(MAX_DISTANCE < FAR);
static_assert(isqrt(MAX_DISTANCE) < 256, "whole roots of grid distances fit a byte");

// isqrt of every grid distance, filled square by square.
struct RootTable {
  uint8_t root[MAX_DISTANCE + 1];
  RootTable() {
    for (uint32_t r = 0, n = 0; n <= MAX_DISTANCE; ++r) {
      for (; n < (r + 1) * (r + 1) && n <= MAX_DISTANCE; ++n) root[n] = uint8_t(r);
    }
  }
};

// The colour of a half-resolution pixel from its nearest and second-nearest distances.
uint8_t mosaic_colour(const RootTable& roots, uint32_t d1, uint32_t d2, const WindowCell& cell) {
  const int32_t v = int32_t(roots.root[d2]) - int32_t(roots.root[d1]);
  if (v < 1) return uint8_t(LEAD_COLOUR);
  return uint8_t(cell.base + cell.shade - SHADE_OFFSET + std::min(v, MAX_BEVEL));
}
}  // namespace

void window_mosaic(FrameBuffer* out, const WindowCell* cells) {
  // The cells ordered by column, so that each pixel's search walks outward from its own column
  // and stops once the column distance alone reaches the second-nearest distance: every cell
  // left out is at least that far and could change neither answer.
  int32_t order[WINDOW_CELLS];
  for (int32_t i = 0; i < WINDOW_CELLS; ++i) order[i] = i;
  std::stable_sort(order, order + WINDOW_CELLS,
                   [&](int32_t p, int32_t q) { return cells[p].cx < cells[q].cx; });
  int32_t column[WINDOW_CELLS];
  for (int j = 0; j < WINDOW_CELLS; ++j) column[j] = cells[order[j]].cx;

  const RootTable roots;
  uint32_t row_distance[WINDOW_CELLS];  // (y - cy)^2 in column order
  for (int32_t y = 0; y < MOSAIC_HEIGHT; ++y) {
    for (int j = 0; j < WINDOW_CELLS; ++j) {
      const int32_t dy = y - cells[order[j]].cy;
      row_distance[j] = uint32_t(dy * dy);
    }
    uint8_t* top = out + 2 * y * SCREEN_WIDTH;
    uint8_t* bottom = top + SCREEN_WIDTH;
    int right = 0;  // the first cell, in column order, at or right of x
    for (int32_t x = 0; x < MOSAIC_WIDTH; ++x) {
      while (right < WINDOW_CELLS && column[right] < x) ++right;
      uint32_t d1 = FAR, d2 = FAR;
      int32_t k = 0;
      // Equal distances count twice for the second nearest; a pixel with two nearest cells is
      // lead, so which of them k names does not matter and the order of the walk neither.
      auto consider = [&](int j) {
        const int32_t dx = column[j] - x;
        const uint32_t dx2 = uint32_t(dx * dx);
        if (dx2 >= d2) return false;
        const uint32_t d = dx2 + row_distance[j];
        if (d < d1) {
          d2 = d1;
          d1 = d;
          k = order[j];
        } else if (d < d2) {
          d2 = d;
        }
        return true;
      };
      for (int j = right; j < WINDOW_CELLS && consider(j); ++j) {
      }
      for (int j = right - 1; j >= 0 && consider(j); --j) {
      }
      const uint8_t c = mosaic_colour(roots, d1, d2, cells[k]);
      top[2 * x] = top[2 * x + 1] = c;
      bottom[2 * x] = bottom[2 * x + 1] = c;
    }
    sound_pump();
  }
}

void light_bands(uint32_t offset, int32_t width, const uint8_t* table) {
  if (width <= 0) return;
  const int32_t cover = std::min(width, LIGHT_BAND_PERIOD);
  for (int32_t y = 0; y < SCREEN_HEIGHT; ++y) {
    const int32_t n = int32_t((offset + uint32_t(y / 2)) % LIGHT_BAND_PERIOD);
    uint8_t* row = draw_target + y * SCREEN_WIDTH;
    for (int32_t start = n - LIGHT_BAND_PERIOD; start < SCREEN_WIDTH; start += LIGHT_BAND_PERIOD) {
      const int32_t x1 = std::min(start + cover, SCREEN_WIDTH);
      for (int32_t x = std::max(start, 0); x < x1; ++x) row[x] = table[row[x]];
    }
  }
}

int32_t window_band_width(uint32_t elapsed, ScenePhase phase, int progress) {
  const uint64_t total = TIMING.total;
  int32_t w = int32_t(uint64_t(elapsed) * 60 / total) + 10;
  if (phase == ScenePhase::Closing) w += progress * 80 / 1000;
  return w;
}

void scene6_init() {
  raster_clear(0);
  palette_standard(scene6.palette);
  palette_fade(scene6.palette, 0, 0, 0, 0, 0);
  present();
  Rng& rng = scene6.rng;
  rng_seed(rng, show_seed ^ SEED_SALT);
  scene6.window_image = offscreen_alloc();
  if (!scene6.window_image) return;

  for (WindowCell& cell : scene6.cells) {
    cell.cx = int32_t(rng_below(rng, MOSAIC_WIDTH));
    cell.cy = int32_t(rng_below(rng, MOSAIC_HEIGHT));
    cell.base = window_base[rng_below(rng, 5)];
    cell.shade = 13 + int32_t(rng_below(rng, 10));
  }
  window_mosaic(scene6.window_image, scene6.cells);

  FrameBuffer* screen = set_draw_target(scene6.window_image);
  tracery_draw();
  set_draw_target(screen);

  colour_cache_begin(scene6.palette);
  tint_table(scene6.warm_tint, WARM_TINT[0], WARM_TINT[1], WARM_TINT[2], WARM_TINT[3]);
  tint_table(scene6.soft_tint, SOFT_TINT[0], SOFT_TINT[1], SOFT_TINT[2], SOFT_TINT[3]);
  scene6.chime_next = FIRST_CHIME;
}

void scene6_frame(uint32_t elapsed, ScenePhase phase, int progress) {
  if (!scene6.window_image) {
    raster_clear(0);
    present();
    return;
  }
  Rng& rng = scene6.rng;
  if (elapsed >= scene6.chime_next) {
    const uint32_t step = rng_below(rng, 7);
    const int32_t volume = 60 + int32_t(rng_below(rng, 40));
    instrument_play(CHIME_INSTRUMENT, volume, chime_scale[step] - 12);
    if (rng_below(rng, 2) != 0) {
      instrument_play(SHIMMER_INSTRUMENT, 70, chime_scale[rng_below(rng, 7)] - 7);
    }
    scene6.chime_next = elapsed + CHIME_GAP_MIN + rng_below(rng, CHIME_GAP_SPREAD);
  }

  // The picture is drawn whole from the window's image each frame and read by nothing else, so
  // a picture that will be dropped (a run forward to a seek's target) is left undrawn.
  if (!picture_dropped()) {
    std::memcpy(draw_target, scene6.window_image, FRAME_BYTES);
    const int32_t w = window_band_width(elapsed, phase, progress);
    light_bands(elapsed / 2, w + 8, scene6.soft_tint);
    light_bands(elapsed / 2 + 4, w, scene6.warm_tint);
  }

  Palette work[PALETTE_BYTES];
  std::memcpy(work, scene6.palette, PALETTE_BYTES);
  const int32_t m = (fixed_sin(int32_t((elapsed * 8u) & uint32_t(ANGLE_MASK))) + FIXED_ONE) >> 12;
  for (int i = SHIMMER_FIRST; i <= SHIMMER_LAST; ++i) {
    const int32_t red = work[3 * i];
    work[3 * i] = uint8_t(red + ((63 - red) * m) / 40);
  }

  if (phase == ScenePhase::Closing && progress < CLOSING_SOUND_UNTIL) {
    instrument_play(CHIME_INSTRUMENT, 150, -12);
  }
  palette_fade(work, scene_fade_level(phase, progress, WINDOW_LEVEL), 0, 0, 0, 0);
  present();
}

void scene6_cleanup() {
  mem_free(scene6.window_image);
  scene6.window_image = nullptr;
  colour_cache_free();
}

const SceneRow scene6_row = {
    .title = "stained-glass window",
    .short_title = "stained-glass window",
    .timing = TIMING,
    .unit = {.init = scene6_init, .frame = scene6_frame, .cleanup = scene6_cleanup},
    .reset = scene6_reset,
};

void scene6_reset() {
  mem_free(scene6.window_image);
  scene6 = {};
}
