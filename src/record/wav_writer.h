// The sound alone as a WAV file (`/REC show.wav`): the recording's own samples, 16-bit mono at
// 22050 Hz, byte for byte the AVI's sound track, written by the program itself (no FFmpeg).
// One chapter per playlist entry follows the samples as cue points with their labels ("cue "
// and a LIST "adtl" of "labl" chunks), which players and ffprobe read as chapters. The sizes
// in the header are brought up to date every second, so that a recording cut off keeps what
// it wrote.
#pragma once
#include <cstdint>

#include "record/recorder_status.h"

// True when `name` ends in ".wav", in any case.
bool wav_wanted(const char* name);
// Creates the file and writes its header: a RecorderStatus.
int wav_open(const char* name);
// One recorded Tick's samples: a RecorderStatus. Past the size guard the recording stops
// (REC_SIZE_LIMIT, nothing written).
int wav_frame(const int16_t* samples, uint32_t count);
// The next samples start a chapter named `title` (UTF-8).
int wav_chapter(const char* title);
// Writes the cue points and their labels, sets the sizes and closes the file: a RecorderStatus.
int wav_close();
// The samples written so far.
uint64_t wav_samples();
// Tests: closes the file as it stands and frees everything.
void wav_reset();
