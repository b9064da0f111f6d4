// Scene 8, the storm: set-up of the close-up and the bleach remap, the frame (runs, tears,
// bleaching, lightning with thunder, torch, rain, fades) and the cleanup.
#include "scenes/scene8_storm.h"

#include <cstring>

#include "core/alloc.h"
#include "effects/display_list.h"
#include "effects/panorama_zoom.h"
#include "effects/shade_tables.h"
#include "effects/spotlight.h"
#include "render/raster.h"
#include "sound/instruments/instrument_table.h"

Scene8State scene8 = {};

namespace {
// The scene's length and its fade phases, in Ticks.
constexpr SceneTiming TIMING = {.total = 2520, .opening = 175, .closing = 245};
constexpr uint32_t SEED_MIX = 39454;
constexpr int VIEW_X = 160;  // where the mural anchor lands on the screen
constexpr int VIEW_Y = -22;
constexpr int VIEW_PERCENT = 300;
constexpr int FIGURE_SCALE = 300;
constexpr uint32_t ALL_LAYERS = 0xFFFF;

constexpr int TEAR_X[2] = {134, 185};
constexpr int TEAR_Y = 71;
constexpr int BLEACH_R = 60, BLEACH_G = 58, BLEACH_B = 54, BLEACH_STRENGTH = 22;

constexpr uint32_t FIRST_FLASH = 350, FIRST_FLASH_SPREAD = 140;
constexpr uint32_t FLASH_GAP = 455, FLASH_GAP_SPREAD = 210;
constexpr uint32_t FLASH_TICKS = 4, FLASH_SPREAD = 6;
constexpr int32_t THUNDER_INSTRUMENT = INSTRUMENT_BOOM, THUNDER_VOLUME = 230;

constexpr int TORCH_RADIUS = 174;
constexpr int TORCH_CAP = 32, TORCH_CAP_FLASH = 4;
constexpr int RAIN_COUNT = 160, RAIN_LENGTH = 9, RAIN_SLANT = 3;
constexpr int LEVEL = 205, LEVEL_FLASH = 256;
constexpr int TINT_R = 20, TINT_G = 26, TINT_B = 34, TINT = 50, TINT_FLASH = 120;
constexpr int CLOSING_RUMBLE_UNTIL = 40;  // per mille of the Closing
constexpr int32_t RUMBLE_INSTRUMENT = INSTRUMENT_FM_TONE, RUMBLE_VOLUME = 120,
                  RUMBLE_SEMITONES = -12;

uint32_t below(uint32_t n) { return rng_below(scene8.rng, n); }

// The paint runs, the tears and the bleached rows of one frame.
void melt(uint32_t elapsed) {
  const uint32_t runs = elapsed * 90 / TIMING.total + 12;
  for (uint32_t i = 0; i < runs; ++i) {
    const int n = 1 + int(below(2));
    const int y = int(below(SCREEN_HEIGHT));
    const int x = int(below(SCREEN_WIDTH));
    paint_run(x, y, n);
  }
  for (int e = 0; e < 2; ++e) {
    for (int k = 0; k < 3; ++k) {
      const int y = scene8.tear_y + int(below(12));
      const int x = scene8.tear_x[e] + rng_range(scene8.rng, -14, 14);
      paint_run(x, y, 2);
    }
  }
  const uint32_t rows = elapsed * 6 / TIMING.total + 1;
  for (uint32_t i = 0; i < rows; ++i) {
    uint8_t* row = scene8.melting_view + below(SCREEN_HEIGHT) * SCREEN_WIDTH;
    for (int x = 0; x < SCREEN_WIDTH; ++x) row[x] = scene8.bleach_tint[row[x]];
  }
}
}  // namespace

void paint_run(int x, int y, int n) {
  if (!scene8.melting_view || x < 0 || x >= SCREEN_WIDTH || y < 0 || n < 1) return;
  if (y > SCREEN_HEIGHT - 1 - n) return;
  uint8_t* column = scene8.melting_view + x;
  for (int k = SCREEN_HEIGHT - 1; k >= y + n; --k) {
    column[k * SCREEN_WIDTH] = column[(k - n) * SCREEN_WIDTH];
  }
}

void scene8_init() {
  raster_clear(0);
  palette_standard(scene8.palette);
  palette_fade(scene8.palette, 0, 0, 0, 0, 0);
  present();
  rng_seed(scene8.rng, show_seed ^ SEED_MIX);
  scene8.melting_view = offscreen_alloc();
  if (!scene8.melting_view) return;

  FrameBuffer* previous = set_draw_target(scene8.melting_view);
  panorama_zoom_at(VIEW_PERCENT, VIEW_X, VIEW_Y);
  display_list_draw(0, display_list.count, ALL_LAYERS, VIEW_X, VIEW_Y, FIGURE_SCALE);
  set_draw_target(previous);

  scene8.tear_x[0] = TEAR_X[0];
  scene8.tear_x[1] = TEAR_X[1];
  scene8.tear_y = TEAR_Y;
  shade_tables_prepare(scene8.palette);
  tint_table(scene8.bleach_tint, BLEACH_R, BLEACH_G, BLEACH_B, BLEACH_STRENGTH);
  scene8.next_flash = FIRST_FLASH + below(FIRST_FLASH_SPREAD);
  scene8.flash_until = 0;
}

void scene8_frame(uint32_t elapsed, ScenePhase phase, int progress) {
  if (!scene8.melting_view) {
    raster_clear(0);
    present();
    return;
  }
  melt(elapsed);
  // Drawn whole from the melting view each frame: a picture that will be dropped is not.
  if (!picture_dropped()) std::memcpy(draw_target, scene8.melting_view, FRAME_BYTES);

  if (elapsed >= scene8.next_flash && phase != ScenePhase::Closing) {
    scene8.flash_until = elapsed + FLASH_TICKS + below(FLASH_SPREAD);
    instrument_play(THUNDER_INSTRUMENT, THUNDER_VOLUME, -7 - int32_t(below(5)));
    scene8.next_flash = elapsed + FLASH_GAP + below(FLASH_GAP_SPREAD);
  }
  const bool flash = elapsed < scene8.flash_until;

  const WanderPoint w = wander(elapsed, 160, 98, 12, 7);
  spotlight_draw(w.x, w.y, TORCH_RADIUS, flash ? TORCH_CAP_FLASH : TORCH_CAP);
  rain_draw(scene8.rng, RAIN_COUNT, RAIN_LENGTH, RAIN_SLANT);

  if (phase == ScenePhase::Closing && progress < CLOSING_RUMBLE_UNTIL) {
    instrument_play(RUMBLE_INSTRUMENT, RUMBLE_VOLUME, RUMBLE_SEMITONES);
  }
  const int level = scene_fade_level(phase, progress, flash ? LEVEL_FLASH : LEVEL);
  palette_fade(scene8.palette, level, TINT_R, TINT_G, TINT_B, flash ? TINT_FLASH : TINT);
  present();
}

void scene8_cleanup() {
  mem_free(scene8.melting_view);
  scene8.melting_view = nullptr;
  colour_cache_free();
}

const SceneRow scene8_row = {
    .title = "the figure melting in the storm",
    .short_title = "melting in the storm",
    .timing = TIMING,
    .unit = {.init = scene8_init, .frame = scene8_frame, .cleanup = scene8_cleanup},
    .reset = scene8_reset,
};

void scene8_reset() {
  mem_free(scene8.melting_view);
  scene8 = Scene8State{};
}
