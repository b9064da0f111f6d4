// The program's entry, above every subsystem: start-up, the main loop, shutdown and the report.
// What the subsystems need from the options is handed to them here at start (the recorder's
// flags, whether the show ends after the last playlist entry, idling).
#pragma once
#include <cstdio>

#include "app/options.h"

// Runs the whole program; returns the exit status. `out` receives the report. A recording that
// SIGINT or SIGTERM ended exits with 128 + the signal's number (130, 143).
int corvandel_main(int argc, const char* const* argv, FILE* out);

// Chooses and opens the machine the show runs on; false: there is nothing to run it on (no
// display, and the show is not recorded).
using MachineChoice = bool (*)(bool recording);

// Start-up, main loop, shutdown and report on the machine that `machine_ready` chooses.
int corvandel_run(const Options& options, FILE* out, MachineChoice machine_ready);

// The recorder, sound, the hooks, the keyboard and the timer are taken down in the order of the
// normal shutdown (the subsystems' rows in reverse), then the display goes back to text mode.
// Safe for parts never started. Start-up hands it to program_abort as the way to take the
// machine down.
void machine_takedown();
