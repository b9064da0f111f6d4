// The command line: the option words and their values as the program takes them, the usage that
// --help prints and the version line of --version.
#pragma once
#include <cstdint>
#include <cstdio>

#include "platform/present.h"

struct Options {
  bool record = false;
  const char* record_file = "DEMO.AVI";
  uint32_t flags = 0;  // the recorder's flags (RECORDER_FAST)
  uint32_t time = 0;   // seconds, 0 = no limit
  uint32_t fade = 3;   // seconds
  // /TIME, /FADE and /FAST as written, each once, in the order given (they need /REC).
  const char* recording_only[3] = {};
  int recording_only_count = 0;
  bool no_idle = false;
  const char* playlist_file = "DEMO.TXT";
  bool playlist_given = false;             // /PLAY named the file
  uint32_t start = 0;                      // /START: seconds of show to begin at
  PresentMode scale = PresentMode::Sharp;  // /SCALE: how the window fills its size
  PresentLook look = PresentLook::Clean;   // /LOOK: the clean picture or a VGA monitor's
};

// Parses the command line. With `messages`, an argument that is no option, a time that is not
// written as one, and an option word without its value each get a line there.
Options parse_options(int argc, const char* const* argv, FILE* messages = nullptr);
// Seconds; a value too large for 32 bits is held at the largest (4294967295).
// Without /REC: one line on `messages` for each of /TIME, /FADE and /FAST given, ignored.
void notice_recording_only(FILE* messages, const Options& options);
uint32_t parse_time(const char* text);
// The text is a time as written in the usage: digits, or digits ':' digits.
bool time_well_formed(const char* text);
// A /TIME or /FADE value in Ticks; a time longer than 32 bits of Ticks is held at the most.
uint32_t seconds_to_ticks(uint32_t seconds);

// --help and --version: the usage and "corvandel <version> (built <date>)".
void usage_print(FILE* out);
void version_print(FILE* out);
