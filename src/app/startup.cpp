// Start-up in its fixed order, the main loop in playback and recording, shutdown in the
// reverse order and the report on standard output.
#include "app/startup.h"

#include <algorithm>
#include <cstring>

#include "app/notices.h"
#include "app/progress.h"
#include "app/seek.h"
#include "core/abort.h"
#include "core/keyboard.h"
#include "core/tick_clock.h"
#include "core/version.h"
#include "platform/platform.h"
#include "record/recorder.h"
#include "record/recorder_status.h"
#include "scenes/playlist.h"
#include "scenes/sequencer.h"
#include "sound/capture.h"
#include "sound/mix_ring.h"
#include "text/text_draw.h"
#include "video/frame_buffer.h"
#include "video/palette.h"

uint32_t recording = 0;
uint32_t timed_recording = 0;

namespace {

// ASCII letters fold to lower case, nothing else.
bool option_equals(const char* arg, const char* word) {
  for (;; ++arg, ++word) {
    char a = *arg >= 'A' && *arg <= 'Z' ? char(*arg - 'A' + 'a') : *arg;
    char w = *word >= 'A' && *word <= 'Z' ? char(*word - 'A' + 'a') : *word;
    if (a != w) return false;
    if (a == '\0') return true;
  }
}

constexpr const char* OPTION_WORDS[] = {"/REC",    "/FAST", "/TIME", "/FADE",
                                        "/NOIDLE", "/PLAY", "/START"};

bool is_option_word(const char* arg) {
  for (const char* word : OPTION_WORDS) {
    if (option_equals(arg, word)) return true;
  }
  return false;
}

// Without a display the show can only be recorded. The window opens here when there is one.
bool choose_machine() {
  platform_use(&platform_display);
  if (platform_display.display_open()) return true;
  platform_use(&platform_headless);
  return recording != 0;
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
}  // namespace

namespace {
// Decimal digits from `c` on, held at the largest 32-bit value; `c` ends past them.
uint64_t read_digits(const char*& c) {
  uint64_t value = 0;
  while (*c >= '0' && *c <= '9') {
    value = std::min<uint64_t>(value * 10 + uint64_t(*c++ - '0'), UINT32_MAX);
  }
  return value;
}
}  // namespace

uint32_t parse_time(const char* text) {
  const char* c = text;
  uint64_t value = read_digits(c);
  if (*c == ':') {
    ++c;
    value = std::min<uint64_t>(value * 60 + read_digits(c), UINT32_MAX);
  }
  return *c == '\0' ? uint32_t(value) : 0;
}

bool time_well_formed(const char* text) {
  const char* c = text;
  bool digits = false;
  for (; *c >= '0' && *c <= '9'; ++c) digits = true;
  if (*c == ':') {
    ++c;
    for (; *c >= '0' && *c <= '9'; ++c) digits = true;
  }
  return digits && *c == '\0';
}

uint32_t seconds_to_ticks(uint32_t seconds) {
  const uint64_t ticks = uint64_t{seconds} * TICKS_PER_SECOND;
  return ticks > UINT32_MAX ? UINT32_MAX : uint32_t(ticks);
}

namespace {
// A /TIME or /FADE value: what a text that reads as 0 without being written as a time means.
uint32_t time_option(const char* word, const char* text, const char* zero_means, FILE* messages) {
  uint32_t seconds = parse_time(text);
  if (messages && seconds == 0 && !time_well_formed(text)) {
    std::fprintf(messages,
                 "corvandel: %s \"%s\" is not a time (seconds, or minutes:seconds) and reads as "
                 "0: %s\n",
                 word, text, zero_means);
  }
  return seconds;
}
}  // namespace

Options parse_options(int argc, const char* const* argv, FILE* messages) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    bool has_next = i + 1 < argc;
    if (messages && !has_next &&
        (option_equals(arg, "/TIME") || option_equals(arg, "/FADE") ||
         option_equals(arg, "/PLAY") || option_equals(arg, "/START"))) {
      std::fprintf(messages, "corvandel: %s at the end has no value and is ignored\n", arg);
    }
    if (option_equals(arg, "/REC")) {
      o.record = 1;
      // A file name may be an absolute path; only an option word is not taken as one.
      if (has_next && (argv[i + 1][0] != '/' || !is_option_word(argv[i + 1]))) {
        o.record_file = argv[++i];
      }
    } else if (option_equals(arg, "/FAST")) {
      o.flags |= RECORDER_FAST;
    } else if (option_equals(arg, "/TIME")) {
      if (has_next) o.time = time_option("/TIME", argv[++i], "no time limit", messages);
    } else if (option_equals(arg, "/FADE")) {
      if (has_next) o.fade = time_option("/FADE", argv[++i], "no closing fade", messages);
    } else if (option_equals(arg, "/NOIDLE")) {
      o.no_idle = 1;
    } else if (option_equals(arg, "/PLAY")) {
      if (has_next) {
        o.playlist_file = argv[++i];
        o.playlist_given = 1;
      }
    } else if (option_equals(arg, "/START")) {
      if (has_next) o.start = time_option("/START", argv[++i], "the show's start", messages);
    } else if (messages) {
      std::fprintf(messages,
                   "corvandel: \"%s\" is not an option and is ignored (corvandel --help lists "
                   "the options)\n",
                   arg);
    }
  }
  return o;
}

void report_print(FILE* out, const Report& r) {
  std::fprintf(out, "Trous de son (sous-alimentations) : %lu\n", r.underruns);
  if (r.playlist_ignored > 0) {
    std::fprintf(out, "%s : %d ligne(s) ignoree(s) (scene absente de demo.exe)\n", r.playlist_file,
                 r.playlist_ignored);
  }
  if (r.recorded) {
    std::fprintf(out, "Enregistrement %s : %s\n", r.record_file,
                 recorder_status_text(r.record_status));
    unsigned long f = r.frames;
    std::fprintf(out, "%lu images, %lu,%02lu s\n", f, f / TICKS_PER_SECOND,
                 (f % TICKS_PER_SECOND) * 100 / TICKS_PER_SECOND);
  }
  std::fflush(out);
}

void usage_print(FILE* out) {
  std::fputs(
      "usage: corvandel [/REC [file]] [/FAST] [/TIME t] [/FADE t] [/START t] [/NOIDLE]\n"
      "                 [/PLAY file]\n"
      "       corvandel --help | --version\n"
      "\n"
      "Plays the CORVANDEL demo in a window until Escape is pressed, or records it.\n"
      "\n"
      "  /REC [file]  record the show to file (default DEMO.AVI) instead of playing it:\n"
      "               an AVI with ZMBV video, 320x200 at 70 frames per second, and 16-bit\n"
      "               mono PCM sound at 22050 Hz; needs no display and no sound card.\n"
      "               A name ending in .mp4 (H.264, AAC) or .webm (VP9, Opus) records\n"
      "               the same frames and sound at 1600x1200 for sharing instead\n"
      "  /FAST        with /REC: record as fast as possible instead of at real time\n"
      "  /TIME t      with /REC: length of the recording; the show loops until then\n"
      "  /FADE t      with /REC /TIME: length of the closing fade (default 3 s)\n"
      "  /START t     begin the show (and the recording) at show time t; with /REC\n"
      "               and no /TIME, t must lie within the show\n"
      "  /NOIDLE      spin instead of sleeping while waiting for the next frame\n"
      "  /PLAY file   the playlist (default DEMO.TXT): one scene number 0..9 a line\n"
      "  -h, --help   show this help and exit\n"
      "  --version    show the version and build date and exit\n"
      "\n"
      "Times are seconds (90) or minutes and seconds (1:30). Option words are\n"
      "case-insensitive; other arguments are ignored, with a line on standard error.\n"
      "\n"
      "Keys in the window: Escape ends the show, Space pauses and resumes it (not a\n"
      "recording), F12 writes the picture to corvandel-DATE-TIME.png (1600x1200) in\n"
      "the current directory, F11 or Alt+Enter toggles fullscreen. Left and Right\n"
      "go back and forward 10 seconds, Page Up and Page Down to the previous and\n"
      "next playlist entry, Home to the start; the title tells where the show is.\n"
      "\n"
      "Sound follows the BLASTER variable (default A220 I7 D1 H5 T6; H gives 16-bit\n"
      "sound); an empty or invalid value gives a silent show.\n"
      "\n"
      "When the show ends a short report in French goes to standard output: sound\n"
      "underruns, ignored playlist lines, and the recording's result and length.\n"
      "Exit status: 0 after playback or a finished recording; 1 when a recording\n"
      "failed, or when there is no display to play on (use /REC); 130 or 143 when\n"
      "SIGINT or SIGTERM ended a recording (its file is complete).\n",
      out);
}

void version_print(FILE* out) {
  std::fprintf(out, "%s %s (built %s)\n", CORVANDEL_NAME, CORVANDEL_VERSION, build_date_text());
}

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

namespace {
int show_run(const Options& options, FILE* out, bool (*machine_ready)()) {
  abort_set_takedown(abort_takedown);
  recording = uint32_t(options.record);
  idle_enabled = options.no_idle ? 0 : 1;

  playlist_load(options.playlist_file, SCENE_COUNT);
  notice_playlist(stderr, options.playlist_file, options.playlist_given != 0);

  // A recording that ends with the playlist cannot begin after its end: nothing is written.
  const uint32_t start_tick = seconds_to_ticks(options.start);
  if (recording && options.time == 0 && start_tick >= show_map_length()) {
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
  if (!machine_ready()) {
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
    if (options.time > 0) {
      timed_recording = 1;
      recorder_set_limits(seconds_to_ticks(options.time), seconds_to_ticks(options.fade));
    }
    open_status = recorder_open(options.record_file, options.flags);
    if (open_status != 0) quit_requested.store(1);
  }

  show_end_after_last(recording && !timed_recording);
  next_scene_callback = show_advance;
  if (start_tick > 0 && !quit_requested.load()) {
    // Playback loops: a start past the end is that far into the loop.
    seek_start_at(recording ? start_tick : start_tick % show_map_length(), recording != 0);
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

  Report report{
      underruns,           options.playlist_file,
      playlist_ignored(),  int(recording),
      options.record_file, recorder_status_known(open_status ? open_status : recorder_status()),
      recorder_frames()};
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

int corvandel_run(const Options& options, FILE* out, bool (*machine_ready)()) {
  // From here on SIGINT and SIGTERM end the show through its shutdown and report.
  platform_signals_install(&quit_requested);
  int status = show_run(options, out, machine_ready);
  platform_signals_remove();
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

void startup_reset() {
  recording = 0;
  timed_recording = 0;
}
