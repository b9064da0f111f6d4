// FrameBuffer, draw target, video memory and presentation.
#include "video/frame_buffer.h"

#include <cstring>

#include "core/alloc.h"
#include "platform/platform.h"
#include "timer/quit_and_idle.h"
#include "timer/tick_clock.h"
#include "video/palette.h"

FrameBuffer* draw_target = nullptr;
PresentHook pre_present_hook = nullptr;
PresentHook post_present_hook = nullptr;

namespace {
struct VideoState {
  FrameBuffer* main = nullptr;
  uint8_t memory[FRAME_BYTES] = {};  // video memory at A0000h
  bool shown = false;
  PresentQuiet quiet = PRESENT_SHOWN;  // running forward: no pump, no wait, nothing shown
};
VideoState video;
}  // namespace

int framebuffer_alloc() {
  video.main = static_cast<FrameBuffer*>(mem_calloc(FRAME_BYTES));
  if (!video.main) return 0;
  draw_target = video.main;
  return 1;
}

void framebuffer_free() {
  if (draw_target == video.main) draw_target = nullptr;
  mem_free(video.main);
  video.main = nullptr;
}

FrameBuffer* offscreen_alloc() { return static_cast<FrameBuffer*>(mem_calloc(FRAME_BYTES)); }

FrameBuffer* set_draw_target(FrameBuffer* target) {
  FrameBuffer* previous = draw_target;
  draw_target = target;
  return previous;
}

void video_set_mode(int mode) {
  std::memset(video.memory, 0, sizeof video.memory);
  if (mode == 0x13) {
    video.shown = platform().display_open();
  } else if (video.shown) {
    platform().display_close();
    video.shown = false;
  }
}

void present() {
  if (video.quiet != PRESENT_SHOWN) {
    if (video.quiet == PRESENT_KEPT) std::memcpy(video.memory, draw_target, FRAME_BYTES);
    return;
  }
  if (is_retrace_locked()) {
    if (pre_present_hook) pre_present_hook();
    wait_tick_change(tick_count.load());
  }
  std::memcpy(video.memory, draw_target, FRAME_BYTES);
  uint8_t dac[PALETTE_BYTES];
  dac_read(dac);
  platform().display_show(video.memory, dac);
  if (post_present_hook) post_present_hook();
}

void present_quiet(PresentQuiet mode) { video.quiet = mode; }

bool picture_dropped() {
  return video.quiet == PRESENT_DROPPED && draw_target != nullptr && draw_target == video.main;
}

void present_again() {
  uint8_t dac[PALETTE_BYTES];
  dac_read(dac);
  platform().display_show(video.memory, dac);
}

const uint8_t* video_memory() { return video.memory; }
