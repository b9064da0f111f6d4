// The command line: the option words, their values and the lines about what is not taken, and
// the answers to --help and --version.
#include "app/options.h"

#include <algorithm>

#include "core/machine.h"
#include "core/version.h"
#include "record/recorder.h"
#include "text/text_draw.h"
#include "timer/tick_clock.h"

namespace {
// The usage below states the machine's numbers as they are.
static_assert(SCREEN_WIDTH == 320 && SCREEN_HEIGHT == 200 && TICKS_PER_SECOND == 70 &&
                  MIX_RATE == 22050 && DISPLAY_WIDTH == 1600 && DISPLAY_HEIGHT == 1200,
              "the usage text names these numbers");

// Option words are the same in either case of their ASCII letters.
bool option_equals(const char* arg, const char* word) {
  for (;; ++arg, ++word) {
    const char a = ascii_lower(*arg);
    const char w = ascii_lower(*word);
    if (a != w) return false;
    if (a == '\0') return true;
  }
}

constexpr const char* OPTION_WORDS[] = {"/REC",  "/FAST",  "/TIME",  "/FADE", "/NOIDLE",
                                        "/PLAY", "/START", "/SCALE", "/LOOK"};

bool is_option_word(const char* arg) {
  for (const char* word : OPTION_WORDS) {
    if (option_equals(arg, word)) return true;
  }
  return false;
}

// Decimal digits from `c` on, held at the largest 32-bit value; `c` ends past them.
uint64_t read_digits(const char*& c) {
  uint64_t value = 0;
  while (*c >= '0' && *c <= '9') {
    value = std::min<uint64_t>(value * 10 + uint64_t(*c++ - '0'), UINT32_MAX);
  }
  return value;
}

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

// A /SCALE or /LOOK value: one of `names` (in either case), else a line and `*chosen` as it was.
template <class Choice, size_t N>
void choice_option(const char* word, const char* text, const char* const (&names)[N],
                   const char* listed, Choice* chosen, FILE* messages) {
  for (size_t k = 0; k < N; ++k) {
    if (option_equals(text, names[k])) {
      *chosen = Choice(k);
      return;
    }
  }
  if (messages) {
    std::fprintf(messages, "corvandel: %s \"%s\" is not %s and is ignored\n", word, text, listed);
  }
}

// In the order of PresentMode and PresentLook.
constexpr const char* SCALE_NAMES[] = {"sharp", "integer", "nearest"};
constexpr const char* LOOK_NAMES[] = {"clean", "crt"};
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

Options parse_options(int argc, const char* const* argv, FILE* messages) {
  Options o;
  // The recording's own options, as written, in the order given: without /REC they do nothing.
  auto note_recording_only = [&o](const char* arg) {
    for (int k = 0; k < o.recording_only_count; ++k) {
      if (option_equals(o.recording_only[k], arg)) return;
    }
    if (o.recording_only_count < 3) o.recording_only[o.recording_only_count++] = arg;
  };
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    bool has_next = i + 1 < argc;
    if (messages && !has_next &&
        (option_equals(arg, "/TIME") || option_equals(arg, "/FADE") ||
         option_equals(arg, "/PLAY") || option_equals(arg, "/START") ||
         option_equals(arg, "/SCALE") || option_equals(arg, "/LOOK"))) {
      std::fprintf(messages, "corvandel: %s at the end has no value and is ignored\n", arg);
    }
    if (option_equals(arg, "/REC")) {
      o.record = true;
      // A file name may be an absolute path; only an option word is not taken as one.
      if (has_next && (argv[i + 1][0] != '/' || !is_option_word(argv[i + 1]))) {
        o.record_file = argv[++i];
      }
    } else if (option_equals(arg, "/FAST")) {
      o.flags |= RECORDER_FAST;
      note_recording_only(arg);
    } else if (option_equals(arg, "/TIME")) {
      if (has_next) o.time = time_option("/TIME", argv[++i], "no time limit", messages);
      if (has_next) note_recording_only(arg);
    } else if (option_equals(arg, "/FADE")) {
      if (has_next) o.fade = time_option("/FADE", argv[++i], "no closing fade", messages);
      if (has_next) note_recording_only(arg);
    } else if (option_equals(arg, "/NOIDLE")) {
      o.no_idle = true;
    } else if (option_equals(arg, "/PLAY")) {
      if (has_next) {
        o.playlist_file = argv[++i];
        o.playlist_given = true;
      }
    } else if (option_equals(arg, "/START")) {
      if (has_next) o.start = time_option("/START", argv[++i], "the show's start", messages);
    } else if (option_equals(arg, "/SCALE")) {
      if (has_next) {
        choice_option("/SCALE", argv[++i], SCALE_NAMES, "sharp, integer or nearest", &o.scale,
                      messages);
      }
    } else if (option_equals(arg, "/LOOK")) {
      if (has_next)
        choice_option("/LOOK", argv[++i], LOOK_NAMES, "clean or crt", &o.look, messages);
    } else if (messages) {
      std::fprintf(messages,
                   "corvandel: \"%s\" is not an option and is ignored (corvandel --help lists "
                   "the options)\n",
                   arg);
    }
  }
  return o;
}

void notice_recording_only(FILE* messages, const Options& o) {
  if (o.record) return;
  for (int k = 0; k < o.recording_only_count; ++k) {
    std::fprintf(messages, "corvandel: %s applies only to a recording (/REC) and is ignored\n",
                 o.recording_only[k]);
  }
}

void usage_print(FILE* out) {
  std::fputs(
      "usage: corvandel [/REC [file]] [/FAST] [/TIME t] [/FADE t] [/START t] [/NOIDLE]\n"
      "                 [/PLAY file] [/SCALE mode] [/LOOK look]\n"
      "       corvandel --help | --version\n"
      "\n"
      "Plays the CORVANDEL demo in a window until Escape is pressed, or records it.\n"
      "\n"
      "  /REC [file]  record the show to file (default DEMO.AVI) instead of playing it:\n"
      "               an AVI with ZMBV video, 320x200 at 70 frames per second, and 16-bit\n"
      "               mono PCM sound at 22050 Hz; needs no display and no sound card.\n"
      "               A name ending in .mp4 (H.264, AAC) or .webm (AV1, Opus) records\n"
      "               the same frames and sound at 1600x1200, 70 frames per second, for\n"
      "               sharing; .wav (PCM), .flac or .opus records the sound alone. Any\n"
      "               other name (.avi or none of these) records the AVI\n"
      "  /FAST        with /REC: record as fast as possible instead of at real time\n"
      "  /TIME t      with /REC: length of the recording; the show loops until then\n"
      "  /FADE t      with /REC /TIME: length of the closing fade (default 3 s)\n"
      "  /START t     begin the show (and the recording) at show time t; with /REC\n"
      "               and no /TIME, t must lie within the show\n"
      "  /NOIDLE      spin instead of sleeping while waiting for the next frame\n"
      "  /PLAY file   the playlist (default DEMO.TXT): one scene number 0..9 a line\n"
      "  /SCALE mode  how the window fills its size: sharp (default: every pixel the\n"
      "               same size, edges blended by at most one pixel), integer (whole\n"
      "               multiples, letterboxed) or nearest (nearest neighbour)\n"
      "  /LOOK look   clean (default) or crt: a VGA monitor's scanlines and mask\n"
      "  -h, --help   show this help and exit\n"
      "  --version    show the version and build date and exit\n"
      "\n"
      "Times are seconds (90) or minutes and seconds (1:30). Option words are\n"
      "case-insensitive; other arguments are ignored, with a line on standard error.\n"
      "\n"
      "Keys in the window: Escape ends the show, Space pauses and resumes it (not a\n"
      "recording), F12 writes the picture to corvandel-DATE-TIME.png (1600x1200) in\n"
      "the current directory (through the CRT look while it is on), F9 cycles the\n"
      "scaling modes, F10 toggles the CRT look, F11 or Alt+Enter toggles fullscreen.\n"
      "Left and Right go back and forward 10 seconds, Page Up and Page Down to the\n"
      "previous and next playlist entry, Home to the start; the title tells where\n"
      "the show is.\n"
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
