// Test double of the stand-in machine.
#include "support/test_platform.h"

#include <cstring>

#include "core/alloc.h"
#include "scenes/playlist.h"
#include "scenes/scene_driver.h"
#include "scenes/sequencer.h"
#include "timer/quit_and_idle.h"
#include "timer/tick_clock.h"
#include "video/frame_buffer.h"
#include "video/palette.h"

namespace {
TestPlatform state;

bool t_display_open() { return state.has_display; }
void t_display_close() {}
void t_display_show(const uint8_t* pixels, const uint8_t* dac) {
  ++state.shows;
  state.last_pixels.assign(pixels, pixels + FRAME_BYTES);
  state.last_dac.assign(dac, dac + PALETTE_BYTES);
}
uint32_t t_measure_retrace() { return state.retrace_period; }
void t_clock_start(ClockHandler handler, uint32_t) {
  state.handler = handler;
  state.clock_running = true;
}
void t_clock_stop() { state.clock_running = false; }
void t_wait_change(const std::atomic<uint32_t>& word, uint32_t value, bool) {
  while (word.load() == value) {
    if (!state.clock_running || platform_paused()) return;  // nothing could ever change it
    ++state.waits;
    test_clock_fire();
  }
}
bool t_audio_open(AudioFormat format, AudioFill fill) {
  if (!state.audio_available) return false;
  state.audio_is_open = true;
  state.audio_format = format;
  state.fill = fill;
  return true;
}
void t_audio_close() {
  state.audio_is_open = false;
  state.fill = nullptr;
}
}  // namespace

const Platform platform_test = {
    .name = "test",
    .display_open = t_display_open,
    .display_close = t_display_close,
    .display_show = t_display_show,
    .measure_retrace = t_measure_retrace,
    .clock_start = t_clock_start,
    .clock_stop = t_clock_stop,
    .wait_change = t_wait_change,
    .audio_open = t_audio_open,
    .audio_close = t_audio_close,
};

TestPlatform& test_platform() { return state; }

void test_platform_install() {
  state = TestPlatform{};
  platform_use(&platform_test);
  platform_pause_reset();
  alloc_reset();
  tick_clock_reset();
  palette_reset();
  quit_and_idle_reset();
  playlist_reset();
  sequencer_reset();
  scene_drivers_reset();
  pre_present_hook = nullptr;
  post_present_hook = nullptr;
}

uint32_t test_clock_fire(uint32_t elapsed) {
  if (!state.clock_running || !state.handler || platform_paused()) return 0;
  InterruptLock lock;
  return state.handler(elapsed);
}

void test_audio_pull(uint8_t* out, int bytes) {
  if (platform_paused()) {
    std::memset(out, state.audio_format == AudioFormat::Signed16 ? 0x00 : 0x80, size_t(bytes));
  } else if (state.fill) {
    state.fill(out, bytes);
  }
}
