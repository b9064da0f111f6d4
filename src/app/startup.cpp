// Start-up in its fixed order, the main loop in playback and recording, and shutdown in the
// reverse order, ending with the report.
#include "app/startup.h"

#include <csignal>
#include <cstring>

#include "app/notices.h"
#include "app/progress.h"
#include "app/report.h"
#include "app/seek.h"
#include "app/subsystems.h"
#include "core/abort.h"
#include "platform/platform.h"
#include "record/recorder.h"
#include "record/recorder_status.h"
#include "record/video_export.h"
#include "scenes/playlist.h"
#include "scenes/scene_titles.h"
#include "scenes/sequencer.h"
#include "sound/capture.h"
#include "sound/mix_ring.h"
#include "timer/quit_and_idle.h"
#include "timer/tick_clock.h"
#include "video/frame_buffer.h"

namespace {
// Whether the signal that ended the show is the terminal's hang-up (Windows has none).
bool hung_up(int signal) {
#ifdef SIGHUP
  return signal == SIGHUP;
#else
  (void)signal;
  return false;
#endif
}

// The furthest show time a recording's /START runs forward to: 24 hours of show.
constexpr uint32_t START_BOUND_TICKS = 24u * 3600u * TICKS_PER_SECOND;

// Without a display the show can only be recorded. The window opens here when there is one.
bool choose_machine(bool recording) {
  platform_use(&platform_display);
  if (platform_display.display_open()) return true;
  platform_use(&platform_headless);
  return recording;
}

// The playlist entry that the last recorded frame showed: a frame that shows another starts a
// chapter named by its scene.
struct ChapterMark {
  int scene = -1;
  Tick start = 0;
};

const char* chapter_started(ChapterMark& mark) {
  if (scene_current < 0) return nullptr;
  // The sequencer starts an entry (its scene and Tick); the scene's driver starts its own clock
  // again on the next Tick, when it first runs: that is still the same entry.
  const bool same_entry =
      scene_current == mark.scene && tick_diff(mark.start, scene_start_tick) <= 1;
  mark = ChapterMark{scene_current, scene_start_tick};
  return same_entry ? nullptr : scene_chapter_title(scene_current);
}

// The end on a failure the show cannot go on from, in the order of the normal shutdown: a
// recording in progress is closed first, so that its file is complete, then the machine.
void abort_takedown() {
  progress_end();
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
  const uint32_t requested_start_tick = seconds_to_ticks(options.start);
  if (recording && !timed_recording && requested_start_tick >= show_map_length()) {
    char at[32], length[32];
    show_time_text(requested_start_tick, at, sizeof at);
    show_time_text(show_map_length(), length, sizeof length);
    std::fprintf(stderr,
                 "corvandel: /START %s is past the end of the show (%s long); a recording "
                 "without /TIME ends with the show, so nothing was recorded\n",
                 at, length);
    return 1;
  }

  // Running forward is the show's own pace, about 40 s for each day of show: a /START that a
  // mistyped number puts years ahead would hold the machine for hours. A recording with /TIME
  // loops the playlist, and every pass of it plays the same frames and sound (clips a whole
  // number of passes apart are the same file, byte for byte): such a start is taken as far into
  // its pass. Past the bound without that, the start is refused.
  uint32_t start_tick = requested_start_tick;
  if (timed_recording && start_tick > START_BOUND_TICKS && show_map_length() > 0) {
    start_tick = requested_start_tick % show_map_length();
    char at[32], length[32], reduced[32];
    show_time_text(requested_start_tick, at, sizeof at);
    show_time_text(show_map_length(), length, sizeof length);
    show_time_text(start_tick, reduced, sizeof reduced);
    std::fprintf(stderr,
                 "corvandel: /START %s is past 24 hours of show; the show repeats every pass of "
                 "the playlist (%s), so the recording starts %s into a pass, with the same "
                 "frames\n",
                 at, length, reduced);
  }
  if (recording && start_tick > START_BOUND_TICKS) {
    char at[32], bound[32];
    show_time_text(start_tick, at, sizeof at);
    show_time_text(START_BOUND_TICKS, bound, sizeof bound);
    std::fprintf(stderr,
                 "corvandel: /START %s is past %s (24 hours of show), the furthest a recording "
                 "runs forward to; nothing was recorded\n",
                 at, bound);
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
  if (recording && recording_ending_unknown(options.record_file)) {
    std::fprintf(stderr,
                 "corvandel: %s: an ending of no format this program writes (.avi, .mp4, "
                 ".webm, .wav, .flac, .opus); recording an AVI\n",
                 options.record_file);
  }
  // The display, the clock with the palette upload as its hook, the keyboard, the sound with
  // its pump before each present, and with /REC the recorder.
  const int open_status = subsystems_setup(options);
  if (open_status != 0) quit_requested.store(1);

  show_end_after_last(recording && !timed_recording);
  next_scene_callback = show_advance;
  if (start_tick > 0 && !quit_requested.load()) {
    // Playback loops: a start past the end is that far into the loop.
    if (recording) progress_begin(stderr, false);
    seek_set_progress(recording ? progress_forward : nullptr);
    seek_start_at(recording ? start_tick : start_tick % show_map_length(), recording);
    seek_set_progress(nullptr);
    progress_end();
    if (recording) {
      recorder_begin_here(video_memory());
    } else {
      wait_tick_change(tick_count.load());  // the target's pass has run
    }
  } else {
    show_start(0);
    seek_origin_set();
  }
  if (recording) progress_begin(stderr, (options.flags & RECORDER_FAST) != 0);
  ChapterMark chapters;

  while (!quit_requested.load()) {
    if (!recording && seek_poll()) {
      wait_tick_change(tick_count.load());  // the seek ran the target's pass
      continue;
    }
    uint32_t noted = tick_count.load();
    scene_run();
    if (recording) {
      recorder_set_chapter(chapter_started(chapters));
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
  machine_takedown();  // the recorder, sound, hooks, keyboard, timer, then text mode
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
  const int written = report_output_status(out, 0);
  if (!recording) return written;  // playback ends when the viewer ends it, by any means
  if (report.record_status != 0) {
    notice_recording(stderr, options.record_file, report.record_status, recorder_failure_reason());
    return 1;
  }
  if (recorder_untouched() == RECORDER_UNTOUCHED_KEPT) {
    std::fprintf(stderr, "corvandel: the recording ended before its first frame; %s is as it was\n",
                 options.record_file);
  } else if (recorder_untouched() == RECORDER_UNTOUCHED_REMOVED) {
    std::fprintf(stderr, "corvandel: the recording ended before its first frame; no %s was made\n",
                 options.record_file);
  }
  // The terminal closing (SIGHUP) takes the report's terminal with it: the failed write is what
  // the hang-up did, and the status says the hang-up.
  if (written != 0 && !hung_up(quit_signal)) return written;
  // A recording cut short by a signal is complete but not the one asked for: a script can tell.
  // A signal after its last frame cut nothing short.
  return quit_signal != 0 && !recorder_reached_limit() ? 128 + quit_signal : 0;
}
}  // namespace

int corvandel_main(int argc, const char* const* argv, FILE* out) {
  // The conventional arguments answer at once and start nothing.
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
      usage_print(out);
      return report_output_status(out, 0);
    }
    if (!std::strcmp(argv[i], "--version")) {
      version_print(out);
      return report_output_status(out, 0);
    }
  }
  Options options = parse_options(argc, argv, stderr);
  notice_recording_only(stderr, options);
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

void machine_takedown() { subsystems_takedown(); }
