// The program's entry, above every subsystem: options, start-up, the main loop, shutdown and
// the French report. What the subsystems need from the options is handed to them here at
// start (the recorder's flags, whether the show ends after the last playlist entry, idling).
#pragma once
#include <cstdint>
#include <cstdio>

extern uint32_t recording;        // /REC was given
extern uint32_t timed_recording;  // /REC with a /TIME above 0

struct Options {
  int record = 0;
  const char* record_file = "DEMO.AVI";
  uint32_t flags = 0;  // the recorder's flags (RECORDER_FAST)
  uint32_t time = 0;   // seconds, 0 = no limit
  uint32_t fade = 3;   // seconds
  int no_idle = 0;
  const char* playlist_file = "DEMO.TXT";
  int playlist_given = 0;  // /PLAY named the file
  uint32_t start = 0;      // /START: seconds of show to begin at
};

// Parses the command line. With `messages`, an argument that is no option, a time that is not
// written as one, and an option word without its value each get a line there.
Options parse_options(int argc, const char* const* argv, FILE* messages = nullptr);
// Seconds; a value too large for 32 bits is held at the largest (4294967295).
uint32_t parse_time(const char* text);
// The text is a time as written in the usage: digits, or digits ':' digits.
bool time_well_formed(const char* text);
// A /TIME or /FADE value in Ticks; a time longer than 32 bits of Ticks is held at the most.
uint32_t seconds_to_ticks(uint32_t seconds);

// What the report prints, gathered at shutdown.
struct Report {
  unsigned long underruns;
  const char* playlist_file;
  int playlist_ignored;
  int recorded;  // the recording lines are printed
  const char* record_file;
  int record_status;
  unsigned long frames;
};
void report_print(FILE* out, const Report& report);

// --help and --version: the usage and "corvandel <version> (built <date>)".
void usage_print(FILE* out);
void version_print(FILE* out);

// Runs the whole program; returns the exit status. `out` receives the report. A recording that
// SIGINT or SIGTERM ended exits with 128 + the signal's number (130, 143).
int corvandel_main(int argc, const char* const* argv, FILE* out);

// Start-up, main loop, shutdown and report on the machine that `machine_ready` chooses (false:
// there is nothing to play the show on).
int corvandel_run(const Options& options, FILE* out, bool (*machine_ready)());

// Sound, the hooks, the keyboard and the timer are taken down in the order of the normal
// shutdown, then the display goes back to text mode. Safe for parts never started. Start-up
// hands it to program_abort as the way to take the machine down.
void machine_takedown();

void startup_reset();  // tests: flags back to their values at program start
