// Start-up in its fixed order, the main loop in playback and recording, and shutdown in the
// reverse order, ending with the report.
#include "app/startup.h"

#include <cstring>

#include "app/notices.h"
#include "app/progress.h"
#include "app/report.h"
#include "app/seek.h"
#include "core/abort.h"
#include "core/quit_and_idle.h"
#include "core/tick_clock.h"
#include "platform/platform.h"
#include "record/recorder.h"
#include "record/recorder_status.h"
#include "record/video_export.h"
#include "scenes/playlist.h"
#include "scenes/sequencer.h"
#include "sound/capture.h"
#include "sound/mix_ring.h"
#include "video/frame_buffer.h"
#include "video/palette.h"

namespace {
// Without a display the show can only be recorded. The window opens here when there is one.
bool choose_machine(bool recording) {
  platform_use(&platform_display);
  if (platform_display.display_open()) return true;
  platform_use(&platform_headless);
  return recording;
}

// After the show ran forward to /START: the first frame recorded is the picture shown there,
// with the palette of the pass before, and pacing counts from now.
void recorder_begin_here() {
  if (!recorder.open) return;
  std::memcpy(recorder.capture_frame, video_memory(), FRAME_BYTES);
  std::memcpy(recorder.step_palette, palette_shadow, PALETTE_BYTES);
  recorder.capture_pending = 0;
  recorder.open_tick = tick_count.load();
}

// The end on a failure the show cannot go on from, in the order of the normal shutdown: a
// recording in progress is closed first, so that its file is complete, then the machine.
void abort_takedown() {
  progress_end();
  recorder_close();
  machine_takedown();
}

int show_run(const Options& options, FILE* out, MachineChoice machine_ready) {
  abort_set_takedown(abort_takedown);
  const bool recording = options.record;
  const bool timed_recording = recording && options.time > 0;
  idle_enabled = !options.no_idle;

  playlist_load(options.playlist_file, SCENE_COUNT);
  notice_playlist(stderr, options.playlist_file, options.playlist_given);

  // A recording that ends with the playlist cannot begin after its end: nothing is written.
  const uint32_t start_tick = seconds_to_ticks(options.start);
  if (recording && !timed_recording && start_tick >= show_map_length()) {
    char at[32], length[32];
    show_time_text(start_tick, at, sizeof at);
    show_time_text(show_map_length(), length, sizeof length);
    std::fprintf(stderr,
                 "corvandel: /START %s is past the end of the show (%s long); a recording "
                 "without /TIME ends with the show, so nothing was recorded\n",
                 at, length);
    return 1;
  }

  if (!framebuffer_alloc()) return 1;
  if (!machine_ready(recording)) {
    framebuffer_free();
    std::fprintf(stderr,
                 "corvandel: no display to play the show on; /REC records it to a file "
                 "instead (corvandel /REC DEMO.AVI /FAST)\n");
    return 1;
  }
  video_set_mode(0x13);
  palette_read_dac();
  timer_install();
  set_tick_hook(palette_upload_pending);
  keyboard_install();
  if (recording) {
    sound_start_recording();  // the file gets its sound with or without a card
  } else {
    notice_sound(stderr, sound_start());
  }
  pre_present_hook = sound_pump;

  int open_status = 0;
  if (recording) {
    if (timed_recording) {
      recorder_set_limits(seconds_to_ticks(options.time), seconds_to_ticks(options.fade));
    }
    if (recording_ending_unknown(options.record_file)) {
      std::fprintf(stderr,
                   "corvandel: %s: an ending of no format this program writes (.avi, .mp4, "
                   ".webm, .wav, .flac, .opus); recording an AVI\n",
                   options.record_file);
    }
    open_status = recorder_open(options.record_file, options.flags);
    if (open_status != 0) quit_requested.store(1);
  }

  show_end_after_last(recording && !timed_recording);
  next_scene_callback = show_advance;
  if (start_tick > 0 && !quit_requested.load()) {
    // Playback loops: a start past the end is that far into the loop.
    seek_start_at(recording ? start_tick : start_tick % show_map_length(), recording);
    if (recording) {
      recorder_begin_here();
    } else {
      wait_tick_change(tick_count.load());  // the target's pass has run
    }
  } else {
    show_start(0);
    seek_origin_set();
  }
  if (recording) progress_begin(stderr, (options.flags & RECORDER_FAST) != 0);

  while (!quit_requested.load()) {
    if (!recording && seek_poll()) {
      wait_tick_change(tick_count.load());  // the seek ran the target's pass
      continue;
    }
    uint32_t noted = tick_count.load();
    scene_run();
    if (recording) {
      recorder_frame();
      progress_update(recorder_frames());
      continue;
    }
    sound_pump();
    if (quit_requested.load()) break;
    if (tick_count.load() == noted) wait_tick_change(noted);
  }
  const int quit_signal = platform_quit_signal();  // the signal that ended the show, if one did

  unsigned long underruns = sound_underruns();
  progress_end();
  recorder_close();
  machine_takedown();  // sound, hooks, keyboard, timer, then text mode
  framebuffer_free();

  const Report report{
      .underruns = underruns,
      .playlist_file = options.playlist_file,
      .playlist_ignored = playlist_ignored(),
      .recorded = recording,
      .record_file = options.record_file,
      .record_status = recorder_status_known(open_status ? open_status : recorder_status()),
      .frames = recorder_frames(),
  };
  report_print(out, report);
  if (!recording) return 0;  // playback ends when the viewer ends it, by any means
  if (report.record_status != 0) {
    notice_recording(stderr, options.record_file, report.record_status, recorder_failure_reason());
    return 1;
  }
  // A recording cut short by a signal is complete but not the one asked for: a script can tell.
  return quit_signal != 0 ? 128 + quit_signal : 0;
}
}  // namespace

int corvandel_main(int argc, const char* const* argv, FILE* out) {
  // The conventional arguments answer at once and start nothing.
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
      usage_print(out);
      return 0;
    }
    if (!std::strcmp(argv[i], "--version")) {
      version_print(out);
      return 0;
    }
  }
  Options options = parse_options(argc, argv, stderr);
  return corvandel_run(options, out, choose_machine);
}

int corvandel_run(const Options& options, FILE* out, MachineChoice machine_ready) {
  // From here on SIGINT and SIGTERM end the show through its shutdown and report.
  platform_signals_install(&quit_requested);
  int status = show_run(options, out, machine_ready);
  platform_signals_remove();
  // The display went away mid-show: the show ended with its report, but not as asked.
  if (platform_display_lost()) status = 1;
  return status;
}

void machine_takedown() {
  sound_stop();
  pre_present_hook = nullptr;
  set_tick_hook(nullptr);
  keyboard_remove();
  timer_remove();
  video_set_mode(3);
}
