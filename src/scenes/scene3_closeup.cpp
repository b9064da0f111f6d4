// Scene 3, the close-up: set-up of the view and the shouts, the frame (shout starts, strobe
// and crackles, dropouts, mouth, torch, red tint, fades) and the cleanup.
#include "scenes/scene3_closeup.h"

#include <cstring>

#include "core/alloc.h"
#include "effects/display_list.h"
#include "effects/figure.h"
#include "effects/panorama_zoom.h"
#include "effects/shade_tables.h"
#include "effects/spotlight.h"
#include "render/raster.h"
#include "sound/instruments/instrument_table.h"
#include "sound/voices.h"

Scene3State scene3 = {};

namespace {
// The scene's length and its fade phases, in Ticks.
constexpr SceneTiming TIMING = {.total = 2170, .opening = 42, .closing = 126};
constexpr uint32_t SEED_MIX = 49441;
constexpr int VIEW_X = 160;  // where the mural anchor lands on the screen
constexpr int VIEW_Y = -22;
constexpr int VIEW_SCALE = 300;
constexpr uint32_t LAYERS_BUT_MOUTH = 0xFFFFu & ~(1u << LAYER_MOUTH);  // the scene draws its own

constexpr uint32_t STROBE_MIN = 36;        // Ticks of strobe after a shout starts
constexpr uint32_t STROBE_SPREAD = 12;     // plus a draw below this
constexpr int32_t DROPOUT_ENVELOPE = 160;  // above this a frame may drop out
constexpr int LAST_SHOUT = SHOUT_COUNT - 1;
constexpr int32_t SHOUT_INSTRUMENTS[] = {INSTRUMENT_VOICE, INSTRUMENT_BOOM,
                                         INSTRUMENT_SHIMMER};  // stopped when a strobe ends

constexpr int TORCH_RADIUS = 150;
constexpr int TORCH_CAP = 32;  // black outside the light
constexpr int LEVEL = 236;
constexpr int TINT_R = 63, TINT_G = 6, TINT_B = 4;

struct Cue {
  int32_t instrument, volume, semitones;
};
constexpr Cue STROBE_CUE = {INSTRUMENT_NOISE_BURSTS, 130, 12};  // noise bursts when a strobe starts
constexpr Cue SWITCH_ON = {INSTRUMENT_STRUCK, 120,
                           17};  // the torch's switch-on sound when a strobe ends
constexpr int32_t CRACKLE_INSTRUMENT = INSTRUMENT_NOISE_BURSTS, CRACKLE_VOLUME = 70,
                  CRACKLE_SEMITONES = 14;

void play(const Cue& c) { instrument_play(c.instrument, c.volume, c.semitones); }

// Advances the strobe; 1 when this frame is blanked by it.
int strobe_step(uint32_t elapsed) {
  Rng& rng = scene3.rng;
  if (scene3.strobe_until != 0 && elapsed < scene3.strobe_until) {
    const int blank = rng_below(rng, 5) != 0;
    if (rng_below(rng, 4) == 0) {
      instrument_play(CRACKLE_INSTRUMENT, CRACKLE_VOLUME,
                      CRACKLE_SEMITONES + int32_t(rng_below(rng, 6)));
    }
    return blank;
  }
  if (scene3.strobe_until != 0) {  // the strobe has just ended
    scene3.strobe_until = 0;
    if (scene3.strobe_shout < LAST_SHOUT) {
      for (int32_t instrument : SHOUT_INSTRUMENTS) {
        const int32_t handle = instrument_handle(instrument);
        if (handle >= 0) sound_stop_slot(handle);
      }
    }
    play(SWITCH_ON);
  }
  return 0;
}
}  // namespace

FrameBuffer* closeup_build(int x, int y, int scale) {
  FrameBuffer* view = offscreen_alloc();
  if (!view) return nullptr;
  FrameBuffer* previous = set_draw_target(view);
  panorama_zoom_at(scale, x, y);
  display_list_draw(0, display_list.count, LAYERS_BUT_MOUTH, x, y, scale);
  set_draw_target(previous);
  return view;
}

void scene3_init() {
  raster_clear(0);
  palette_standard(scene3.palette);
  shade_tables_prepare(scene3.palette);
  palette_fade(scene3.palette, 0, 0, 0, 0, 0);
  present();
  rng_seed(scene3.rng, show_seed ^ SEED_MIX);
  shout_track_fill(scene3.shouts, scene3.rng);
  scene3.closeup_view = closeup_build(VIEW_X, VIEW_Y, VIEW_SCALE);
  scene3.strobe_until = 0;
  scene3.strobe_shout = 0;
}

void scene3_frame(uint32_t elapsed, ScenePhase phase, int progress) {
  if (!scene3.closeup_view) {
    raster_clear(0);
    present();
    return;
  }
  Rng& rng = scene3.rng;

  const int started = shout_trigger(scene3.shouts, elapsed);
  if (started >= 0) {
    scene3.strobe_shout = started;
    scene3.strobe_until = elapsed + STROBE_MIN + rng_below(rng, STROBE_SPREAD);
    play(STROBE_CUE);
  }

  int loudest = 0;
  const int32_t envelope = shout_envelope(scene3.shouts, elapsed, loudest);
  const int tint = ((envelope * (loudest + 2)) / 5) / 8;

  const int blank = strobe_step(elapsed);
  if (blank || (envelope > DROPOUT_ENVELOPE && rng_below(rng, 14) == 0)) {
    raster_clear(0);
  } else {
    // Drawn whole from the close-up's view: a picture that will be dropped is not.
    if (!picture_dropped()) {
      std::memcpy(draw_target, scene3.closeup_view, FRAME_BYTES);
      mouth_draw(envelope, VIEW_X, VIEW_Y, VIEW_SCALE);
    }
    const WanderPoint w = wander(elapsed, 160, 96, 9, 6);
    spotlight_draw(w.x, w.y, TORCH_RADIUS, TORCH_CAP);
  }

  const int level = scene_fade_level(phase, progress, LEVEL);
  palette_fade(scene3.palette, level, TINT_R, TINT_G, TINT_B, tint);
  present();
}

void scene3_cleanup() {
  mem_free(scene3.closeup_view);
  scene3.closeup_view = nullptr;
  colour_cache_free();
}

const SceneRow scene3_row = {
    .title = "close-up and shouts",
    .short_title = "close-up and shouts",
    .timing = TIMING,
    .unit = {.init = scene3_init, .frame = scene3_frame, .cleanup = scene3_cleanup},
    .reset = scene3_reset,
};

void scene3_reset() {
  mem_free(scene3.closeup_view);
  scene3 = Scene3State{};
}
