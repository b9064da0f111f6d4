// The scene tests' shared set-up of sound and world, driver fixture and frame readers.
#include "support/scene_fixture.h"

#include <algorithm>

#include "core/alloc.h"
#include "effects/display_list.h"
#include "effects/figure.h"
#include "effects/panorama.h"
#include "effects/shade_tables.h"
#include "render/rng.h"
#include "scenes/sequencer.h"
#include "sound/blaster.h"
#include "sound/capture.h"
#include "sound/instruments/instrument_table.h"
#include "support/sound_double.h"
#include "timer/tick_clock.h"
#include "video/frame_buffer.h"
#include "video/palette.h"

void scene_sound_ready() {
  sound_double_install("");
  instruments_reset();
  shade_tables_reset();
  sound_start_recording();
  while (instrument_create_step(1 << 24) != INSTRUMENT_PROGRESS_DONE) {
  }
}

void scene_sound_release() {
  sound_reset();
  instruments_reset();
  shade_tables_reset();
  display_list_reset();
}

void scene_wall_and_figure_ready() {
  show_seed_reset();
  ASSERT_NE(panorama_get(), nullptr);
  ASSERT_EQ(figure_build(show_seed), 1);
}

int32_t instrument_of_slot(int32_t slot) {
  for (int32_t i = 0; i < INSTRUMENT_COUNT; ++i) {
    if (instrument_handle(i) == slot) return i;
  }
  return -1;
}

std::vector<const Voice*> voices_started_since(uint32_t sequence) {
  std::vector<const Voice*> voices;
  for (const Voice& v : sound_voices.voices) {
    if (v.active && v.sequence >= sequence) voices.push_back(&v);
  }
  std::sort(voices.begin(), voices.end(),
            [](const Voice* a, const Voice* b) { return a->sequence < b->sequence; });
  return voices;
}

std::vector<VoiceStart> started_since(uint32_t sequence) {
  std::vector<VoiceStart> out;
  for (const Voice* v : voices_started_since(sequence)) {
    out.push_back({instrument_of_slot(v->slot), v->volume, v->pitch});
  }
  return out;
}

std::vector<uint8_t> shown_palette() { return {palette_shadow, palette_shadow + PALETTE_BYTES}; }

std::vector<uint8_t> drawn_picture() { return {draw_target, draw_target + FRAME_BYTES}; }

bool drawn_black() {
  return std::all_of(draw_target, draw_target + FRAME_BYTES, [](uint8_t p) { return p == 0; });
}

void SceneTest::SetUp() {
  ASSERT_TRUE(instruments_ready());
  ASSERT_EQ(framebuffer_alloc(), 1);
  fixed_time_set(1);
  sound_stop_all();
  row_.reset();
  finished = 0;
  next_scene_callback = [](int) { ++finished; };
}

void SceneTest::TearDown() {
  row_.reset();
  alloc_reset();
  fixed_time_set(0);
  framebuffer_free();
}

void SceneTest::run_showing(void (*after_start)()) {
  const int before = finished;
  int16_t mix[315];  // one Tick of sound
  for (uint32_t call = 0; finished == before && call <= 2 * row_.timing.total; ++call) {
    scene_drive(row_.timing, unit_, state);
    if (call == 0 && after_start) after_start();
    if (mixed_) sound_capture(mix, 315);
    fixed_time_advance();
  }
  ASSERT_EQ(finished, before + 1);
}
