// The picture's presentation: the fitting rules, the window's first size and the scaler (its
// per-column and per-row tables, the sharp, integer and nearest pictures and the CRT look).
#include "platform/present.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "core/alloc.h"

namespace {

constexpr uint32_t WEIGHT_ONE = 4096;  // the tables' weights are in 1/4096
constexpr uint32_t WEIGHT_HALF = WEIGHT_ONE / 2;
constexpr int SCANLINES = 2 * SCREEN_HEIGHT;  // mode 13h double-scanned: two lines per row
// A channel blended twice (vertically, then horizontally) stays inside 32 bits with its
// rounding term: 255 x 4096 x 4096 + 2^23.
static_assert(uint64_t(255) * WEIGHT_ONE * WEIGHT_ONE + (1u << 23) <= UINT32_MAX);

// The CRT look's figures. The beam is a Gaussian across its scanline whose width grows with the
// level (bright lines bloom into the gap), scaled so that its mean over the scanline is the
// level itself: the gap costs no brightness until the peak clips.
constexpr double BEAM_SIGMA_DARK = 0.20;    // in scanlines, at level 0
constexpr double BEAM_SIGMA_BRIGHT = 0.42;  // at level 255
constexpr double BEAM_WIDEN_MOST = 1.3;     // the most it widens on small pictures
constexpr int ROW_SAMPLES = 8;              // each output row's share of the beam, averaged
constexpr int BLOOM_THRESHOLD = 160;        // a level above this glows into darker neighbours
constexpr int BLOOM_SHARE = 64;             // 1/256 of the excess that each neighbour gets
constexpr double MASK_THIN_DIM = 0.75;      // the other channels' factor under the thin mask
constexpr double MASK_FULL_DIM = 0.68;      // and under the full aperture grille
constexpr int MASK_THIN_LINES = 1000;       // picture heights where the masks start
constexpr int MASK_FULL_LINES = 1440;

template <class T>
bool alloc_array(T*& p, size_t count) {
  p = static_cast<T*>(mem_alloc(count * sizeof(T)));
  return p != nullptr;
}

// One axis of the Sharp mode: output pixel `x` of `m` covers [x n/m, (x+1) n/m) of the `n`
// source pixels; it takes source pixel floor(x n / m) and, when the span reaches into the next,
// that one by the share of the span that lies there. (Under n output pixels a span is wider than
// one source pixel; only its first two are blended.)
void axis_sharp(int n, int m, uint16_t* source, uint16_t* weight) {
  for (int x = 0; x < m; ++x) {
    const uint64_t i = uint64_t(x) * uint64_t(n) / uint64_t(m);
    const int64_t spill = int64_t(x + 1) * n - int64_t(i + 1) * m;  // in 1/m source pixels
    uint32_t w = 0;
    if (spill > 0 && int(i) + 1 < n) {
      const int64_t span = std::min<int64_t>(spill, n);
      w = uint32_t((span * WEIGHT_ONE + n / 2) / n);
    }
    source[x] = uint16_t(i);
    weight[x] = uint16_t(w);
  }
}

// Nearest neighbour, sampled at the output pixel's centre.
void axis_nearest(int n, int m, uint16_t* source, uint16_t* weight) {
  for (int x = 0; x < m; ++x) {
    source[x] = uint16_t(std::min<int64_t>((int64_t(2 * x + 1) * n) / (2 * int64_t(m)), n - 1));
    weight[x] = 0;
  }
}

void axis_whole(int factor, int m, uint16_t* source, uint16_t* weight) {
  for (int x = 0; x < m; ++x) {
    source[x] = uint16_t(x / factor);
    weight[x] = 0;
  }
}

double beam_sigma(int level) {
  return BEAM_SIGMA_DARK + (BEAM_SIGMA_BRIGHT - BEAM_SIGMA_DARK) * level / 255.0;
}

// The beam's profile normalised to a mean of 1 over its scanline (-0.5 .. 0.5).
double beam_norm(double sigma) {
  constexpr int STEPS = 256;
  double sum = 0;
  for (int k = 0; k < STEPS; ++k) {
    const double d = (k + 0.5) / STEPS - 0.5;
    sum += std::exp(-d * d / (2 * sigma * sigma));
  }
  return sum / STEPS;
}

// Bytes of one row's CRT table: per mask column and channel, the level each source level shows.
size_t crt_row_bytes(const PresentScaler& s) { return size_t(s.crt_mask_period) * 3 * 256; }

void crt_tables_build(PresentScaler& s) {
  const CrtMask mask = present_crt_mask(s.rect.height);
  double dim = 1.0;
  if (mask == CrtMask::Thin) dim = MASK_THIN_DIM;
  if (mask == CrtMask::Full) dim = MASK_FULL_DIM;
  const auto dimmed = uint16_t(std::lround(dim * 256));
  double mean = 0;  // of the mask's factor over its period, the same for every channel
  for (int p = 0; p < 3; ++p) {
    for (int ch = 0; ch < 3; ++ch) {
      bool lit = true;
      // Thin: magenta and green columns; full: a red, a green and a blue stripe.
      if (mask == CrtMask::Thin) lit = (p % 2 == 0) ? ch != 1 : ch == 1;
      if (mask == CrtMask::Full) lit = p == ch;
      s.crt_mask[p][ch] = lit ? 256 : dimmed;
      if (p < s.crt_mask_period && ch == 0) mean += (lit ? 256 : dimmed) / 256.0;
    }
  }
  const double gain = s.crt_mask_period / mean;

  double norm[256];
  double sigma[256];
  // Under three output rows a scanline, a deep gap beats with the rows: the beam widens there.
  const double rows_per_line = double(s.rect.height) / SCANLINES;
  const double widen = std::clamp(3.0 / rows_per_line, 1.0, BEAM_WIDEN_MOST);
  for (int v = 0; v < 256; ++v) {
    sigma[v] = beam_sigma(v) * widen;
    norm[v] = beam_norm(sigma[v]);
  }
  const int h = s.rect.height;
  for (int y = 0; y < h; ++y) {
    const int line =
        int(std::min<int64_t>((int64_t(2 * y + 1) * SCANLINES) / (2 * int64_t(h)), SCANLINES - 1));
    const double centre = line + 0.5;
    uint8_t* row = s.crt_rows + size_t(y) * crt_row_bytes(s);
    for (int v = 0; v < 256; ++v) {
      double share = 0;
      for (int k = 0; k < ROW_SAMPLES; ++k) {
        const double d = (y + (k + 0.5) / ROW_SAMPLES) * SCANLINES / h - centre;
        share += std::exp(-d * d / (2 * sigma[v] * sigma[v]));
      }
      share /= ROW_SAMPLES * norm[v];
      const double level = v * share * gain;
      for (int p = 0; p < s.crt_mask_period; ++p) {
        for (int ch = 0; ch < 3; ++ch) {
          const double lit = std::floor(level * s.crt_mask[p][ch] / 256.0 + 0.5);
          row[(p * 3 + ch) * 256 + v] = uint8_t(std::min(255.0, lit));
        }
      }
    }
  }
}

uint32_t channel(uint32_t c, int ch) { return (c >> (16 - 8 * ch)) & 0xFF; }

// Source row `sy` blended with the next by `wy` (1/4096) into `blend` (three channels a pixel).
void blend_rows(const uint32_t* source, int sy, uint32_t wy, uint32_t* blend) {
  const uint32_t* a = source + size_t(sy) * SCREEN_WIDTH;
  if (wy == 0) {
    for (int x = 0; x < SCREEN_WIDTH; ++x) {
      for (int ch = 0; ch < 3; ++ch) blend[3 * x + ch] = channel(a[x], ch) * WEIGHT_ONE;
    }
    return;
  }
  const uint32_t* b = a + SCREEN_WIDTH;
  const uint32_t wa = WEIGHT_ONE - wy;
  for (int x = 0; x < SCREEN_WIDTH; ++x) {
    for (int ch = 0; ch < 3; ++ch) {
      blend[3 * x + ch] = channel(a[x], ch) * wa + channel(b[x], ch) * wy;
    }
  }
}

// A blended source row spread over the picture's columns: 0xFFRRGGBB.
void expand_row(const PresentScaler& s, const uint32_t* blend, uint32_t* out) {
  for (int x = 0; x < s.rect.width; ++x) {
    const uint32_t* p = blend + 3 * size_t(s.column_source[x]);
    const uint32_t wx = s.column_weight[x];
    uint32_t c = 0xFF000000u;
    if (wx == 0) {
      for (int ch = 0; ch < 3; ++ch) {
        c |= ((p[ch] * WEIGHT_ONE + (1u << 23)) >> 24) << (16 - 8 * ch);
      }
    } else {
      const uint32_t wa = WEIGHT_ONE - wx;
      for (int ch = 0; ch < 3; ++ch) {
        c |= ((p[ch] * wa + p[3 + ch] * wx + (1u << 23)) >> 24) << (16 - 8 * ch);
      }
    }
    out[x] = c;
  }
}

// The clean picture: each distinct pair of source row and weight is computed once, the rows
// that repeat it are copies.
void scale_clean(const PresentScaler& s, const uint32_t* source, uint32_t* out, int pitch) {
  int last_sy = -1;
  int last_wy = -1;
  const uint32_t* last_row = nullptr;
  for (int y = 0; y < s.rect.height; ++y) {
    uint32_t* row = out + size_t(s.rect.y + y) * size_t(pitch) + s.rect.x;
    const int sy = s.row_source[y];
    const int wy = s.row_weight[y];
    if (sy == last_sy && wy == last_wy) {
      std::memcpy(row, last_row, size_t(s.rect.width) * sizeof *row);
      continue;
    }
    blend_rows(source, sy, uint32_t(wy), s.blend_row);
    expand_row(s, s.blend_row, row);
    last_sy = sy;
    last_wy = wy;
    last_row = row;
  }
}

// The CRT look: each scanline from its source row with the bright colours' glow, spread over
// the columns, through its row's beam and the mask.
void scale_crt(const PresentScaler& s, const uint32_t* source, uint32_t* out, int pitch) {
  int last_sy = -1;
  for (int y = 0; y < s.rect.height; ++y) {
    const int line = int(std::min<int64_t>(
        (int64_t(2 * y + 1) * SCANLINES) / (2 * int64_t(s.rect.height)), SCANLINES - 1));
    const int sy = line / 2;
    if (sy != last_sy) {
      const uint32_t* src = source + size_t(sy) * SCREEN_WIDTH;
      for (int x = 0; x < SCREEN_WIDTH; ++x) {
        for (int ch = 0; ch < 3; ++ch) {
          // A neighbour glows by what it has above the threshold and above this pixel.
          const int own = int(channel(src[x], ch));
          const int floor = std::max(own, BLOOM_THRESHOLD);
          int glow = 0;
          if (x > 0) glow += std::max(0, int(channel(src[x - 1], ch)) - floor);
          if (x + 1 < SCREEN_WIDTH) glow += std::max(0, int(channel(src[x + 1], ch)) - floor);
          const int v = std::min(255, own + ((glow * BLOOM_SHARE) >> 8));
          s.blend_row[3 * x + ch] = uint32_t(v) * WEIGHT_ONE;
        }
      }
      expand_row(s, s.blend_row, s.out_row);
      last_sy = sy;
    }
    const uint8_t* beam = s.crt_rows + size_t(y) * crt_row_bytes(s);
    uint32_t* row = out + size_t(s.rect.y + y) * size_t(pitch) + s.rect.x;
    const int period = s.crt_mask_period;
    for (int x0 = 0; x0 < s.rect.width; x0 += period) {
      const int n = std::min(period, s.rect.width - x0);
      for (int p = 0; p < n; ++p) {
        const uint32_t c = s.out_row[x0 + p];
        const uint8_t* t = beam + p * 3 * 256;
        row[x0 + p] = 0xFF000000u | uint32_t(t[(c >> 16) & 0xFF]) << 16 |
                      uint32_t(t[256 + ((c >> 8) & 0xFF)]) << 8 | t[512 + (c & 0xFF)];
      }
    }
  }
}

}  // namespace

const char* present_mode_name(PresentMode mode) {
  switch (mode) {
    case PresentMode::Sharp: return "sharp";
    case PresentMode::Integer: return "integer";
    case PresentMode::Nearest: return "nearest";
  }
  return "sharp";
}

const char* present_look_name(PresentLook look) {
  return look == PresentLook::Crt ? "crt" : "clean";
}

PresentRect present_fit_4x3(int width, int height) {
  PresentRect r{};
  // The widest width whose 4:3 height (rounded) fits.
  r.width =
      std::min<int>(width, int((int64_t(height) * DISPLAY_ASPECT_WIDTH) / DISPLAY_ASPECT_HEIGHT));
  r.height = std::min<int>(
      height, int((int64_t(r.width) * DISPLAY_ASPECT_HEIGHT + DISPLAY_ASPECT_WIDTH / 2) /
                  DISPLAY_ASPECT_WIDTH));
  r.width = std::max(r.width, 1);
  r.height = std::max(r.height, 1);
  r.x = (width - r.width) / 2;
  r.y = (height - r.height) / 2;
  return r;
}

PresentInteger present_fit_integer(int width, int height) {
  // The tallest whole factor whose x factor, the whole number nearest 5/6 of it, fits too.
  PresentInteger f{};
  for (int ky = height / SCREEN_HEIGHT; ky >= 1; --ky) {
    const int kx =
        std::max(1, (ky * DISPLAY_SCALE_X * 2 + DISPLAY_SCALE_Y) / (2 * DISPLAY_SCALE_Y));
    if (kx * SCREEN_WIDTH <= width) {
      f.factor_x = kx;
      f.factor_y = ky;
      break;
    }
  }
  if (f.factor_x == 0) {
    f.rect = present_fit_4x3(width, height);
    return f;
  }
  f.rect.width = f.factor_x * SCREEN_WIDTH;
  f.rect.height = f.factor_y * SCREEN_HEIGHT;
  f.rect.x = (width - f.rect.width) / 2;
  f.rect.y = (height - f.rect.height) / 2;
  return f;
}

CrtMask present_crt_mask(int picture_height) {
  if (picture_height >= MASK_FULL_LINES) return CrtMask::Full;
  if (picture_height >= MASK_THIN_LINES) return CrtMask::Thin;
  return CrtMask::None;
}

void present_scaler_release(PresentScaler& s) {
  mem_free(s.column_source);
  mem_free(s.column_weight);
  mem_free(s.row_source);
  mem_free(s.row_weight);
  mem_free(s.crt_rows);
  mem_free(s.blend_row);
  mem_free(s.out_row);
  s = PresentScaler{};
}

bool present_scaler_build(PresentScaler& s, int width, int height, PresentMode mode,
                          PresentLook look) {
  present_scaler_release(s);
  if (width < 1 || height < 1) return false;
  s.width = width;
  s.height = height;
  s.mode = mode;
  s.look = look;
  PresentInteger whole{};
  if (mode == PresentMode::Integer) {
    whole = present_fit_integer(width, height);
    s.rect = whole.rect;
  } else {
    s.rect = present_fit_4x3(width, height);
  }
  const auto w = size_t(s.rect.width);
  const auto h = size_t(s.rect.height);
  bool ok = alloc_array(s.column_source, w) && alloc_array(s.column_weight, w) &&
            alloc_array(s.row_source, h) && alloc_array(s.row_weight, h) &&
            alloc_array(s.blend_row, size_t(SCREEN_WIDTH) * 3) && alloc_array(s.out_row, w);
  if (ok && look == PresentLook::Crt) {
    const CrtMask mask = present_crt_mask(s.rect.height);
    s.crt_mask_period = mask == CrtMask::Full ? 3 : mask == CrtMask::Thin ? 2 : 1;
    ok = alloc_array(s.crt_rows, h * crt_row_bytes(s));
  }
  if (!ok) {
    present_scaler_release(s);
    return false;
  }
  if (mode == PresentMode::Integer && whole.factor_x > 0) {
    axis_whole(whole.factor_x, s.rect.width, s.column_source, s.column_weight);
    axis_whole(whole.factor_y, s.rect.height, s.row_source, s.row_weight);
  } else if (mode == PresentMode::Nearest) {
    axis_nearest(SCREEN_WIDTH, s.rect.width, s.column_source, s.column_weight);
    axis_nearest(SCREEN_HEIGHT, s.rect.height, s.row_source, s.row_weight);
  } else {
    axis_sharp(SCREEN_WIDTH, s.rect.width, s.column_source, s.column_weight);
    axis_sharp(SCREEN_HEIGHT, s.rect.height, s.row_source, s.row_weight);
  }
  if (look == PresentLook::Crt) crt_tables_build(s);
  return true;
}

void present_scale(const PresentScaler& s, const uint32_t* source, uint32_t* out, int pitch) {
  const PresentRect& r = s.rect;
  for (int y = 0; y < s.height; ++y) {
    uint32_t* row = out + size_t(y) * size_t(pitch);
    if (y < r.y || y >= r.y + r.height) {
      std::fill(row, row + s.width, 0xFF000000u);
      continue;
    }
    std::fill(row, row + r.x, 0xFF000000u);
    std::fill(row + r.x + r.width, row + s.width, 0xFF000000u);
  }
  if (s.look == PresentLook::Crt) {
    scale_crt(s, source, out, pitch);
  } else {
    scale_clean(s, source, out, pitch);
  }
}

void present_source_from_indices(const uint8_t* pixels, const uint32_t* colours, uint32_t* source) {
  for (int i = 0; i < SCREEN_PIXELS; ++i) source[i] = colours[pixels[i]];
}

PresentWindowSize present_window_first_size(int work_width, int work_height, double scale) {
  if (!(scale >= 0.5 && scale <= 8)) scale = 1;
  constexpr int STEP_X = DISPLAY_ASPECT_WIDTH;  // 4x3 steps, every size an exact 4:3
  constexpr int STEP_Y = DISPLAY_ASPECT_HEIGHT;
  constexpr int CAP_FLOOR = 960;      // never capped below 1280x960 where the area holds it
  constexpr double CAP_SHARE = 0.68;  // of the usable height on large screens
  const int area_w = std::max(1, int(std::floor(work_width * scale)));
  const int area_h = std::max(1, int(std::floor(work_height * scale)));
  const int cap_h = std::max(int(CAP_FLOOR * scale), int(area_h * CAP_SHARE) / 24 * 24);
  int steps = std::min({area_w / STEP_X, area_h / STEP_Y, cap_h / STEP_Y});
  const int least = int(std::ceil(SCREEN_WIDTH * scale / STEP_X));
  steps = std::max(steps, least);
  PresentWindowSize size{};
  size.pixels_width = STEP_X * steps;
  size.pixels_height = STEP_Y * steps;
  size.points_width = std::max(1, int(std::lround(size.pixels_width / scale)));
  size.points_height = std::max(1, int(std::lround(size.pixels_height / scale)));
  return size;
}
