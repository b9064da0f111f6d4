// The headless machine: no window, no keyboard but the signals, no audio device. Its display
// has no retrace to lock to, so the timer runs free at 70 Hz; used by /REC without a display.
#include "platform/platform.h"

namespace {
bool headless_display_open() { return true; }
void headless_display_close() {}
void headless_display_show(const uint8_t*, const uint8_t*) {}
uint32_t headless_measure_retrace() { return 0; }
void headless_clock_start(ClockHandler handler, uint32_t first_fire) {
  clock_thread_start(handler, first_fire, nullptr);
}
void headless_clock_stop() { clock_thread_stop(); }
bool headless_audio_open(AudioFormat, AudioFill) {
  platform_set_audio_error("no audio device without a display");
  return false;
}
void headless_audio_close() {}
}  // namespace

const Platform platform_headless = {
    .name = "headless",
    .display_open = headless_display_open,
    .display_close = headless_display_close,
    .display_show = headless_display_show,
    .measure_retrace = headless_measure_retrace,
    .clock_start = headless_clock_start,
    .clock_stop = headless_clock_stop,
    .wait_change = clock_thread_wait,
    .audio_open = headless_audio_open,
    .audio_close = headless_audio_close,
};
