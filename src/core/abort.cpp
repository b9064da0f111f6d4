// The orderly end on an unrecoverable failure.
#include "core/abort.h"

#include <cstdlib>

#include "core/keyboard.h"
#include "core/tick_clock.h"
#include "sound/blaster.h"
#include "video/frame_buffer.h"

void machine_takedown() {
  sound_stop();
  pre_present_hook = nullptr;
  set_tick_hook(nullptr);
  keyboard_remove();
  timer_remove();
  video_set_mode(3);
}

void program_abort() {
  machine_takedown();
  std::exit(1);
}
