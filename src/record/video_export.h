// The share-ready recordings: H.264 and AAC in MP4 (`/REC show.mp4`), VP9 and Opus in WebM
// (`/REC show.webm`), written through FFmpeg's libraries. The recorder opens, feeds and closes
// it in place of the AVI file when the name asks for one of these formats; the build picks the
// backend: video_export_ffmpeg.cpp with FFmpeg, video_export_none.cpp without.
#pragma once
#include <cstdint>

#include "core/machine.h"
#include "record/recorder_status.h"

// Every source pixel becomes a 5x6 block: 1600x1200, square pixels, the 4:3 screen.
constexpr uint32_t EXPORT_SCALE_X = DISPLAY_SCALE_X;
constexpr uint32_t EXPORT_SCALE_Y = DISPLAY_SCALE_Y;
constexpr uint32_t EXPORT_WIDTH = DISPLAY_WIDTH;
constexpr uint32_t EXPORT_HEIGHT = DISPLAY_HEIGHT;

// The endings of the names that are exported, one per format, in the order of the backend's
// table of formats.
constexpr const char* EXPORT_SUFFIXES[] = {".mp4", ".webm"};
constexpr int EXPORT_FORMAT_COUNT = int(sizeof EXPORT_SUFFIXES / sizeof EXPORT_SUFFIXES[0]);

// The format a name asks for: the index in EXPORT_SUFFIXES of the ending it has, in any case;
// -1 when it has none of them (null included).
int video_export_format(const char* name);
// True when `name` ends in ".mp4" or ".webm", in any case: those names are exported.
bool video_export_wanted(const char* name);

// What this build lacks to export, as one line (null when it can export).
const char* video_export_missing();

// Creates the file and sets up the encoders; a RecorderStatus. On failure nothing stays open and
// the reason is kept (video_export_failure).
int video_export_open(const char* name);

// One recorded Tick: 320x200 palette indices, the 6-bit DAC palette to show them with, the
// fade factor (256 = unchanged, 0 = black, applied to the colour components as the AVI does),
// and the Tick's samples at AUDIO_RATE mono, already faded. A RecorderStatus; the first
// failure is kept.
int video_export_frame(const uint8_t* pixels, const uint8_t* palette, uint32_t fade,
                       const int16_t* audio, uint32_t samples);

// Drains the encoders, writes the trailer (the index at the front for MP4) and closes the
// file; frees everything. A RecorderStatus; REC_OK when nothing is open.
int video_export_close();

// The export's first failure since it was opened (its status REC_OK when none), with the
// system's error number or the export's own words.
const RecorderResult& video_export_failure();

// Tests: frees whatever is open without finishing the file.
void video_export_reset();
