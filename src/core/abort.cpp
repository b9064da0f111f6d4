// The orderly end on an unrecoverable failure.
#include "core/abort.h"

#include <cstdlib>

#include "core/keyboard.h"
#include "core/tick_clock.h"
#include "record/avi_writer.h"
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
  // As the normal shutdown does first: a recording in progress ends as a complete file.
  recorder_close();
  machine_takedown();
  std::exit(1);
}
