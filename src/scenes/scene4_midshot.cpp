// Scene 4, the mid shot: the view built at set-up, the heartbeat with its sounds, ring and
// waves, the torch, the sparks and the warm fades.
#include "scenes/scene4_midshot.h"

#include <cstring>

#include "core/alloc.h"
#include "effects/display_list.h"
#include "effects/panorama_zoom.h"
#include "effects/shade_tables.h"
#include "effects/shapes.h"
#include "effects/spotlight.h"
#include "render/fixed.h"
#include "render/raster.h"
#include "sound/instruments/instrument_table.h"

Scene4State scene4 = {};

namespace {
// The scene's length and its fade phases, in Ticks.
constexpr SceneTiming TIMING = {.total = 2940, .opening = 210, .closing = 315};
constexpr uint32_t RNG_SALT = 631269;    // XORed into show_seed for the scene's draws
constexpr uint32_t SPARK_RNG_SALT = 55;  // added to show_seed for the sparks' jitter
constexpr uint32_t FIRST_BEAT = 105;
constexpr uint32_t BEAT_INTERVAL = 74;  // the first interval; it grows by 32 over the scene
constexpr uint32_t BEAT_SLOWING = 32;
constexpr int32_t GLOW_FULL = 256;

// The view: the wall at 170 % with the mural anchor at (160, -32), the figure drawn over it at
// scale 170 of 256 without its mouth, chest emblem, arms and held object.
constexpr int VIEW_PERCENT = 170;
constexpr int FIGURE_X = 160;
constexpr int FIGURE_Y = -32;
constexpr int FIGURE_SCALE = 170;
constexpr uint32_t VIEW_LAYERS = 0xFC6F;   // layers 0-3, 5, 6 and 10-15
constexpr uint32_t FRONT_LAYERS = 0x0300;  // layers 8 and 9, over the chest ring each frame

constexpr int CHEST_X = 160;
constexpr int CHEST_Y = 118;

constexpr int RING_SHADOW_COLOUR = 2;
constexpr int RING_FIRST_COLOUR = 149;  // + beat_glow / 64
constexpr int RING_LINE_COLOUR = 157;

// The torch wanders around (160, 104) by 8 x 5 and widens with the glow.
constexpr int TORCH_X = 160;
constexpr int TORCH_Y = 104;
constexpr int TORCH_WANDER_X = 8;
constexpr int TORCH_WANDER_Y = 5;
constexpr int TORCH_RADIUS = 142;  // + beat_glow / 32
constexpr int TORCH_CAP = 32;

constexpr int32_t WAVE_START_RADIUS = 30;
constexpr int WAVE_FIRST_COLOUR = 154;  // - r / 9, while above WAVE_LAST_COLOUR
constexpr int WAVE_LAST_COLOUR = 130;

// Sparks: accelerations and draws in Fixed16 units per step.
constexpr Fixed16 SPARK_RISE = -72;
constexpr int32_t SPARK_JITTER = 2520;
constexpr int32_t SPARK_DRAG = 252;
constexpr int SPARK_STEPS = 2;     // steps per frame
constexpr int SPARKS_CLOSING = 8;  // emitted per frame in the Closing
constexpr int SPARK_X = 160;
constexpr int SPARK_Y = 98;
constexpr int32_t SPARK_LIFT = -13107;  // -0.2 pixel per step, less up to 0.25 more
constexpr int32_t SPARK_LIFE = 90;
constexpr int32_t SPARK_COLOUR = 220;  // warm yellow, shifting 26 entries down the ramp
constexpr int32_t SPARK_SHIFT = -26;

constexpr int LEVEL_BASE = 222;
constexpr int TINT_R = 63, TINT_G = 56, TINT_B = 40, TINT_AMOUNT = 40;

struct Cue {
  int32_t instrument, volume, semitones;
};
constexpr Cue HEARTBEAT = {INSTRUMENT_DOUBLE_KICK, 225, 0};  // the double kick
constexpr int32_t ECHO_INSTRUMENT =
    INSTRUMENT_FM_TONE;              // the phase-modulated tone, on every fourth beat
constexpr int32_t ECHO_VOLUME = 55;  // + a draw below 30

uint32_t draw_below(uint32_t n) { return rng_below(scene4.rng, n); }
int32_t draw_in(int32_t lo, int32_t hi) { return rng_range(scene4.rng, lo, hi); }

FrameBuffer* midshot_build() {
  FrameBuffer* view = offscreen_alloc();
  if (!view) return nullptr;
  FrameBuffer* previous = set_draw_target(view);
  panorama_zoom_at(VIEW_PERCENT, FIGURE_X, FIGURE_Y);
  display_list_draw(0, display_list.count, VIEW_LAYERS, FIGURE_X, FIGURE_Y, FIGURE_SCALE);
  // The mouth (left out of the view's layers, as is the chest emblem) is a small dark disc.
  raster_disc(160, 50, 5, 2);
  raster_disc(160, 51, 1, 134);
  set_draw_target(previous);
  return view;
}

void beat(uint32_t elapsed) {
  instrument_play(HEARTBEAT.instrument, HEARTBEAT.volume, HEARTBEAT.semitones);
  scene4.beat_glow = GLOW_FULL;
  for (ShockWave& w : scene4.waves) {
    if (w.active) continue;
    w.active = 1;
    w.radius = WAVE_START_RADIUS;
    break;
  }
  if ((scene4.beat_count & 3) == 3) {
    const int32_t k = int32_t(draw_below(3));
    const int32_t volume = ECHO_VOLUME + int32_t(draw_below(30));
    instrument_play(ECHO_INSTRUMENT, volume, k * 5 - 12);
  }
  scene4.beat_count += 1;
  scene4.beat_next = midshot_beat_after(elapsed);
}

void chest_ring() {
  const int32_t glow = scene4.beat_glow;
  const int32_t e = 24 - glow / 90;
  const int32_t f = glow / 70;
  ring_fill(CHEST_X, CHEST_Y, e - 2, f + 32, RING_SHADOW_COLOUR);
  ring_fill(CHEST_X, CHEST_Y, e, f + 30, glow / 64 + RING_FIRST_COLOUR);
  const int32_t m = (e + f + 30) / 2;
  ring_fill(CHEST_X, CHEST_Y, m, m, RING_LINE_COLOUR);
}

void waves_draw() {
  for (ShockWave& w : scene4.waves) {
    if (!w.active) continue;
    const int32_t k = WAVE_FIRST_COLOUR - w.radius / 9;
    if (k > WAVE_LAST_COLOUR) {
      raster_circle(CHEST_X, CHEST_Y, w.radius, k);
      raster_circle(CHEST_X, CHEST_Y, w.radius + 1, k - 3);
      w.radius += w.radius / 40 + 2;
    } else {
      w.active = 0;
    }
  }
}

void sparks_emit(int n) {
  for (int i = 0; i < n; ++i) {
    const int32_t s = int32_t(draw_below(4));
    const int32_t l = int32_t(draw_below(120));
    const int32_t m = draw_in(0, 16384);
    const int32_t v = draw_in(-10922, 10922);
    const int32_t y = draw_in(0, 30);
    const int32_t x = draw_in(-5, 5);
    Particle* p = particle_emit(scene4.sparks, (SPARK_X + x) * FIXED_ONE, (SPARK_Y + y) * FIXED_ONE,
                                v, SPARK_LIFT - m, SPARK_LIFE + l, SPARK_COLOUR + s, SPARK_SHIFT);
    if (p && draw_below(3) == 0) p->size = 2;
  }
}
}  // namespace

uint32_t midshot_beat_after(uint32_t elapsed) {
  return elapsed + (elapsed * BEAT_SLOWING) / TIMING.total + BEAT_INTERVAL;
}

void scene4_init() {
  raster_clear(0);
  palette_standard(scene4.palette);
  shade_tables_prepare(scene4.palette);
  palette_fade(scene4.palette, 0, 0, 0, 0, 0);
  present();

  rng_seed(scene4.rng, show_seed ^ RNG_SALT);
  scene4.midshot_view = midshot_build();

  scene4.sparks_ok = particles_init(scene4.sparks, MIDSHOT_SPARKS) == 0;
  if (scene4.sparks_ok) {
    scene4.sparks.ay = SPARK_RISE;
    scene4.sparks.jitter = SPARK_JITTER;
    scene4.sparks.drag = SPARK_DRAG;
    rng_seed(scene4.sparks.rng, show_seed + SPARK_RNG_SALT);
  }

  scene4.beat_next = FIRST_BEAT;
  scene4.beat_count = 0;
  scene4.beat_glow = 0;
  for (ShockWave& w : scene4.waves) w = ShockWave{};
}

void scene4_frame(uint32_t elapsed, ScenePhase phase, int progress) {
  if (!scene4.midshot_view) {
    raster_clear(0);
    present();
    return;
  }
  if (elapsed >= scene4.beat_next && phase != ScenePhase::Closing) beat(elapsed);

  // Drawn whole from the mid-shot's view: a picture that will be dropped gets neither the view
  // nor the ring (the waves and sparks still move).
  if (!picture_dropped()) {
    std::memcpy(draw_target, scene4.midshot_view, FRAME_BYTES);
    chest_ring();
  }
  scene4.beat_glow = scene4.beat_glow * 7 / 8;
  display_list_draw(0, display_list.count, FRONT_LAYERS, FIGURE_X, FIGURE_Y, FIGURE_SCALE);

  const WanderPoint torch = wander(elapsed, TORCH_X, TORCH_Y, TORCH_WANDER_X, TORCH_WANDER_Y);
  spotlight_draw(torch.x, torch.y, scene4.beat_glow / 32 + TORCH_RADIUS, TORCH_CAP);

  waves_draw();

  if (scene4.sparks_ok) {
    sparks_emit(phase == ScenePhase::Closing ? SPARKS_CLOSING : scene4.beat_glow / 80 + 3);
    particles_step(scene4.sparks, SPARK_STEPS);
    particles_draw(scene4.sparks);
  }

  const int pulse =
      ((fixed_sin(int32_t(elapsed * 4)) * 16) >> 16) + scene4.beat_glow / 24 + LEVEL_BASE;
  const int level = scene_fade_level(phase, progress, pulse);
  palette_fade(scene4.palette, level, TINT_R, TINT_G, TINT_B, TINT_AMOUNT);
  present();
}

void scene4_cleanup() {
  mem_free(scene4.midshot_view);
  scene4.midshot_view = nullptr;
  colour_cache_free();
  if (scene4.sparks_ok) particles_free(scene4.sparks);
  scene4.sparks_ok = 0;
}

const SceneRow scene4_row = {
    .title = "mid shot with heartbeat and sparks",
    .short_title = "heartbeat and sparks",
    .timing = TIMING,
    .unit = {.init = scene4_init, .frame = scene4_frame, .cleanup = scene4_cleanup},
    .reset = scene4_reset,
};

void scene4_reset() {
  mem_free(scene4.midshot_view);
  if (scene4.sparks_ok) particles_free(scene4.sparks);
  scene4 = Scene4State{};
}
