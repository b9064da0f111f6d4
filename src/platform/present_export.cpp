// The export's scaling step: the AVI frame's 32-bit picture into the export's BT.709
// studio-range YUV 4:2:0 planes, at 1600x1200 as plain 5x6 blocks or through a scaler at any
// other size or look; and the sharp mode's fragment shader for a GPU path.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "platform/present.h"

namespace {

constexpr double KR = 0.2126;  // BT.709
constexpr double KB = 0.0722;
constexpr int EXPORT_2160_WIDTH = 2880;
constexpr int EXPORT_2160_HEIGHT = 2160;

// One colour's luma, and its chroma in 1/256 steps so that two or four can be averaged before
// rounding; computed as the 1600x1200 export has always computed them.
struct Yuv {
  uint8_t y;
  int32_t cb, cr;
};

Yuv yuv_exact(uint32_t c) {
  const double r = double((c >> 16) & 0xFF);
  const double g = double((c >> 8) & 0xFF);
  const double b = double(c & 0xFF);
  const double y = KR * r + (1 - KR - KB) * g + KB * b;
  Yuv o;
  o.y = uint8_t(16.5 + y * 219 / 255);
  o.cb = int32_t((128 + (b - y) / (2 * (1 - KB)) * 224 / 255) * 256 + 0.5);
  o.cr = int32_t((128 + (r - y) / (2 * (1 - KR)) * 224 / 255) * 256 + 0.5);
  return o;
}

// The same in 16-bit fixed point for pictures of blended colours (within one step of the
// exact values).
struct YuvFixed {
  int32_t yr, yg, yb, cbr, cbg, cbb, crr, crg, crb;
};

constexpr int32_t fixed16(double v) { return int32_t(v * 65536 + (v < 0 ? -0.5 : 0.5)); }

constexpr YuvFixed yuv_fixed() {
  constexpr double KG = 1 - KR - KB;
  constexpr double LS = 219.0 / 255;
  constexpr double CB = 224.0 / 255 / (2 * (1 - KB));
  constexpr double CR = 224.0 / 255 / (2 * (1 - KR));
  return YuvFixed{fixed16(KR * LS),       fixed16(KG * LS),  fixed16(KB * LS),
                  fixed16(-KR * CB),      fixed16(-KG * CB), fixed16((1 - KB) * CB),
                  fixed16((1 - KR) * CR), fixed16(-KG * CR), fixed16(-KB * CR)};
}
constexpr YuvFixed YUV_FIXED = yuv_fixed();

// Two rows of the picture into two luma rows and one chroma row, each 2x2 block at once.
void planes_pair(const uint32_t* top, const uint32_t* bottom, int width, uint8_t* luma_top,
                 uint8_t* luma_bottom, uint8_t* cb, uint8_t* cr) {
  const YuvFixed& k = YUV_FIXED;
  for (int x = 0; x < width; x += 2) {
    const uint32_t quad[4] = {top[x], top[x + 1], bottom[x], bottom[x + 1]};
    uint8_t* lumas[4] = {luma_top + x, luma_top + x + 1, luma_bottom + x, luma_bottom + x + 1};
    int32_t sb = 0, sr = 0;  // the four samples' chroma less 128, in 1/65536
    for (int i = 0; i < 4; ++i) {
      const int32_t r = int32_t((quad[i] >> 16) & 0xFF);
      const int32_t g = int32_t((quad[i] >> 8) & 0xFF);
      const int32_t b = int32_t(quad[i] & 0xFF);
      *lumas[i] = uint8_t((k.yr * r + k.yg * g + k.yb * b + 16 * 65536 + 32768) >> 16);
      sb += k.cbr * r + k.cbg * g + k.cbb * b;
      sr += k.crr * r + k.crg * g + k.crb * b;
    }
    // 128 + the mean of the four, rounded.
    cb[x / 2] = uint8_t(std::clamp((sb + 4 * 128 * 65536 + 2 * 65536) >> 18, 0, 255));
    cr[x / 2] = uint8_t(std::clamp((sr + 4 * 128 * 65536 + 2 * 65536) >> 18, 0, 255));
  }
}

// A pair of rows equal to the pair above it (most of a scaled picture's rows repeat) is copied.
void planes_from_rgb(const uint32_t* rgb, int width, int height, const ExportPlanes& out) {
  const size_t row_bytes = size_t(width) * sizeof *rgb;
  for (int y = 0; y < height; y += 2) {
    const uint32_t* top = rgb + size_t(y) * size_t(width);
    const uint32_t* bottom = top + width;
    uint8_t* luma_top = out.y + ptrdiff_t(y) * out.y_pitch;
    uint8_t* luma_bottom = luma_top + out.y_pitch;
    uint8_t* cb = out.cb + ptrdiff_t(y / 2) * out.cb_pitch;
    uint8_t* cr = out.cr + ptrdiff_t(y / 2) * out.cr_pitch;
    if (y > 0 && std::memcmp(top - 2 * width, top, 2 * row_bytes) == 0) {
      std::memcpy(luma_top, luma_top - 2 * ptrdiff_t(out.y_pitch), size_t(width));
      std::memcpy(luma_bottom, luma_bottom - 2 * ptrdiff_t(out.y_pitch), size_t(width));
      std::memcpy(cb, cb - out.cb_pitch, size_t(width / 2));
      std::memcpy(cr, cr - out.cr_pitch, size_t(width / 2));
      continue;
    }
    planes_pair(top, bottom, width, luma_top, luma_bottom, cb, cr);
  }
}

// Each source pixel a 5x6 luma block. Chroma has one sample per 2x2 luma pixels; six rows are
// three chroma rows, but five columns are two and a half chroma columns, so every fifth chroma
// sample straddles two source pixels and takes the mean of their chroma.
void planes_5x6(const uint32_t* source, const ExportPlanes& out) {
  static_assert(DISPLAY_SCALE_Y % 2 == 0 && DISPLAY_WIDTH % 2 == 0);
  Yuv row[SCREEN_WIDTH];
  for (int sy = 0; sy < SCREEN_HEIGHT; ++sy) {
    const uint32_t* src = source + size_t(sy) * SCREEN_WIDTH;
    for (int sx = 0; sx < SCREEN_WIDTH; ++sx) row[sx] = yuv_exact(src[sx]);
    uint8_t* luma = out.y + ptrdiff_t(sy) * DISPLAY_SCALE_Y * out.y_pitch;
    for (int sx = 0; sx < SCREEN_WIDTH; ++sx) {
      std::memset(luma + sx * DISPLAY_SCALE_X, row[sx].y, DISPLAY_SCALE_X);
    }
    for (int k = 1; k < DISPLAY_SCALE_Y; ++k) {
      std::memcpy(luma + ptrdiff_t(k) * out.y_pitch, luma, DISPLAY_WIDTH);
    }
    const int chroma_row = sy * DISPLAY_SCALE_Y / 2;
    uint8_t* cb = out.cb + ptrdiff_t(chroma_row) * out.cb_pitch;
    uint8_t* cr = out.cr + ptrdiff_t(chroma_row) * out.cr_pitch;
    for (int cx = 0; cx < DISPLAY_WIDTH / 2; ++cx) {
      const Yuv& a = row[2 * cx / DISPLAY_SCALE_X];
      const Yuv& b = row[(2 * cx + 1) / DISPLAY_SCALE_X];
      cb[cx] = uint8_t((a.cb + b.cb + 256) >> 9);
      cr[cx] = uint8_t((a.cr + b.cr + 256) >> 9);
    }
    for (int k = 1; k < DISPLAY_SCALE_Y / 2; ++k) {
      std::memcpy(cb + ptrdiff_t(k) * out.cb_pitch, cb, DISPLAY_WIDTH / 2);
      std::memcpy(cr + ptrdiff_t(k) * out.cr_pitch, cr, DISPLAY_WIDTH / 2);
    }
  }
}

}  // namespace

int export_width(ExportSize size) {
  return size == ExportSize::Lines2160 ? EXPORT_2160_WIDTH : DISPLAY_WIDTH;
}

int export_height(ExportSize size) {
  return size == ExportSize::Lines2160 ? EXPORT_2160_HEIGHT : DISPLAY_HEIGHT;
}

bool present_export_picture(const uint32_t* source, ExportSize size, const PresentScaler* scaler,
                            uint32_t* work, const ExportPlanes& out) {
  const int w = export_width(size);
  const int h = export_height(size);
  if (size == ExportSize::Lines1200 && (!scaler || scaler->look == PresentLook::Clean)) {
    planes_5x6(source, out);
    return true;
  }
  if (!scaler || scaler->width != w || scaler->height != h || !work) return false;
  present_scale(*scaler, source, work, w);
  planes_from_rgb(work, w, h, out);
  return true;
}

// The box filter of the sharp mode from one linear texture fetch: inside a texel the
// coordinate stays on its centre, and across the last output pixel before an edge it moves
// over the edge by the share of that pixel lying beyond it, so the hardware's linear filter
// blends the two texels by their areas.
const char* const PRESENT_SHARP_FRAGMENT_SHADER = R"(#ifdef GL_ES
precision mediump float;
#endif
uniform sampler2D picture;
uniform vec2 source_size;
uniform vec2 output_size;
varying vec2 uv;
void main() {
  vec2 texel = uv * source_size;
  vec2 scale = output_size / source_size;
  vec2 base = floor(texel);
  vec2 offset = fract(texel) - 0.5;
  vec2 region = 0.5 - 0.5 / scale;
  vec2 shifted = (offset - clamp(offset, -region, region)) * scale + 0.5;
  gl_FragColor = texture2D(picture, (base + shifted) / source_size);
}
)";
