// The report on standard output when the show ends (in French: sound underruns, ignored
// playlist lines, the recording's result and length), and the show time written as the report
// and the progress line write it: seconds with two decimals after a comma.
#pragma once
#include <cstdint>
#include <cstdio>

// What the report prints, gathered at shutdown.
struct Report {
  unsigned long underruns;
  const char* playlist_file;
  int playlist_ignored;
  bool recorded;  // the recording lines are printed
  const char* record_file;
  int record_status;
  unsigned long frames;
};
void report_print(FILE* out, const Report& report);
// The program's answer on `out` (the report, --help, --version) reached it: `status` when it
// did; else a line on standard error that says why and 1, as a write error must not pass for
// success.
int report_output_status(FILE* out, int status);

// `ticks` of show time as seconds with a decimal comma and two decimals, rounded down: "2,01".
struct SecondsText {
  char text[24];
};
SecondsText seconds_text(unsigned long ticks);
