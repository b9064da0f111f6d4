// The subsystems' table: the machine's rows in start-up order (the display, the clock and its
// palette hook, the keyboard, the sound and its pump, the recorder), then the show's own, which
// have nothing to start (the opening scene builds what the show keeps) and only a reset.
#include "app/subsystems.h"

#include <cstring>
#include <iterator>

#include "app/notices.h"
#include "effects/display_list.h"
#include "effects/graffiti.h"
#include "effects/panorama.h"
#include "effects/shade_tables.h"
#include "effects/spotlight.h"
#include "effects/wall_texture.h"
#include "platform/platform.h"
#include "platform/present_style.h"
#include "record/recorder.h"
#include "render/rng.h"
#include "scenes/playlist.h"
#include "scenes/scene_driver.h"
#include "scenes/sequencer.h"
#include "sound/capture.h"
#include "sound/instruments/instrument_table.h"
#include "sound/mix_ring.h"
#include "text/text_draw.h"
#include "timer/quit_and_idle.h"
#include "timer/tick_clock.h"
#include "video/frame_buffer.h"
#include "video/palette.h"

namespace {
int video_setup(const Options& options) {
  window_style_choose(WindowStyle{options.scale, options.look});
  video_set_mode(0x13);
  palette_read_dac();
  return 0;
}

void video_takedown() { video_set_mode(3); }

// The picture and the colours as at start-up: a black screen read into the shadow.
void video_reset() {
  palette_reset();
  if (draw_target) std::memset(draw_target, 0, FRAME_BYTES);
}

int clock_setup(const Options&) {
  timer_install();
  set_tick_hook(palette_upload_pending);
  return 0;
}

int keyboard_setup(const Options&) {
  keyboard_install();
  return 0;
}

// The sound starts with the result ignored: a recording gets its sound with or without a card,
// and playback without one runs silent (with a note on standard error).
int sound_setup(const Options& options) {
  if (options.record) {
    sound_start_recording();
  } else {
    notice_sound(stderr, sound_start());
  }
  pre_present_hook = sound_pump;
  return 0;
}

// The sound stops, then the hooks are cleared, before the keyboard and the timer go back.
void sound_takedown() {
  sound_stop();
  pre_present_hook = nullptr;
  set_tick_hook(nullptr);
}

int recorder_setup(const Options& options) {
  if (!options.record) return 0;
  if (options.time > 0) {
    recorder_set_limits(seconds_to_ticks(options.time), seconds_to_ticks(options.fade));
  }
  return recorder_open(options.record_file, options.flags);
}

constexpr SubsystemRow ROWS[] = {
    // The machine, in start-up order; shutdown takes it down from the bottom.
    {"video", video_setup, video_takedown, video_reset, true},
    {"clock", clock_setup, timer_remove, tick_clock_reset, false},
    {"keyboard", keyboard_setup, keyboard_remove, quit_and_idle_reset, false},
    {"sound", sound_setup, sound_takedown, sound_reset, false},
    {"recorder", recorder_setup, recorder_close, recorder_reset, false},
    // The show's sequence and its playlist: a rewind starts the same playlist again.
    {"playlist", nullptr, nullptr, playlist_reset, false},
    {"sequencer", nullptr, nullptr, sequencer_reset, false},
    // The show's state, reset from the bottom up when it starts again.
    {"voices", nullptr, nullptr, sound_show_reset, true},
    {"rng", nullptr, nullptr, rng_reset, true},
    {"instruments", nullptr, nullptr, instruments_reset, true},
    {"text", nullptr, nullptr, text_reset, true},
    {"display_list", nullptr, nullptr, display_list_reset, true},
    {"shade_tables", nullptr, nullptr, shade_tables_reset, true},
    {"panorama", nullptr, nullptr, panorama_reset, true},
    {"wall_texture", nullptr, nullptr, wall_texture_reset, true},
    {"graffiti", nullptr, nullptr, graffiti_reset, true},
    {"spotlight", nullptr, nullptr, spotlight_reset, true},
    {"scenes", nullptr, nullptr, scenes_reset, true},
};
}  // namespace

const SubsystemRow* const subsystem_rows = ROWS;
const int SUBSYSTEM_COUNT = int(std::size(ROWS));

int subsystems_setup(const Options& options) {
  for (const SubsystemRow& row : ROWS) {
    if (!row.setup) continue;
    if (const int status = row.setup(options); status != 0) return status;
  }
  return 0;
}

void subsystems_takedown() {
  for (int i = SUBSYSTEM_COUNT - 1; i >= 0; --i) {
    if (ROWS[i].takedown) ROWS[i].takedown();
  }
}

void subsystems_rewind() {
  for (int i = SUBSYSTEM_COUNT - 1; i >= 0; --i) {
    if (ROWS[i].rewinds) ROWS[i].reset();
  }
  show_start(0);
}

void subsystems_reset() {
  for (int i = SUBSYSTEM_COUNT - 1; i >= 0; --i) ROWS[i].reset();
}
