// Scene 7, the dawn: set-up of the wall view with the finished figure and the shadow tint, the
// frame (toll, shadow sweep, the light at the figure's foot, night turning to dawn, fades) and
// the cleanup.
#include "scenes/scene7_dawn.h"

#include <cstring>

#include "core/alloc.h"
#include "effects/display_list.h"
#include "effects/panorama.h"
#include "effects/panorama_view.h"
#include "effects/shade_tables.h"
#include "effects/spotlight.h"
#include "render/fixed.h"
#include "render/raster.h"
#include "sound/instruments/instrument_table.h"

Scene7State scene7 = {};

namespace {
// The scene's length and its fade phases, in Ticks.
constexpr SceneTiming TIMING = {.total = 2520, .opening = 175, .closing = 210};

// The shadow's edge turns about (160, 260), below the screen, from 192 to 832 sine steps.
constexpr int32_t SHADOW_PIVOT_X = 160;
constexpr int32_t SHADOW_PIVOT_Y = 260;
constexpr uint32_t SHADOW_TURN = 640;
constexpr int32_t SHADOW_START_ANGLE = 192;
constexpr int SHADOW_TINT_B = 6;  // the shadow's colour (0, 0, 6) at strength 120
constexpr int SHADOW_TINT_AMOUNT = 120;

constexpr uint32_t FLICKER_PERIOD = 29;  // Ticks per swing of the light's one-pixel flicker

// Dawn: the darkness lifts from dawn value 150, the colours turn from 128.
constexpr int DARK_FULL = 32;
constexpr int DARK_LIFT_START = 150;
constexpr int DARK_FLOOR = 4;
constexpr int DAWN_COLOUR_START = 128;

constexpr int NIGHT_LEVEL = 225;
constexpr int NIGHT_TINT_R = 6, NIGHT_TINT_G = 10, NIGHT_TINT_B = 26, NIGHT_TINT_AMOUNT = 26;

struct Cue {
  int32_t instrument, volume, semitones;
};
// The low sound of the closing, played on each frame of its first 4 %.
constexpr Cue CLOSING_CUE = {INSTRUMENT_FM_TONE, 160, -12};
constexpr int CLOSING_CUE_PROGRESS = 40;
// The toll: instrument 4, volume 90 + 4 per toll, semitones -12, -10, -8 by turns.
constexpr int32_t TOLL_INSTRUMENT = INSTRUMENT_FM_TONE;

void toll(uint32_t elapsed) {
  const int n = int(elapsed / DAWN_TOLL_TICKS);
  if (n == scene7.last_toll) return;
  scene7.last_toll = n;
  if (n > 0) instrument_play(TOLL_INSTRUMENT, n * 4 + 90, (n % 3) * 2 - 12);
}

void shadow_draw(uint32_t elapsed) {
  for (int y = 0; y < SCREEN_HEIGHT; ++y) {
    const int e = dawn_shadow_edge(elapsed, y);
    uint8_t* row = draw_target + y * SCREEN_WIDTH;
    for (int x = 0; x <= e; ++x) row[x] = scene7.shadow_tint[row[x]];
  }
}
}  // namespace

int dawn_value(uint32_t elapsed) { return int(elapsed * 256 / TIMING.total); }

int dawn_darkness(int f) {
  if (f <= DARK_LIFT_START) return DARK_FULL;
  const int d = DARK_FULL - ((f - DARK_LIFT_START) * 28) / 106;
  return d < DARK_FLOOR ? DARK_FLOOR : d;
}

int dawn_shadow_edge(uint32_t elapsed, int y) {
  const int32_t theta = int32_t(elapsed * SHADOW_TURN / TIMING.total) + SHADOW_START_ANGLE;
  Fixed16 s = fixed_sin(theta);
  if (s == 0) s = 1;
  const int32_t e = ((y - SHADOW_PIVOT_Y) * fixed_cos(theta)) / s + SHADOW_PIVOT_X;
  return e > SCREEN_WIDTH - 1 ? SCREEN_WIDTH - 1 : e;
}

DawnColour dawn_colour(int f) {
  if (f < DAWN_COLOUR_START) {
    return {NIGHT_LEVEL, NIGHT_TINT_R, NIGHT_TINT_G, NIGHT_TINT_B, NIGHT_TINT_AMOUNT};
  }
  const int m = 2 * f - 256;
  return {NIGHT_LEVEL + (m * 15) / 256, (m * 52) / 256 + NIGHT_TINT_R,
          (m * 40) / 256 + NIGHT_TINT_G, (m * 10) / 256 + NIGHT_TINT_B,
          (m * 14) / 256 + NIGHT_TINT_AMOUNT};
}

void scene7_init() {
  raster_clear(0);
  palette_standard(scene7.palette);
  palette_fade(scene7.palette, 0, 0, 0, 0, 0);
  present();

  scene7.wall_view = offscreen_alloc();
  const Panorama* pano = panorama_get();
  if (scene7.wall_view && pano) {
    FrameBuffer* previous = set_draw_target(scene7.wall_view);
    panorama_blit(pano, DAWN_WALL_COLUMN);
    const WallPoint anchor = mural_anchor();
    scene7.figure_anchor_x = anchor.x - DAWN_WALL_COLUMN;
    scene7.figure_anchor_y = anchor.y;
    display_list_draw(0, display_list.count, 0xFFFF, scene7.figure_anchor_x, scene7.figure_anchor_y,
                      100);
    scene7.candle_y = scene7.figure_anchor_y + DAWN_CANDLE_DROP;
    set_draw_target(previous);
  }

  colour_cache_begin(scene7.palette);
  tint_table(scene7.shadow_tint, 0, 0, SHADOW_TINT_B, SHADOW_TINT_AMOUNT);
  shade_tables_prepare(scene7.palette);
  scene7.last_toll = -1;
}

void scene7_frame(uint32_t elapsed, ScenePhase phase, int progress) {
  if (!scene7.wall_view) {
    raster_clear(0);
    present();
    return;
  }
  toll(elapsed);
  // Each frame is drawn whole from the wall's view; a picture that will be dropped (a run
  // forward to a seek's target) is left undrawn, as the light leaves it unlit.
  if (!picture_dropped()) {
    std::memcpy(draw_target, scene7.wall_view, FRAME_BYTES);
    shadow_draw(elapsed);
  }

  const int f = dawn_value(elapsed);
  const int flicker = fixed_sin(int32_t(elapsed * 1024 / FLICKER_PERIOD) & ANGLE_MASK) >> 16;
  spotlight_draw(scene7.figure_anchor_x + flicker, scene7.candle_y, DAWN_LIGHT_RADIUS,
                 dawn_darkness(f));

  const DawnColour c = dawn_colour(f);
  if (phase == ScenePhase::Closing && progress < CLOSING_CUE_PROGRESS) {
    instrument_play(CLOSING_CUE.instrument, CLOSING_CUE.volume, CLOSING_CUE.semitones);
  }
  const int level = scene_fade_level(phase, progress, c.level);
  palette_fade(scene7.palette, level, c.tint_r, c.tint_g, c.tint_b, c.amount);
  present();
}

void scene7_cleanup() {
  mem_free(scene7.wall_view);
  scene7.wall_view = nullptr;
  colour_cache_free();
}

const SceneRow scene7_row = {
    .title = "the painted wall until dawn",
    .short_title = "the wall until dawn",
    .timing = TIMING,
    .unit = {.init = scene7_init, .frame = scene7_frame, .cleanup = scene7_cleanup},
    .reset = scene7_reset,
};

void scene7_reset() {
  mem_free(scene7.wall_view);
  scene7 = Scene7State{};
  scene7.last_toll = -1;
}
