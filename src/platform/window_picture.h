// The picture a window backend (SDL2, Windows) hands from the show thread to its own window
// thread: the 320x200 palette indices with the DAC palette shown with them, the DAC widened to
// the window's 32-bit colours, and the screenshot (F12) of the picture last handed over.
// Called by src/platform/sdl.cpp and src/platform/windows.cpp.
#pragma once
#include <cstdint>
#include <mutex>

#include "core/machine.h"
#include "platform/present_style.h"

struct WindowPicture {
  std::mutex mutex;      // guards what follows
  bool pending = false;  // handed over and not taken by the window yet
  bool any = false;      // pixels and dac hold a picture handed over before
  uint8_t pixels[SCREEN_PIXELS] = {};
  uint8_t dac[DAC_BYTES] = {};
};

// The window opens: no picture handed over yet.
void window_picture_reset(WindowPicture& picture);

// Show thread: hands over `pixels` with `dac`. A picture whose pixels and colours equal the last
// one handed over changes nothing (`changed` false). `was_pending`: the window had not taken the
// picture before this one yet.
struct WindowPictureHandOver {
  bool changed = false;
  bool was_pending = false;
};
WindowPictureHandOver window_picture_hand_over(WindowPicture& picture, const uint8_t* pixels,
                                               const uint8_t* dac);

// The DAC's 6-bit components widened to 8 bits as a VGA's converter shows them: 0xFFRRGGBB.
uint32_t dac_to_argb(const uint8_t* entry);

// Window thread, with `picture.mutex` held: takes the pending picture, its palette indices into
// `pixels` and its DAC's colours as 0xFFRRGGBB into `colours`; false when none is pending.
bool window_picture_take(WindowPicture& picture, uint8_t* pixels, uint32_t* colours);

// Window thread: the picture last handed over goes to the screenshot's worker, or one line on
// standard error says that there is none yet.
void window_picture_screenshot(WindowPicture& picture);
