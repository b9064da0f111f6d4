// The progress line of a recording: when standard error is a terminal, one line there that
// updates a few times a second (frames written, show time recorded, and without pacing the
// speed as a multiple of real time) and is cleared when the recording ends. The main loop
// drives it; standard output and the report never see it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

// The line's text for `frames` written in `wall_ms` milliseconds; `fast` adds the speed.
void progress_format(char* out, size_t size, uint32_t frames, uint64_t wall_ms, bool fast);

// `to` is where the line goes (standard error); nothing is written unless it is a terminal.
void progress_begin(FILE* to, bool fast);
void progress_update(uint32_t frames);  // every 200 ms from the start, not more often
void progress_end();                    // clears the line if one was written
// While /START runs the show forward: `done` of `target` Ticks of show, every 200 ms.
void progress_forward(uint32_t done, uint32_t target);
void progress_forward_format(char* out, size_t size, uint32_t done, uint32_t target);
