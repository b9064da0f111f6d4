// Scene 9, the credits: set-up of the palette, styles and lines, the frame (chord cue, ring,
// centred text, fades) and the cleanup that silences every voice.
#include "scenes/scene9_credits.h"

#include <algorithm>
#include <cstring>

#include "effects/dot_ring.h"
#include "render/raster.h"
#include "sound/instruments/instrument_table.h"
#include "sound/voices.h"
#include "text/text_convert.h"
#include "video/frame_buffer.h"

const char* const CREDITS_AUTHOR_TEXT =
    "\xC3\x89"
    "crit et r\xC3\xA9"
    "alis\xC3\xA9 par l\xE2\x80\x99\xC3\xA9quipe de production";
const char* const CREDITS_TITLE = "CORVANDEL";

Scene9State scene9 = {};

namespace {
// The scene's length and its fade phases, in Ticks.
constexpr SceneTiming TIMING = {.total = 1190, .opening = 175, .closing = 245};
constexpr uint32_t CHORD_TICK = 84;  // elapsed Ticks before the chord
constexpr uint32_t RING_UNWOUND_TICK = 1050;
constexpr int RING_FULL = 1024;  // a whole turn of angle steps, 512 dots
constexpr int RING_RADIUS = 11;
constexpr int RING_CENTRE_X = 160;
constexpr int RING_CENTRE_Y = 36;
constexpr int RING_COLOUR = 150;
constexpr int RING_SHADOW_COLOUR = 144;

constexpr int TITLE_ROW = 64;
constexpr int AUTHOR_ROW = 112;
constexpr int DATE_ROW = 186;
constexpr int TITLE_COLOUR = 125;
constexpr int AUTHOR_COLOUR = 120;
constexpr int DATE_COLOUR = 111;

struct Cue {
  int32_t instrument;
  int32_t volume;
  int32_t semitones;
};
// The low chord.
constexpr Cue CHORD[] = {
    {INSTRUMENT_FM_TONE, 140, -12},  // phase-modulated tone, an octave down
    {INSTRUMENT_SHIMMER, 60, -12},   // shimmer, an octave down
};

static_assert(BUILD_DATE_LENGTH <= CREDITS_DATE_MAX);

void ring_draw(uint32_t elapsed) {
  dot_ring_at(RING_CENTRE_X, RING_CENTRE_Y, RING_RADIUS, credits_ring_extent(elapsed), RING_COLOUR,
              RING_SHADOW_COLOUR);
}
}  // namespace

int credits_ring_extent(uint32_t elapsed) {
  const uint64_t wound = uint64_t(elapsed) * RING_FULL / RING_UNWOUND_TICK;
  return wound >= uint64_t(RING_FULL) ? 0 : RING_FULL - int(wound);
}

void credits_author_line(char* out, const char* utf8) {
  const char* converted = text_from_utf8_temp(utf8);
  std::strncpy(out, converted, CREDITS_AUTHOR_MAX);
  out[CREDITS_AUTHOR_MAX] = '\0';
}

void scene9_init() {
  raster_clear(0);
  palette_standard(scene9.palette);
  palette_fade(scene9.palette, 0, 0, 0, 0, 0);
  present();
  text_styles_setup();
  scene9.title_style = style_8x16;
  scene9.title_style.scale = 2 * TEXT_SCALE_ONE;
  scene9.title_style.spacing = 4;
  credits_author_line(scene9.author_line, CREDITS_AUTHOR_TEXT);
  std::strncpy(scene9.date_line, build_date_text(), CREDITS_DATE_MAX);
  scene9.date_line[CREDITS_DATE_MAX] = '\0';
  scene9.chord_done = 0;
}

void scene9_frame(uint32_t elapsed, ScenePhase phase, int progress) {
  if (!scene9.chord_done && elapsed >= CHORD_TICK) {
    for (const Cue& cue : CHORD) instrument_play(cue.instrument, cue.volume, cue.semitones);
    scene9.chord_done = 1;
  }
  raster_clear(0);
  ring_draw(elapsed);
  text_draw_centred(&scene9.title_style, TITLE_ROW, CREDITS_TITLE, TITLE_COLOUR);
  text_draw_centred(&style_8x16, AUTHOR_ROW, scene9.author_line, AUTHOR_COLOUR);
  text_draw_centred(&style_8x8, DATE_ROW, scene9.date_line, DATE_COLOUR);

  const int level = scene_fade_level(phase, progress, 256);
  palette_fade(scene9.palette, level, 0, 0, 0, 0);
  present();
}

void scene9_cleanup() { sound_stop_all(); }

const SceneRow scene9_row = {
    .title = "credits",
    .short_title = "credits",
    .timing = TIMING,
    .unit = {.init = scene9_init, .frame = scene9_frame, .cleanup = scene9_cleanup},
    .reset = scene9_reset,
};

void scene9_reset() { scene9 = {}; }
