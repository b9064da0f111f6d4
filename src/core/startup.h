// The program's entry: options, start-up, the main loop, shutdown and the French report.
#pragma once
#include <atomic>
#include <cstdint>
#include <cstdio>

extern std::atomic<uint32_t> quit_requested;
extern uint32_t recording;
extern uint32_t timed_recording;

constexpr uint32_t REC_FLAG_FAST = 1;  // bit 0 of the recorder flags: no pacing

struct Options {
  int record = 0;
  const char* record_file = "DEMO.AVI";
  uint32_t flags = 0;
  uint32_t time = 0;  // seconds, 0 = no limit
  uint32_t fade = 3;  // seconds
  int no_idle = 0;
  const char* playlist_file = "DEMO.TXT";
};

Options parse_options(int argc, const char* const* argv);
uint32_t parse_time(const char* text);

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

// Runs the whole program; returns the exit status. `out` receives the report.
int corvandel_main(int argc, const char* const* argv, FILE* out);

// Start-up, main loop, shutdown and report on the machine that `machine_ready` chooses (false:
// there is nothing to play the show on).
int corvandel_run(const Options& options, FILE* out, bool (*machine_ready)());

void startup_reset();  // tests: flags back to their values at program start
