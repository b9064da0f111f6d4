// Scene 0, the opening: preparation in slices behind the progress ring.
#include "scenes/scene0_opening.h"

#include "effects/dot_ring.h"
#include "effects/figure.h"
#include "effects/panorama.h"
#include "effects/shade_tables.h"
#include "effects/shapes.h"
#include "render/fixed.h"
#include "render/raster.h"
#include "render/rng.h"
#include "sound/instruments/instrument_table.h"
#include "text/text_draw.h"
#include "video/frame_buffer.h"
#include "video/palette.h"

Scene0State scene0 = {};

namespace {
// The scene's length and its fade phases, in Ticks.
constexpr SceneTiming TIMING = {.total = 6300, .opening = 0, .closing = 0};
constexpr int32_t INSTRUMENT_BUDGET = 36000;  // work units per frame
constexpr uint32_t RING_MIN_TICKS = 490;      // the ring never closes faster (7 s)
constexpr uint32_t SWELL_TICKS = 224;         // from ready to the end of the scene
constexpr uint32_t FADE_START = SWELL_TICKS / 2;

// The ready cues: instrument, volume, semitones.
struct Cue {
  int32_t instrument, volume, semitones;
};
constexpr Cue READY_CUES[] = {
    {INSTRUMENT_FM_TONE, 150, -12},     // the phase-modulated tone, an octave down
    {INSTRUMENT_DOUBLE_KICK, 200, -2},  // the double kick
};

constexpr int RING_OUTER_COLOUR = 137;  // on the red ramp
constexpr int RING_INNER_COLOUR = 150;
constexpr int HEAD_COLOUR = 158;  // the bright end of the reds
constexpr int SWELL_COLOUR = 152;

// One slice of preparation; returns where the ring may go (0..1000).
uint32_t prepare_step() {
  if (!instruments_ready()) return uint32_t(instrument_create_step(INSTRUMENT_BUDGET)) * 3 / 4;
  int p = panorama_build_step();
  if (p < 1000) return uint32_t(p / 5 + 750);
  if (!scene0.shade_started) {
    palette_standard(scene0.shade_palette);
    scene0.shade_started = true;
  }
  if (scene0.shade_progress < 1000) {
    scene0.shade_progress = shade_tables_build_step(scene0.shade_palette);
    if (scene0.shade_progress >= 1000) colour_cache_free();
  }
  return uint32_t(scene0.shade_progress / 20 + 950);
}

void scene0_init() {
  scene0.done = false;
  scene0.ready_tick = 0;
  show_seed_reset();
  palette_standard(scene0.palette);
  text_styles_setup();
  figure_build(show_seed);
  raster_clear(0);
  palette_fade(scene0.palette, 256, 0, 0, 0, 0);
  present();
}

void scene0_frame(uint32_t elapsed, ScenePhase, int) {
  uint32_t b = prepare_step();
  uint32_t v = opening_ring_value(elapsed, b);
  if (scene0.ready_tick == 0 && b >= 1000 && elapsed >= RING_MIN_TICKS) {
    scene0.ready_tick = elapsed;
    for (const Cue& cue : READY_CUES) instrument_play(cue.instrument, cue.volume, cue.semitones);
  }

  raster_clear(0);
  const int32_t w = fixed_sin(int32_t(elapsed * 6)) >> 16;  // wobble: -1, 0 or 1
  const int32_t n = int32_t(v) * 1024 / 1000;               // angle steps covered
  dot_ring(w + 21, n, RING_OUTER_COLOUR);
  dot_ring(w + 18, n, RING_INNER_COLOUR);
  if (v < 1000) {
    raster_disc(((fixed_cos(n - 256) * (w + 18)) >> 16) + 160,
                ((fixed_sin(n - 256) * (w + 18)) >> 16) + 100, 1, HEAD_COLOUR);
  }

  int level = 256;
  if (scene0.ready_tick != 0) {
    const uint32_t t = elapsed - scene0.ready_tick;
    ring_fill(160, 100, w + 17, int32_t(t * 4 / SWELL_TICKS) + w + 19, SWELL_COLOUR);
    if (t > FADE_START) level = 256 - int((t - FADE_START) * 512 / SWELL_TICKS);
    if (t >= SWELL_TICKS) {
      scene0.done = true;
      level = 0;
    }
  }
  palette_fade(scene0.palette, level, 0, 0, 0, 0);
  present();
}

// The driver ends the scene: only the per-showing variables start again.
void scene0_cleanup() {
  scene0.done = false;
  scene0.ready_tick = 0;
}

bool scene0_finished() { return scene0.done; }
}  // namespace

const SceneRow scene0_row = {
    .title = "preparation ring",
    .short_title = "preparation ring",
    .timing = TIMING,
    .unit = {.init = scene0_init,
             .frame = scene0_frame,
             .cleanup = scene0_cleanup,
             .finished = scene0_finished},
    .reset = scene0_reset,
};

uint32_t opening_ring_value(uint32_t elapsed, uint32_t b) {
  uint32_t v = elapsed * 1000 / RING_MIN_TICKS;
  if (b < v) v = b;
  return v > 1000 ? 1000 : v;
}

void scene0_reset() { scene0 = Scene0State{}; }
