// The share-ready recordings: H.264 and AAC in MP4 (`/REC show.mp4`), AV1 and Opus in WebM
// (`/REC show.webm`), and the sound alone in FLAC (`/REC show.flac`) or Ogg Opus
// (`/REC show.opus`), written through FFmpeg's libraries. The recorder opens, feeds and closes
// it in place of the AVI file when the name asks for one of these formats. The build picks the
// backend: on the desktop with FFmpeg, video_export_module.cpp, which loads the module built
// from video_export_ffmpeg.cpp (corvandel-export.so) the first time it is needed; without
// FFmpeg (and in the browser), video_export_none.cpp.
#pragma once
#include <cstdint>

#include "core/machine.h"
#include "record/export_module.h"
#include "record/recorder_status.h"

// The format a name asks for: the index in EXPORT_SUFFIXES of the ending it has, in any case;
// -1 when it has none of them (null included).
int video_export_format(const char* name);
// True when `name` ends in ".mp4", ".webm", ".flac" or ".opus", in any case: those names are
// exported.
bool video_export_wanted(const char* name);

// True when `name` has an ending (a dot in its last part, after its first character) that is
// none of the recordings' (.avi, .wav, .mp4, .webm, .flac, .opus, in any case): such a name
// records an AVI all the same.
bool recording_ending_unknown(const char* name);

// What this program lacks to export, as one line (null when it can export). On the desktop the
// first call loads the export module.
const char* video_export_missing();

// Creates the file and sets up the encoders; a RecorderStatus. On failure nothing stays open and
// the reason is kept (video_export_failure).
int video_export_open(const char* name);

// One recorded Tick: 320x200 palette indices, the 6-bit DAC palette to show them with, the
// fade factor (256 = unchanged, 0 = black, applied to the colour components as the AVI does),
// and the Tick's samples at 22050 Hz mono, already faded; `repeat` when the picture is exactly
// the one before (the encoder codes it as a skip). A RecorderStatus; the
// first failure is kept (video_export_failure).
int video_export_frame(const uint8_t* pixels, const uint8_t* palette, uint32_t fade,
                       const int16_t* audio, uint32_t samples, bool repeat);

// The next frame starts a chapter named `title` (UTF-8). A RecorderStatus.
int video_export_chapter(const char* title);

// Drains the encoders, writes the trailer and closes the file, then puts it in its final form
// (the MP4 with one index at the front, the chapters); frees everything. A RecorderStatus; REC_OK
// when nothing is open.
int video_export_close();
// After video_export_close: the frames the file holds.
uint32_t video_export_frames_kept();

// The export's first failure since it was opened (its status REC_OK when none), with the
// system's error number or the export's own words.
const RecorderResult& video_export_failure();

// Tests: frees whatever is open without finishing the file.
void video_export_reset();
