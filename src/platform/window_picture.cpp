// The picture handed from the show thread to a window's thread, its colours and its screenshot.
#include "platform/window_picture.h"

#include <cstdio>
#include <cstring>

#include "platform/screenshot.h"

void window_picture_reset(WindowPicture& picture) {
  std::lock_guard lock(picture.mutex);
  picture.pending = false;
  picture.any = false;
}

WindowPictureHandOver window_picture_hand_over(WindowPicture& picture, const uint8_t* pixels,
                                               const uint8_t* dac) {
  WindowPictureHandOver result;
  std::lock_guard lock(picture.mutex);
  if (picture.any && std::memcmp(picture.pixels, pixels, sizeof picture.pixels) == 0 &&
      std::memcmp(picture.dac, dac, sizeof picture.dac) == 0) {
    return result;
  }
  std::memcpy(picture.pixels, pixels, sizeof picture.pixels);
  std::memcpy(picture.dac, dac, sizeof picture.dac);
  picture.any = true;
  result.changed = true;
  result.was_pending = picture.pending;
  picture.pending = true;
  return result;
}

uint32_t dac_to_argb(const uint8_t* entry) {
  return 0xFF000000u | uint32_t(dac_to_8bit(entry[0])) << 16 |
         uint32_t(dac_to_8bit(entry[1])) << 8 | dac_to_8bit(entry[2]);
}

bool window_picture_take(WindowPicture& picture, uint8_t* pixels, uint32_t* colours) {
  if (!picture.pending) return false;
  picture.pending = false;
  std::memcpy(pixels, picture.pixels, sizeof picture.pixels);
  for (int i = 0; i < DAC_COLOURS; ++i) colours[i] = dac_to_argb(picture.dac + 3 * i);
  return true;
}

void window_picture_screenshot(WindowPicture& picture) {
  uint8_t pixels[SCREEN_PIXELS];
  uint8_t dac[DAC_BYTES];
  {
    std::lock_guard lock(picture.mutex);
    if (!picture.any) {
      std::fprintf(stderr, "corvandel: no screenshot: no picture shown yet\n");
      return;
    }
    std::memcpy(pixels, picture.pixels, sizeof pixels);
    std::memcpy(dac, picture.dac, sizeof dac);
  }
  screenshot_take(pixels, dac, window_style().look);
}
