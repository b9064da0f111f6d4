// The sound alone as a WAV file (`/REC show.wav`): the recording's own samples, 16-bit mono at
// 22050 Hz, byte for byte the AVI's sound track, written by the program itself (no FFmpeg).
// One chapter per playlist entry follows the samples as cue points with their labels ("cue "
// and a LIST "adtl" of "labl" chunks), which players and ffprobe read as chapters. The sizes
// in the header are brought up to date every second, so that a recording cut off keeps what
// it wrote. The recorder writes it through its row, wav_frame_writer (record/frame_writer.h).
#pragma once

// True when `name` ends in ".wav", in any case.
bool wav_wanted(const char* name);
