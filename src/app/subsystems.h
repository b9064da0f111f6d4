// The table of the program's subsystems: each row names one, with its set-up and takedown (the
// machine's: start-up runs them in order, shutdown in reverse) and its reset (back as at program
// start). The seek's rewind resets the show's rows; the tests reset every row the same way.
#pragma once
#include <cstdint>

#include "app/options.h"

struct SubsystemRow {
  const char* name;
  // Start-up, in table order; 0 when it started (a failure the show runs on is not one). Null:
  // nothing to start.
  int (*setup)(const Options& options);
  // Shutdown, in reverse table order; safe for a subsystem never set up. Null: nothing to stop.
  void (*takedown)();
  void (*reset)();  // back as at program start
  // Part of the show, not of the machine: reset when the show starts again from its beginning
  // (the machine, the card, the recorder, the sequencer and the playlist stay as they are).
  bool rewinds;
};

extern const SubsystemRow* const subsystem_rows;
extern const int SUBSYSTEM_COUNT;

// Start-up's rows in order. The first non-zero status stops the walk and is returned: only the
// recorder's open can fail so (then the rows after it are not set up).
int subsystems_setup(const Options& options);
// Every row's takedown, in reverse order.
void subsystems_takedown();
// The show's rows reset, in reverse order, then the show at position 0: what a seek runs from.
void subsystems_rewind();
// Tests: every row reset, in reverse order: the program as at its start.
void subsystems_reset();
