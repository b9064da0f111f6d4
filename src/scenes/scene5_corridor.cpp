// Scene 5, the corridor: set-up of the palette, melody generator, glow backdrop and arch
// outline; the frame (melody, walk and booms, floor, arches far to near, the eye, the glow
// ramp and the fade in); the cleanup that frees the backdrop.
#include "scenes/scene5_corridor.h"

#include <algorithm>
#include <cstring>

#include "core/alloc.h"
#include "effects/easing.h"
#include "effects/shapes.h"
#include "render/fixed.h"
#include "render/raster.h"
#include "sound/instruments/instrument_table.h"

Scene5State scene5 = {};

namespace {
// The scene's length and its fade phases, in Ticks.
constexpr SceneTiming TIMING = {.total = 2240, .opening = 140, .closing = 0};
constexpr uint32_t SEED_CONSTANT = 15910;

// The view: the horizon row and the centre column the corridor runs to.
constexpr int32_t HORIZON_Y = 112;
constexpr int32_t CENTRE_X = 160;

// The glow backdrop.
constexpr int BACKDROP_FIRST = 224;  // palette entries 224..255, recoloured every frame
constexpr int BACKDROP_STEPS = 32;
constexpr int32_t BACKDROP_CENTRE_ROW = 96;

// The arch outline: seven points over 170 angle steps of a circle of radius 2 half-widths.
constexpr int32_t ARCH_SWEEP = 170;

// The walk.
constexpr int32_t WALK_SPEED = 7;             // units per frame
constexpr uint32_t WALK_SLOWING_TICK = 630;   // from here the speed falls to 0 ...
constexpr uint32_t WALK_SLOWING_TICKS = 490;  // ... over this many Ticks (still at 1120)
constexpr int32_t ARCH_SPACING = 64;          // units from arch to arch
constexpr int32_t ARCH_FARTHEST = 1024;
constexpr int32_t ARCH_NEAREST_DEPTH = 10;  // nearer arches are not drawn
constexpr int32_t ARCH_SCALE = 9600;        // half-width = ARCH_SCALE / depth

constexpr int32_t BOOM_INSTRUMENT = INSTRUMENT_BOOM;
constexpr int32_t BOOM_VOLUME = 70;
constexpr int32_t BOOM_SEMITONES = -12;

// The melody.
constexpr int32_t MELODY_INSTRUMENT = INSTRUMENT_FM_TONE;
constexpr uint32_t MELODY_FIRST_TICK = 126;
constexpr uint32_t MELODY_LAST_TICK = 2030;  // no note from here on
constexpr uint32_t MELODY_INTERVAL = 91;
constexpr int32_t MELODY_VOLUME = 70;
constexpr uint32_t MELODY_VOLUME_SPREAD = 30;

// The floor lines.
constexpr int FLOOR_LINES = 13;
constexpr int FLOOR_COLOUR = 99;

// The eye.
constexpr uint32_t EYE_OPEN_TICK = 1190;
constexpr uint32_t EYE_OPEN_TICKS = 175;
constexpr uint32_t EYE_DILATE_TICK = 1925;
constexpr uint32_t EYE_DILATE_TICKS = 266;
constexpr int32_t EYE_DILATE_GROWTH = 260;
constexpr int32_t EYE_RADIUS = 34;
constexpr int32_t EYE_X = 160;
constexpr int32_t EYE_Y = 100;
constexpr int EYE_RIM_COLOUR = 2;
constexpr int EYE_WHITE_COLOUR = 126;
constexpr int EYE_IRIS_OUTER_COLOUR = 150;
constexpr int EYE_IRIS_COLOUR = 180;
constexpr int EYE_IRIS_INNER_COLOUR = 172;
constexpr int EYE_PUPIL_COLOUR = 2;
constexpr int EYE_HIGHLIGHT_COLOUR = 1;

// The glow ramp, from the centre outward, and how it brightens over the scene.
constexpr int GLOW_FROM[3] = {63, 60, 50};
constexpr int GLOW_TO[3] = {2, 3, 10};
constexpr int GLOW_GAIN_SPREAD = 40;  // gain added at the centre over the scene
constexpr int GLOW_GAIN_BASE = 44;
constexpr int GLOW_GAIN_MIN = 4;
constexpr int GLOW_GAIN_MAX = 64;  // 64 = unchanged

constexpr int SHOWN_LEVEL = 236;

// Tick t's share of a span of `ticks` Ticks from `start`, as Fixed16 0..65536.
Fixed16 share_of(uint32_t t, uint32_t start, uint32_t ticks) {
  const uint64_t share = uint64_t(t - start) * uint64_t(FIXED_ONE) / ticks;
  return Fixed16(std::min<uint64_t>(share, FIXED_ONE));
}

// The walking speed at `elapsed`: 7, falling after Tick 630 to 0 at Tick 1120.
int32_t walk_speed(uint32_t elapsed) {
  if (elapsed <= WALK_SLOWING_TICK) return WALK_SPEED;
  const uint64_t slowed = uint64_t(elapsed - WALK_SLOWING_TICK) * WALK_SPEED / WALK_SLOWING_TICKS;
  return slowed >= uint64_t(WALK_SPEED) ? 0 : WALK_SPEED - int32_t(slowed);
}

void walk(uint32_t elapsed) {
  const int32_t s = walk_speed(elapsed);
  scene5.corridor_travel += s;
  if (s > 0 &&
      scene5.corridor_travel / ARCH_SPACING != (scene5.corridor_travel - s) / ARCH_SPACING) {
    instrument_play(BOOM_INSTRUMENT, BOOM_VOLUME, BOOM_SEMITONES);
  }
}

void floor_draw() {
  for (int32_t k = 0; k < FLOOR_LINES; ++k) {
    raster_line(136 + 4 * k, HORIZON_Y, -380 + 90 * k, 199, FLOOR_COLOUR);
  }
}

// Point j of the arch of half-width f on `side` (-1 or +1).
RasterPoint arch_point(int32_t side, int j, int32_t f) {
  return {side * ((scene5.arch_x[j] * f) >> 8) + CENTRE_X,
          HORIZON_Y - ((scene5.arch_y[j] * f) >> 8)};
}

void arch_draw(int32_t q) {
  const int32_t f = ARCH_SCALE / q;
  const int32_t w = std::max(f / 14, 1);
  const int colour = (q * 22) / 1024 + 98;
  const int32_t w2 = (w * 3) / 2 + 1;
  const int32_t yb = (f * 6) / 5 + HORIZON_Y;
  for (int32_t side = -1; side <= 1; side += 2) {
    for (int j = 0; j + 1 < ARCH_POINTS; ++j) {
      const RasterPoint p0 = arch_point(side, j, f);
      const RasterPoint p1 = arch_point(side, j + 1, f);
      thick_line(p0.x, p0.y, p1.x, p1.y, w, colour);
    }
    thick_line(side * f + CENTRE_X, HORIZON_Y, side * f + CENTRE_X, yb, w2, colour);
  }
  const int32_t b = f / 9 + 1;
  const int32_t y = HORIZON_Y - ((f * scene5.arch_y[ARCH_POINTS - 1]) >> 8);
  const RasterPoint keystone[4] = {{CENTRE_X, y - b},
                                   {CENTRE_X + (2 * b) / 3, y},
                                   {CENTRE_X, y + b},
                                   {CENTRE_X - (2 * b) / 3, y}};
  raster_polygon(keystone, 4, ((q * 20) / 1024 + 168) & 255);
}

// Far to near; each arch's depth is its slot less the part of an arch spacing walked.
void arches_draw() {
  const int32_t walked = scene5.corridor_travel % ARCH_SPACING;
  for (int32_t z = ARCH_FARTHEST; z >= ARCH_SPACING; z -= ARCH_SPACING) {
    const int32_t q = z - walked;
    if (q < ARCH_NEAREST_DEPTH) continue;
    arch_draw(q);
  }
}

// The shown palette: the standard one with entries 224..255 recoloured as the glow ramp,
// dimmed from the centre outward by a gain that rises over the scene.
void glow_palette(uint32_t elapsed) {
  std::memcpy(scene5.shown_palette, scene5.palette, PALETTE_BYTES);
  const int rise = int(uint64_t(elapsed) * GLOW_GAIN_SPREAD / TIMING.total);
  for (int i = 0; i < BACKDROP_STEPS; ++i) {
    const int g = std::clamp(rise + GLOW_GAIN_BASE - 2 * i, GLOW_GAIN_MIN, GLOW_GAIN_MAX);
    uint8_t* entry = scene5.shown_palette + 3 * (BACKDROP_FIRST + i);
    for (int c = 0; c < 3; ++c) {
      const int v = GLOW_FROM[c] + (i * (GLOW_TO[c] - GLOW_FROM[c])) / (BACKDROP_STEPS - 1);
      entry[c] = uint8_t((v * g) >> 6);
    }
  }
}
}  // namespace

void corridor_backdrop_fill(FrameBuffer* out) {
  for (int32_t y = 0; y < SCREEN_HEIGHT; ++y) {
    const int32_t h = (3 * y - 3 * BACKDROP_CENTRE_ROW) / 2;
    for (int32_t x = 0; x < SCREEN_WIDTH; ++x) {
      const int32_t d = x - CENTRE_X;
      const uint32_t step = isqrt(uint32_t(h * h + d * d)) / 5;
      out[y * SCREEN_WIDTH + x] =
          uint8_t(BACKDROP_FIRST + std::min<uint32_t>(step, BACKDROP_STEPS - 1));
    }
  }
}

void corridor_arch_fill() {
  for (int i = 0; i < ARCH_POINTS; ++i) {
    const int32_t theta = (ARCH_SWEEP * i) / (ARCH_POINTS - 1);
    scene5.arch_x[i] = 256 - ((fixed_cos(theta) * 512) >> 16);
    scene5.arch_y[i] = (fixed_sin(theta) * 512) >> 16;
  }
}

void melody_step(uint32_t elapsed, uint32_t n, int32_t v) {
  if (elapsed < scene5.melody_next || elapsed >= MELODY_LAST_TICK) return;
  scene5.melody_index += rng_range(scene5.rng, -2, 2);
  if (scene5.melody_index < 0) scene5.melody_index = 1;
  if (scene5.melody_index > MELODY_STEPS - 1) scene5.melody_index = MELODY_STEPS - 2;
  const int32_t volume = v + int32_t(rng_below(scene5.rng, MELODY_VOLUME_SPREAD));
  instrument_play(MELODY_INSTRUMENT, volume, melody_scale[scene5.melody_index]);
  scene5.melody_next = elapsed + n + rng_below(scene5.rng, n / 2 + 1);
}

EyeSize eye_size(uint32_t elapsed, int32_t R) {
  if (elapsed < EYE_OPEN_TICK) return {0, 0};
  const Fixed16 k = ease(EASE_QUAD_OUT, share_of(elapsed, EYE_OPEN_TICK, EYE_OPEN_TICKS));
  const int32_t r = int32_t((int64_t{R} * k) >> 16);
  const int32_t pulse = fixed_sin(int32_t((elapsed * 6u) & uint32_t(ANGLE_MASK)));
  int32_t p = r / 3 + int32_t((int64_t{r / 12 + 1} * pulse) >> 16);
  if (elapsed > EYE_DILATE_TICK) {
    const Fixed16 grown = ease(EASE_QUAD_IN, share_of(elapsed, EYE_DILATE_TICK, EYE_DILATE_TICKS));
    p += ((grown >> 6) * EYE_DILATE_GROWTH) >> 10;
  }
  return {r, p};
}

void eye_draw(int32_t x, int32_t y, int32_t r, int32_t p) {
  if (r < 2) return;
  const int32_t iris = (3 * r) / 4;
  raster_disc(x, y, r + 3, EYE_RIM_COLOUR);
  raster_disc(x, y, r, EYE_WHITE_COLOUR);
  ring_fill(x, y, iris, r - 1, EYE_IRIS_OUTER_COLOUR);
  raster_disc(x, y, iris - 1, EYE_IRIS_COLOUR);
  ring_fill(x, y, r / 2, iris - 1, EYE_IRIS_INNER_COLOUR);
  raster_disc(x, y, p, EYE_PUPIL_COLOUR);
  if (p < r) raster_disc(x - r / 4, y - r / 4, r / 8 + 1, EYE_HIGHLIGHT_COLOUR);
}

void corridor_draw(uint32_t elapsed) {
  std::memcpy(draw_target, scene5.corridor_backdrop, FRAME_BYTES);
  floor_draw();
  arches_draw();
  const EyeSize eye = eye_size(elapsed, EYE_RADIUS);
  eye_draw(EYE_X, EYE_Y, eye.r, eye.p);
}

void scene5_init() {
  raster_clear(0);
  palette_standard(scene5.palette);
  palette_fade(scene5.palette, 0, 0, 0, 0, 0);
  present();
  rng_seed(scene5.rng, show_seed ^ SEED_CONSTANT);
  scene5.melody_next = MELODY_FIRST_TICK;
  scene5.melody_index = 5;
  mem_free(scene5.corridor_backdrop);
  scene5.corridor_backdrop = offscreen_alloc();
  if (scene5.corridor_backdrop) corridor_backdrop_fill(scene5.corridor_backdrop);
  corridor_arch_fill();
  scene5.corridor_travel = 0;
}

void scene5_frame(uint32_t elapsed, ScenePhase phase, int progress) {
  if (!scene5.corridor_backdrop) {
    raster_clear(0);
    present();
    return;
  }
  melody_step(elapsed, MELODY_INTERVAL, MELODY_VOLUME);
  walk(elapsed);
  // The corridor is drawn whole from its backdrop and read by nothing: a picture that will be
  // dropped (a run forward to a seek's target) is not drawn.
  if (!picture_dropped()) corridor_draw(elapsed);
  glow_palette(elapsed);
  const int level = scene_fade_level(phase, progress, SHOWN_LEVEL);
  palette_fade(scene5.shown_palette, level, 0, 0, 0, 0);
  present();
}

void scene5_cleanup() {
  mem_free(scene5.corridor_backdrop);
  scene5.corridor_backdrop = nullptr;
}

const SceneRow scene5_row = {
    .title = "corridor of arches and the eye",
    .short_title = "corridor of arches",
    .timing = TIMING,
    .unit = {.init = scene5_init, .frame = scene5_frame, .cleanup = scene5_cleanup},
    .reset = scene5_reset,
};

void scene5_reset() {
  mem_free(scene5.corridor_backdrop);
  scene5 = {};
}
