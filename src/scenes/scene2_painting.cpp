// Scene 2, the painting: set-up of the canvas and the painting clock, the frame (new records
// into the canvas, the mark, the torch, the spray sounds, the glow) and the cleanup.
#include "scenes/scene2_painting.h"

#include <cstring>

#include "core/alloc.h"
#include "effects/display_list.h"
#include "effects/easing.h"
#include "effects/panorama.h"
#include "effects/panorama_view.h"
#include "effects/shade_tables.h"
#include "effects/spotlight.h"
#include "render/fixed.h"
#include "render/raster.h"
#include "sound/instruments/instrument_table.h"

Scene2State scene2 = {};

namespace {
// The scene's length and its fade phases, in Ticks.
constexpr SceneTiming TIMING = {.total = 2800, .opening = 0, .closing = 0};
constexpr uint32_t RNG_SALT = 14875;
constexpr uint32_t WANDER_BLEND_TICKS = 140;  // the torch's wander comes in over this many Ticks
constexpr int AIM_SMOOTHING = 24;
constexpr int WANDER_X = 5;
constexpr int WANDER_Y = 4;

// The night look of the scene: level and cold tint.
constexpr int NIGHT_LEVEL = 240;
constexpr int NIGHT_TINT_R = 6, NIGHT_TINT_G = 10, NIGHT_TINT_B = 26, NIGHT_TINT_AMOUNT = 16;

// The mark: a can nozzle line and a two-pixel spray dot.
constexpr int MARK_LINE_COLOUR = 3;
constexpr int MARK_DOT_COLOUR = 1;
constexpr int MARK_DOT_SIDE_COLOUR = 124;

// The glow: reds 140..159 warm up, blues 172..191 brighten.
constexpr int GLOW_RED_FIRST = 140, GLOW_RED_LAST = 159;
constexpr int GLOW_BLUE_FIRST = 172, GLOW_BLUE_LAST = 191;
constexpr int32_t GLOW_ANGLE_STEP = 14;  // sine steps per Tick: a pulse of about 73 Ticks

struct Cue {
  int32_t instrument, volume, semitones;
};
// The pair that marks the finished figure.
constexpr Cue DONE_CUES[] = {
    {INSTRUMENT_FM_TONE, 130, -12},    // the phase-modulated tone, an octave down
    {INSTRUMENT_DOUBLE_KICK, 160, 0},  // the double kick
};
constexpr uint32_t DONE_CUE_LAST_TICK = PAINT_END_TICK + 3;

// What the records painted in one frame were.
struct Batch {
  bool any_line;
  bool any_other;
  bool any_phase4;
};

void fill_paint_times() {
  scene2.paint_times[0] = 0;
  for (int j = 0; j < scene2.paint_count; ++j) {
    const Primitive& p = display_list.records[j];
    scene2.paint_times[j + 1] = scene2.paint_times[j] + paint_weight(p.kind, p.phase);
  }
}

// The mark's point of a record: a line's second end, a polygon's vertex by a draw, otherwise
// the first coordinate pair (a centre).
void mark_record(const Primitive& p) {
  int px = p.coords[0];
  int py = p.coords[1];
  if (p.kind == PRIM_LINE) {
    px = p.coords[2];
    py = p.coords[3];
  } else if (p.kind == PRIM_POLYGON) {
    const uint32_t k = rng_below(scene2.rng, p.count);
    px = p.coords[2 * k];
    py = p.coords[2 * k + 1];
  }
  scene2.marker_x = scene2.figure_anchor_x + ((px * PAINT_SCALE) >> 8);
  scene2.marker_y = scene2.figure_anchor_y + ((py * PAINT_SCALE) >> 8);
}

// Paints records painted_count .. last - 1 into the canvas and moves the mark to the last.
Batch paint_records(int last) {
  FrameBuffer* previous = set_draw_target(scene2.canvas);
  display_list_draw(scene2.painted_count, last, 0xFFFF, scene2.figure_anchor_x,
                    scene2.figure_anchor_y, PAINT_SCALE);
  set_draw_target(previous);
  Batch b{false, false, false};
  for (int j = scene2.painted_count; j < last; ++j) {
    const Primitive& p = display_list.records[j];
    if (p.kind == PRIM_LINE) {
      b.any_line = true;
    } else {
      b.any_other = true;
    }
    if (p.phase == 4) b.any_phase4 = true;
  }
  mark_record(display_list.records[last - 1]);
  scene2.painted_count = last;
  return b;
}

void mark_draw() {
  const int x = scene2.marker_x;
  const int y = scene2.marker_y;
  raster_line(x + 1, y + 1, x + 7, y - 9, MARK_LINE_COLOUR);
  raster_pixel(x, y, MARK_DOT_COLOUR);
  raster_pixel(x + 1, y, MARK_DOT_SIDE_COLOUR);
}

// The torch leans a third of the way toward the mark while it shows, smoothed over 24 steps,
// and wanders a little once the first 140 Ticks have brought the wander in.
void torch_draw(uint32_t elapsed, bool mark_shown) {
  int aim_x = scene2.light_target_x;
  int aim_y = scene2.light_target_y;
  if (mark_shown) {
    aim_x += (scene2.marker_x - scene2.light_target_x) / 3;
    aim_y += (scene2.marker_y - scene2.light_target_y) / 3;
  }
  scene2.light_x16 += (aim_x * 16 - scene2.light_x16) / AIM_SMOOTHING;
  scene2.light_y16 += (aim_y * 16 - scene2.light_y16) / AIM_SMOOTHING;
  const int base_x = scene2.light_x16 >> 4;
  const int base_y = scene2.light_y16 >> 4;
  const WanderPoint w = wander(elapsed, base_x, base_y, WANDER_X, WANDER_Y);
  const int k = int(elapsed < WANDER_BLEND_TICKS ? elapsed : WANDER_BLEND_TICKS);
  const int x = base_x + (w.x - base_x) * k / int(WANDER_BLEND_TICKS);
  const int y = base_y + (w.y - base_y) * k / int(WANDER_BLEND_TICKS);
  spotlight_draw(x, y, PAINT_TORCH_RADIUS, SPOTLIGHT_BLACK);
  sky_restore(PAINT_WALL_COLUMN);
}

// At most one spray sound per frame, each kind resting for a while after it sounds.
void spray_sound(uint32_t elapsed, const Batch& b) {
  Rng& rng = scene2.rng;
  if (b.any_phase4 && elapsed >= scene2.next_tone11) {
    const int32_t p = rng_range(rng, -7, 5);
    instrument_play(INSTRUMENT_SHIMMER, 70, p);  // the shimmer
    scene2.next_tone11 = elapsed + 63;
  } else if (b.any_other && elapsed >= scene2.next_tone8) {
    const int32_t p = rng_range(rng, -2, 4);
    const int32_t v = 70 + int32_t(rng_below(rng, 40));
    instrument_play(INSTRUMENT_HISS, v, p);  // the hiss
    scene2.next_tone8 = elapsed + 49 + rng_below(rng, 30);
  } else if (b.any_line && elapsed >= scene2.next_tone7) {
    const int32_t p = rng_range(rng, -6, 4);
    const int32_t v = 80 + int32_t(rng_below(rng, 70));
    instrument_play(INSTRUMENT_NOISE_BURSTS, v, p);  // the noise bursts
    scene2.next_tone7 = elapsed + 7 + rng_below(rng, 14);
  }
}

// The reds and blues brightened by the pulse B (0..64).
void glow_palette_build(int32_t pulse) {
  std::memcpy(scene2.glow_palette, scene2.palette, PALETTE_BYTES);
  uint8_t* g = scene2.glow_palette;
  for (int i = GLOW_RED_FIRST; i <= GLOW_RED_LAST; ++i) {
    const int32_t red = g[3 * i];
    g[3 * i] = uint8_t(red + ((63 - red) * pulse) / 96);
    g[3 * i + 1] = uint8_t(g[3 * i + 1] + pulse / 8);
  }
  for (int i = GLOW_BLUE_FIRST; i <= GLOW_BLUE_LAST; ++i) {
    const int32_t blue = g[3 * i + 2];
    g[3 * i + 2] = uint8_t(blue + ((63 - blue) * pulse) / 128);
  }
}
}  // namespace

int32_t paint_weight(uint8_t kind, uint8_t phase) {
  if (phase == 0) return 4;
  return kind == PRIM_LINE ? 1 : 5;
}

int32_t paint_target(uint32_t elapsed, int32_t total) {
  uint32_t f = 0;
  if (elapsed > PAINT_START_TICK) f = (elapsed - PAINT_START_TICK) * 65536u / PAINT_TICKS;
  if (f > 65536u) f = 65536u;
  const Fixed16 u = ease(EASE_CUBIC_IN_OUT, Fixed16(f));
  return int32_t((uint32_t(total) * (uint32_t(u) >> 4)) >> 12);
}

void scene2_init() {
  palette_standard(scene2.palette);
  rng_seed(scene2.rng, show_seed ^ RNG_SALT);

  scene2.paint_count = display_list.records ? display_list.count : 0;
  scene2.canvas = offscreen_alloc();
  scene2.paint_times =
      static_cast<int32_t*>(mem_alloc(sizeof(int32_t) * size_t(scene2.paint_count + 1)));

  if (scene2.canvas) {
    FrameBuffer* previous = set_draw_target(scene2.canvas);
    const Panorama* pano = panorama_get();
    if (pano) {
      panorama_blit(pano, PAINT_WALL_COLUMN);
    } else {
      raster_clear(PAINT_EMPTY_WALL_COLOUR);
    }
    set_draw_target(previous);
  }
  if (scene2.paint_times) fill_paint_times();

  scene2.marker_x = 160;
  scene2.marker_y = 100;
  scene2.painted_count = 0;
  const WallPoint anchor = mural_anchor();
  const WallRect mural = mural_rect();
  scene2.figure_anchor_x = anchor.x - PAINT_WALL_COLUMN;
  scene2.figure_anchor_y = anchor.y;
  scene2.light_target_x = (mural.left + mural.right) / 2 - PAINT_WALL_COLUMN;
  scene2.light_target_y = (mural.top + mural.bottom) / 2 + 4;
  scene2.light_x16 = scene2.light_target_x * 16;
  scene2.light_y16 = scene2.light_target_y * 16;

  shade_tables_prepare(scene2.palette);
  scene2.next_tone11 = 0;
  scene2.next_tone8 = 0;
  scene2.next_tone7 = 0;
}

void scene2_frame(uint32_t elapsed, ScenePhase, int) {
  if (!scene2.canvas || !scene2.paint_times) {
    raster_clear(0);
    present();
    return;
  }
  const int count = scene2.paint_count;
  const int32_t target = paint_target(elapsed, scene2.paint_times[count]);
  int i = scene2.painted_count;
  while (i < count && target >= scene2.paint_times[i + 1]) ++i;

  const bool painted_now = i > scene2.painted_count;
  Batch batch{false, false, false};
  if (painted_now) batch = paint_records(i);

  // The picture starts whole from the canvas; one that will be dropped (a run forward to a
  // seek's target) gets neither the canvas nor the marker, while the torch still moves.
  const bool dropped = picture_dropped();
  if (!dropped) std::memcpy(draw_target, scene2.canvas, FRAME_BYTES);
  const bool mark_shown = painted_now || (scene2.painted_count > 0 && scene2.painted_count < count);
  if (mark_shown && !dropped) mark_draw();
  torch_draw(elapsed, mark_shown);
  if (painted_now) spray_sound(elapsed, batch);

  if (scene2.painted_count < count) {
    palette_fade(scene2.palette, NIGHT_LEVEL, NIGHT_TINT_R, NIGHT_TINT_G, NIGHT_TINT_B,
                 NIGHT_TINT_AMOUNT);
    present();
    return;
  }
  if (elapsed >= PAINT_END_TICK && elapsed <= DONE_CUE_LAST_TICK) {
    for (const Cue& cue : DONE_CUES) instrument_play(cue.instrument, cue.volume, cue.semitones);
  }
  const Fixed16 s = fixed_sin((int32_t(elapsed) - int32_t(PAINT_END_TICK)) * GLOW_ANGLE_STEP);
  glow_palette_build((s + 65536) >> 11);
  palette_fade(scene2.glow_palette, NIGHT_LEVEL, NIGHT_TINT_R, NIGHT_TINT_G, NIGHT_TINT_B,
               NIGHT_TINT_AMOUNT);
  present();
}

void scene2_cleanup() {
  mem_free(scene2.canvas);
  scene2.canvas = nullptr;
  mem_free(scene2.paint_times);
  scene2.paint_times = nullptr;
  colour_cache_free();
  scene2.painted_count = 0;
}

const SceneRow scene2_row = {
    .title = "the figure painted on the wall",
    .short_title = "the figure painted",
    .timing = TIMING,
    .unit = {.init = scene2_init, .frame = scene2_frame, .cleanup = scene2_cleanup},
    .reset = scene2_reset,
};

void scene2_reset() {
  mem_free(scene2.canvas);
  mem_free(scene2.paint_times);
  scene2 = Scene2State{};
}
