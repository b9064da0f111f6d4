// The calls between the program and its export module, corvandel-export.so: the MP4, WebM, FLAC
// and Ogg Opus writers built on FFmpeg's libraries. The program links none of FFmpeg: it loads
// the module with dlopen the first time a recording's name asks for one of these formats
// (record/video_export_module.cpp), so that playback and AVI recordings map no FFmpeg library.
// Both sides are built from the same tree; `abi` guards against a module of another build.
#pragma once
#include <cstdint>

#include "core/machine.h"

// Every source pixel becomes a 5x6 block: 1600x1200, square pixels, the 4:3 screen.
constexpr uint32_t EXPORT_SCALE_X = DISPLAY_SCALE_X;
constexpr uint32_t EXPORT_SCALE_Y = DISPLAY_SCALE_Y;
constexpr uint32_t EXPORT_WIDTH = DISPLAY_WIDTH;
constexpr uint32_t EXPORT_HEIGHT = DISPLAY_HEIGHT;

// The endings of the names that are exported, one per format, in the order of the module's
// table of formats.
constexpr const char* EXPORT_SUFFIXES[] = {".mp4", ".webm", ".flac", ".opus"};
constexpr int EXPORT_FORMAT_COUNT = int(sizeof EXPORT_SUFFIXES / sizeof EXPORT_SUFFIXES[0]);

constexpr uint32_t EXPORT_MODULE_ABI = 3;
constexpr const char* EXPORT_MODULE_FILE = "corvandel-export.so";
constexpr const char* EXPORT_MODULE_ENTRY = "corvandel_export_module";

// What the module tells the program: a failure kept with the recording's result, by the
// system's error number or in the module's own words.
struct ExportHost {
  void (*fail)(int status, int error_number);
  void (*fail_because)(int status, const char* reason);
};

// One recorded Tick as the module takes it. `pixels` is null for a sound-only file.
struct ExportFrame {
  const uint8_t* pixels;   // 320x200 palette indices
  const uint8_t* palette;  // 768 bytes of 6-bit DAC components
  uint32_t fade;           // 256 = unchanged, 0 = black
  const int16_t* audio;    // the Tick's samples at 22050 Hz, mono, already faded
  uint32_t samples;
  bool repeat;  // the picture is exactly the one before (pixels, palette and fade)
};

struct ExportModule {
  uint32_t abi;
  // Whether the module writes names like this one (".mp4", ".webm", ".flac", ".opus").
  bool (*handles)(const char* name);
  // Creates the file and sets up the encoders: a RecorderStatus.
  int (*open)(const char* name, const ExportHost* host);
  // A RecorderStatus.
  int (*frame)(const ExportFrame* frame);
  // The next frame starts a chapter with this title (UTF-8).
  int (*chapter)(const char* title);
  // Drains the encoders and finishes the file: a RecorderStatus.
  int (*close)();
  // Frees whatever is open without finishing the file.
  void (*reset)();
  // After close: the Ticks the file holds (all that were handed over, unless a write failed).
  uint32_t (*frames_kept)();
};

using ExportModuleEntry = const ExportModule* (*)();
