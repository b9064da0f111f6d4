// Screenshots of the window (F12): the 320x200 picture through the DAC palette shown with it,
// scaled by nearest neighbour 5x across and 6x down to the 1600x1200 (4:3) picture the viewer
// sees, written as an 8-bit indexed PNG to a new file, never over an existing one; with the CRT
// look on, the picture through the look at 1600x1200 as a 24-bit PNG.
// The window thread asks for one; a worker thread of this unit writes it, so nothing waits.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>

#include "core/machine.h"
#include "platform/present.h"

constexpr int SCREENSHOT_SCALE_X = DISPLAY_SCALE_X;
constexpr int SCREENSHOT_SCALE_Y = DISPLAY_SCALE_Y;
constexpr int SCREENSHOT_WIDTH = DISPLAY_WIDTH;
constexpr int SCREENSHOT_HEIGHT = DISPLAY_HEIGHT;

enum class ScreenshotStatus {
  Written,       // the file is complete
  CannotCreate,  // no new file could be created (each name taken, or the folder refuses)
  WriteFailed,   // writing failed part-way (disk full?); the partial file is removed
  Busy,          // the previous screenshot is still being written: none taken
};
const char* screenshot_status_text(ScreenshotStatus status);

struct ScreenshotResult {
  ScreenshotStatus status = ScreenshotStatus::CannotCreate;
  char name[96] = {};  // the file's name (the last one tried when none was created)
  int error = 0;       // errno of the failure, 0 when there is none to tell
};

// Writes `pixels` (320x200 palette indices) through `dac` (256 entries of three 6-bit
// components) into `folder` as corvandel-YYYYMMDD-HHMMSS.png, the local time `when`; when that
// name is taken, corvandel-YYYYMMDD-HHMMSS-2.png and so on. With the CRT look, the picture
// through it; when the look's scaler cannot be allocated, nothing is written (CannotCreate,
// ENOMEM).
ScreenshotResult screenshot_write(const char* folder, const uint8_t* pixels, const uint8_t* dac,
                                  std::time_t when, PresentLook look = PresentLook::Clean);

// The window's key: copies the picture and writes it to the working directory on the worker
// thread, which then prints one line on standard error naming the file or telling why there is
// none. Returns false, having printed that line itself, while the previous one is still busy.
bool screenshot_take(const uint8_t* pixels, const uint8_t* dac,
                     PresentLook look = PresentLook::Clean);
// The last screenshot's outcome for a display ("Saved corvandel-20270105-101500.png", or why
// there is none) into `out`; returns how many outcomes there have been (0: none yet).
uint32_t screenshot_last_note(char* out, size_t size);
// Waits for a screenshot being written (the window closes).
void screenshot_finish();
// The line screenshot_take prints for a result, without its newline.
void screenshot_describe(const ScreenshotResult& result, char* out, size_t size);

// The PNG stream of the scaled picture into `file` (libpng on Linux, zlib on Windows: the same
// pixels); false when a write failed.
bool screenshot_png_write(FILE* file, const uint8_t* pixels, const uint8_t* dac);
// A 1600x1200 picture of 0xFFRRGGBB pixels as a 24-bit PNG stream into `file`.
bool screenshot_png_write_rgb(FILE* file, const uint32_t* picture);
