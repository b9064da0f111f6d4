// Screenshots as PNG through libpng: an 8-bit indexed picture, the DAC's colours its palette, or
// a 24-bit one (the CRT look).
#include <png.h>

#include <csetjmp>

#include "core/machine.h"
#include "platform/screenshot.h"

namespace {
// The DAC's 6-bit components widen to 8 bits as a VGA's converter shows them (as the window).

// libpng's errors end the write through its jump buffer; they say no more than "it failed".
[[noreturn]] void png_fail(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void png_warn(png_structp, png_const_charp) {}
}  // namespace

bool screenshot_png_write(FILE* file, const uint8_t* pixels, const uint8_t* dac) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, png_fail, png_warn);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  // Set before the jump point: setjmp keeps no changes made to locals after it.
  png_byte row[SCREENSHOT_WIDTH];
  png_color colours[256];
  for (int i = 0; i < 256; ++i) {
    colours[i] = {dac_to_8bit(dac[3 * i]), dac_to_8bit(dac[3 * i + 1]),
                  dac_to_8bit(dac[3 * i + 2])};
  }
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, SCREENSHOT_WIDTH, SCREENSHOT_HEIGHT, 8, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, colours, 256);
  png_write_info(png, info);
  for (int y = 0; y < SCREEN_HEIGHT; ++y) {
    const uint8_t* source = pixels + y * SCREEN_WIDTH;
    for (int x = 0; x < SCREENSHOT_WIDTH; ++x) row[x] = source[x / SCREENSHOT_SCALE_X];
    for (int repeat = 0; repeat < SCREENSHOT_SCALE_Y; ++repeat) png_write_row(png, row);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

bool screenshot_png_write_rgb(FILE* file, const uint32_t* picture) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, png_fail, png_warn);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  static thread_local png_byte row[3 * SCREENSHOT_WIDTH];
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, SCREENSHOT_WIDTH, SCREENSHOT_HEIGHT, 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < SCREENSHOT_HEIGHT; ++y) {
    const uint32_t* source = picture + size_t(y) * SCREENSHOT_WIDTH;
    for (int x = 0; x < SCREENSHOT_WIDTH; ++x) {
      row[3 * x] = png_byte(source[x] >> 16);
      row[3 * x + 1] = png_byte(source[x] >> 8);
      row[3 * x + 2] = png_byte(source[x]);
    }
    png_write_row(png, row);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}
