// Scene 1, the night pan: the set-up (palette, wall, shade tables, the pan's running weights),
// the frame (pan column, switch-on and flicker, the lit wall with rain, murmurs, the fade-in
// with the cold night tint) and the cleanup.
#include "scenes/scene1_night_pan.h"

#include <algorithm>

#include "core/alloc.h"
#include "effects/easing.h"
#include "effects/panorama_view.h"
#include "effects/shade_tables.h"
#include "effects/spotlight.h"
#include "render/fixed.h"
#include "render/raster.h"
#include "sound/instruments/instrument_table.h"
#include "video/frame_buffer.h"

Scene1State scene1 = {};

const int murmur_pitch[6] = {-12, -16, -14, -19, -17, -9};

namespace {
// The scene's length and its fade phases, in Ticks.
constexpr SceneTiming TIMING = {.total = 7070, .opening = 105, .closing = 0};
constexpr uint32_t RNG_SALT = 16407262;

constexpr uint32_t PAN_TICKS = 6650;  // the pan reaches its last column here and stays
constexpr int LINGER_START = 220;     // the first columns weigh more: the pan starts slowly
constexpr int LINGER_END = 280;       // and so do the last 280
constexpr int BASE_WEIGHT = 16;

constexpr uint32_t SWITCH_ON_TICK = 98;
constexpr uint32_t STEADY_TICK = 116;  // the flicker ends
constexpr int SWITCH_ON_INSTRUMENT = INSTRUMENT_STRUCK, SWITCH_ON_VOLUME = 120,
              SWITCH_ON_SEMITONES = 17;

constexpr int NO_WALL_COLOUR = 70;
constexpr int WANDER_X = 160, WANDER_Y = 104, WANDER_AX = 92, WANDER_AY = 46;
constexpr int RADIUS = 96, RADIUS_SWING = 8;
constexpr uint32_t RADIUS_PERIOD = 400;
constexpr int SETTLED_RADIUS = 132;
constexpr uint32_t SETTLE_START = 6230, SETTLE_TICKS = 420;
constexpr int SMOOTHING = 7;  // the light moves a seventh of the way to the path each frame
constexpr int TORCH_CAP = SPOTLIGHT_BLACK;

constexpr int RAIN_COUNT = 220, RAIN_LENGTH = 7, RAIN_SLANT = 2;
constexpr uint32_t RAIN_THIN_START = 6370, RAIN_THIN_TICKS = 560;

constexpr uint32_t FIRST_MURMUR = 210, MURMUR_GAP = 455, MURMUR_SPREAD = 210;
constexpr int MURMUR_INSTRUMENT = INSTRUMENT_FM_TONE, MURMUR_VOLUME = 35;

constexpr int FULL_LEVEL = 240;
constexpr int TINT_R = 6, TINT_G = 10, TINT_B = 26, TINT_AMOUNT = 16;

// The light's starting point, in sixteenths: (160, 104).
constexpr int32_t LIGHT_START_X16 = 160 * 16, LIGHT_START_Y16 = 104 * 16;

// Time fraction of the pan, Fixed16, at most 1.
Fixed16 pan_fraction(uint32_t elapsed) {
  return Fixed16(std::min(elapsed * 65536u / PAN_TICKS, 65536u));
}

void draw_view(uint32_t elapsed, int x) {
  // The view is drawn whole each frame; a picture that will be dropped (a run forward to a
  // seek's target) is left undrawn, as the light leaves it unlit.
  if (!picture_dropped()) {
    if (scene1.panorama) {
      panorama_blit(scene1.panorama, x);
    } else {
      raster_clear(NO_WALL_COLOUR);
    }
  }
  const WanderPoint w = wander(elapsed, WANDER_X, WANDER_Y, WANDER_AX, WANDER_AY);
  const int r =
      ((fixed_sin(int32_t((elapsed * 1024u / RADIUS_PERIOD) & 1023u)) * RADIUS_SWING) >> 16) +
      RADIUS;
  Fixed16 g = 0;
  if (elapsed > SETTLE_START) {
    g = ease(EASE_SINE_IN_OUT,
             Fixed16(std::min((elapsed - SETTLE_START) * 65536u / SETTLE_TICKS, 65536u)));
  }
  scene1.light_x16 += (w.x * 16 - scene1.light_x16) / SMOOTHING;
  scene1.light_y16 += (w.y * 16 - scene1.light_y16) / SMOOTHING;
  const int px = scene1.light_x16 >> 4, py = scene1.light_y16 >> 4;
  spotlight_draw(px + (((scene1.light_target_x - px) * g) >> 16),
                 py + (((scene1.light_target_y - py) * g) >> 16),
                 r + (((SETTLED_RADIUS - r) * g) >> 16), TORCH_CAP);
  sky_restore(x);

  int m = RAIN_COUNT;
  if (elapsed > RAIN_THIN_START) {
    const int f = int(std::min((elapsed * 256u - RAIN_THIN_START * 256u) / RAIN_THIN_TICKS, 256u));
    m = ((256 - f) * (256 - f) * RAIN_COUNT) >> 16;
  }
  if (m > 0) rain_draw(scene1.rng, m, RAIN_LENGTH, RAIN_SLANT);
}
}  // namespace

int pan_weight(int i) {
  int w = BASE_WEIGHT;
  if (i < LINGER_START) w = ((LINGER_START - i) * 16) / 80 + BASE_WEIGHT;
  if (PAN_LAST_COLUMN - i < LINGER_END) w += ((LINGER_END - (PAN_LAST_COLUMN - i)) * 16) / 90;
  return w;
}

int scene1_pan_column(uint32_t elapsed) {
  const Fixed16 e = pan_fraction(elapsed);
  if (!scene1.pan_table) return (ease(EASE_SINE_IN_OUT, e) * PAN_LAST_COLUMN) >> 16;
  const uint32_t target = (uint32_t(e) * (scene1.pan_table[PAN_LAST_COLUMN] >> 4)) >> 12;
  const uint32_t* table = scene1.pan_table;
  return int(std::lower_bound(table, table + PAN_TABLE_SIZE, target) - table);
}

void scene1_init() {
  raster_clear(0);
  palette_standard(scene1.palette);
  palette_fade(scene1.palette, 0, 0, 0, 0, 0);
  present();
  rng_seed(scene1.rng, show_seed ^ RNG_SALT);
  scene1.panorama = panorama_get();
  shade_tables_prepare(scene1.palette);
  const WallRect mural = mural_rect();
  scene1.light_target_x = (mural.left + mural.right) / 2 - PAN_LAST_COLUMN;
  scene1.light_target_y = (mural.top + mural.bottom) / 2 + 4;
  scene1.next_murmur = FIRST_MURMUR;
  scene1.torch_on = 0;
  mem_free(scene1.pan_table);
  scene1.pan_table = static_cast<uint32_t*>(mem_alloc(PAN_TABLE_SIZE * sizeof(uint32_t)));
  if (scene1.pan_table) {
    scene1.pan_table[0] = 0;
    for (int i = 1; i < PAN_TABLE_SIZE; ++i) {
      scene1.pan_table[i] = scene1.pan_table[i - 1] + uint32_t(pan_weight(i));
    }
  }
  scene1.light_x16 = LIGHT_START_X16;
  scene1.light_y16 = LIGHT_START_Y16;
}

void scene1_frame(uint32_t elapsed, ScenePhase phase, int progress) {
  const int x = scene1_pan_column(elapsed);
  if (!scene1.torch_on && elapsed >= SWITCH_ON_TICK) {
    scene1.torch_on = 1;
    instrument_play(SWITCH_ON_INSTRUMENT, SWITCH_ON_VOLUME, SWITCH_ON_SEMITONES);
  }
  // Until it steadies the torch is lit on about two frames in three.
  bool lit = false;
  if (scene1.torch_on) lit = elapsed >= STEADY_TICK || rng_below(scene1.rng, 3) != 0;
  if (lit) {
    draw_view(elapsed, x);
  } else if (!picture_dropped()) {
    raster_clear(0);
  }

  if (elapsed >= scene1.next_murmur) {
    const uint32_t i = rng_below(scene1.rng, 6);
    if (rng_below(scene1.rng, 3) == 0) {
      instrument_play(MURMUR_INSTRUMENT, MURMUR_VOLUME, murmur_pitch[i] - 12);
    }
    scene1.next_murmur = elapsed + MURMUR_GAP + rng_below(scene1.rng, MURMUR_SPREAD);
  }

  const int level = scene_fade_level(phase, progress, FULL_LEVEL);
  palette_fade(scene1.palette, level, TINT_R, TINT_G, TINT_B, TINT_AMOUNT);
  present();
}

void scene1_cleanup() {
  scene1.panorama = nullptr;  // the wall itself stays for the later scenes
  mem_free(scene1.pan_table);
  scene1.pan_table = nullptr;
  colour_cache_free();
}

const SceneRow scene1_row = {
    .title = "night pan along the wall",
    .short_title = "night pan",
    .timing = TIMING,
    .unit = {.init = scene1_init, .frame = scene1_frame, .cleanup = scene1_cleanup},
    .reset = scene1_reset,
};

void scene1_reset() {
  mem_free(scene1.pan_table);
  scene1 = Scene1State{};
}
