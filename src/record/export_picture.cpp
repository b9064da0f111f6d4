// The export's colour conversion and 5x6 scaling.
#include "record/export_picture.h"

#include <cstddef>
#include <cstring>

#include "record/export_module.h"

namespace export_ffmpeg {
void colour_table_build(const uint8_t* palette, uint32_t fade, ColourTable& t) {
  constexpr double KR = 0.2126;
  constexpr double KB = 0.0722;
  for (int i = 0; i < DAC_COLOURS; ++i) {
    // The components exactly as the AVI's 32-bit frame holds them.
    double r = double((dac_to_8bit(palette[3 * i]) * fade) >> 8);
    double g = double((dac_to_8bit(palette[3 * i + 1]) * fade) >> 8);
    double b = double((dac_to_8bit(palette[3 * i + 2]) * fade) >> 8);
    double y = KR * r + (1 - KR - KB) * g + KB * b;
    t.luma[i] = uint8_t(16.5 + y * 219 / 255);
    t.cb[i] = int32_t((128 + (b - y) / (2 * (1 - KB)) * 224 / 255) * 256 + 0.5);
    t.cr[i] = int32_t((128 + (r - y) / (2 * (1 - KR)) * 224 / 255) * 256 + 0.5);
  }
}

void picture_fill(const uint8_t* pixels, const ColourTable& t, AVFrame* f) {
  for (uint32_t sy = 0; sy < uint32_t(SCREEN_HEIGHT); ++sy) {
    const uint8_t* src = pixels + sy * SCREEN_WIDTH;
    uint8_t* luma = f->data[0] + ptrdiff_t(sy * EXPORT_SCALE_Y) * f->linesize[0];
    for (uint32_t sx = 0; sx < uint32_t(SCREEN_WIDTH); ++sx) {
      std::memset(luma + sx * EXPORT_SCALE_X, t.luma[src[sx]], EXPORT_SCALE_X);
    }
    for (uint32_t k = 1; k < EXPORT_SCALE_Y; ++k) {
      std::memcpy(luma + ptrdiff_t(k) * f->linesize[0], luma, EXPORT_WIDTH);
    }
    uint32_t chroma_row = sy * EXPORT_SCALE_Y / 2;
    uint8_t* cb = f->data[1] + ptrdiff_t(chroma_row) * f->linesize[1];
    uint8_t* cr = f->data[2] + ptrdiff_t(chroma_row) * f->linesize[2];
    for (uint32_t cx = 0; cx < EXPORT_WIDTH / 2; ++cx) {
      uint8_t a = src[2 * cx / EXPORT_SCALE_X];
      uint8_t b = src[(2 * cx + 1) / EXPORT_SCALE_X];
      cb[cx] = uint8_t((t.cb[a] + t.cb[b] + 256) >> 9);
      cr[cx] = uint8_t((t.cr[a] + t.cr[b] + 256) >> 9);
    }
    for (uint32_t k = 1; k < EXPORT_SCALE_Y / 2; ++k) {
      std::memcpy(cb + ptrdiff_t(k) * f->linesize[1], cb, EXPORT_WIDTH / 2);
      std::memcpy(cr + ptrdiff_t(k) * f->linesize[2], cr, EXPORT_WIDTH / 2);
    }
  }
}
}  // namespace export_ffmpeg
