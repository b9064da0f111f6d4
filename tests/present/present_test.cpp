// The presentation's pictures checked by other means than its own: the sharp mode against the
// exact area integral in double precision, each source pixel's size measured on the output,
// the integer mode's rectangles, the CRT look's scanlines and brightness, the window's first
// size, and the export's planes against the 5x6 block picture and BT.709's reference values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "core/alloc.h"
#include "core/machine.h"
#include "platform/present.h"

namespace {

using Picture = std::vector<uint32_t>;

uint32_t rgb(int r, int g, int b) {
  return 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}
int ch(uint32_t c, int k) { return int((c >> (16 - 8 * k)) & 0xFF); }

Picture random_picture(unsigned seed) {
  std::mt19937 rng(seed);
  Picture p(SCREEN_PIXELS);
  for (uint32_t& c : p) c = rgb(int(rng() & 255), int(rng() & 255), int(rng() & 255));
  return p;
}

Picture flat_picture(int level) { return Picture(SCREEN_PIXELS, rgb(level, level, level)); }

struct Scaled {
  PresentScaler scaler;
  Picture out;
  Scaled(int w, int h, PresentMode mode, PresentLook look, const Picture& source) {
    EXPECT_TRUE(present_scaler_build(scaler, w, h, mode, look));
    out.assign(size_t(w) * h, 0);
    present_scale(scaler, source.data(), out.data(), w);
  }
  ~Scaled() { present_scaler_release(scaler); }
  uint32_t at(int x, int y) const { return out[size_t(y) * scaler.width + x]; }
};

// The part of [a0, a1) that lies in [b0, b1).
double overlap(double a0, double a1, double b0, double b1) {
  return std::max(0.0, std::min(a1, b1) - std::max(a0, b0));
}

struct SizeCase {
  int width, height;
  PresentRect rect;  // where the 4:3 picture must lie
};
// The default window, an uneven size with bars at the sides, a small one and two large ones.
const SizeCase SIZES[] = {
    {1280, 960, {0, 0, 1280, 960}},   {1100, 800, {17, 0, 1066, 800}},
    {700, 525, {0, 0, 700, 525}},     {1920, 1440, {0, 0, 1920, 1440}},
    {2880, 2160, {0, 0, 2880, 2160}},
};

TEST(PresentSharp, EqualsTheExactAreaIntegralAtEverySize) {
  const Picture source = random_picture(7);
  for (const SizeCase& c : SIZES) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    Scaled s(c.width, c.height, PresentMode::Sharp, PresentLook::Clean, source);
    const PresentRect& r = s.scaler.rect;
    ASSERT_EQ(std::tie(r.x, r.y, r.width, r.height),
              std::tie(c.rect.x, c.rect.y, c.rect.width, c.rect.height));
    const double fx = double(SCREEN_WIDTH) / r.width;  // source pixels per output pixel
    const double fy = double(SCREEN_HEIGHT) / r.height;
    int worst = 0;
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        const uint32_t got = s.at(x, y);
        const int px = x - r.x, py = y - r.y;
        if (px < 0 || py < 0 || px >= r.width || py >= r.height) {
          ASSERT_EQ(got, 0xFF000000u) << "bar at " << x << "," << y;
          continue;
        }
        // The output pixel's square in source coordinates, integrated over the source pixels.
        const double x0 = px * fx, x1 = (px + 1) * fx, y0 = py * fy, y1 = (py + 1) * fy;
        double sum[3] = {};
        for (int sy = int(y0); sy <= std::min(int(y1), SCREEN_HEIGHT - 1); ++sy) {
          const double oy = overlap(y0, y1, sy, sy + 1);
          for (int sx = int(x0); sx <= std::min(int(x1), SCREEN_WIDTH - 1); ++sx) {
            const double a = oy * overlap(x0, x1, sx, sx + 1);
            for (int k = 0; k < 3; ++k) sum[k] += a * ch(source[size_t(sy) * SCREEN_WIDTH + sx], k);
          }
        }
        for (int k = 0; k < 3; ++k) {
          const int want = int(std::lround(sum[k] / (fx * fy)));
          worst = std::max(worst, std::abs(ch(got, k) - want));
        }
      }
    }
    EXPECT_LE(worst, 1);
  }
}

// How many output pixels of one row (or column) each source column (row) covers, measured on
// a picture of alternate white and black lines: a white line's area is the sum of the light of
// the pixels around it. Returns the smallest and largest area and the smallest and largest
// count of pixels a line touches.
struct Spread {
  double least_area = 1e9, most_area = 0;
  int least_touched = 1 << 30, most_touched = 0;
};

Spread measure_lines(const std::vector<int>& light, int lines, int length) {
  Spread s;
  for (int parity = 0; parity < 2; ++parity) {
    for (int line = parity; line < lines; line += 2) {
      const int from = std::max(0, int(int64_t(line) * length / lines) - 1);
      const int to = std::min(length, int(int64_t(line + 1) * length / lines) + 2);
      double area = 0;
      int touched = 0;
      for (int i = from; i < to; ++i) {
        const int v = parity == 0 ? light[size_t(i)] : 255 - light[size_t(i)];
        area += v / 255.0;
        touched += v > 0;
      }
      s.least_area = std::min(s.least_area, area);
      s.most_area = std::max(s.most_area, area);
      s.least_touched = std::min(s.least_touched, touched);
      s.most_touched = std::max(s.most_touched, touched);
    }
  }
  return s;
}

Spread measure_columns(PresentMode mode, int w, int h) {
  Picture stripes(SCREEN_PIXELS);
  for (int i = 0; i < SCREEN_PIXELS; ++i)
    stripes[size_t(i)] = i % 2 == 0 ? rgb(255, 255, 255) : rgb(0, 0, 0);
  Scaled s(w, h, mode, PresentLook::Clean, stripes);
  const PresentRect& r = s.scaler.rect;
  std::vector<int> light(size_t(r.width));
  for (int x = 0; x < r.width; ++x) light[size_t(x)] = ch(s.at(r.x + x, r.y + r.height / 2), 1);
  return measure_lines(light, SCREEN_WIDTH, r.width);
}

Spread measure_rows(PresentMode mode, int w, int h) {
  Picture stripes(SCREEN_PIXELS);
  for (int i = 0; i < SCREEN_PIXELS; ++i) {
    stripes[size_t(i)] = (i / SCREEN_WIDTH) % 2 == 0 ? rgb(255, 255, 255) : rgb(0, 0, 0);
  }
  Scaled s(w, h, mode, PresentLook::Clean, stripes);
  const PresentRect& r = s.scaler.rect;
  std::vector<int> light(size_t(r.height));
  for (int y = 0; y < r.height; ++y) light[size_t(y)] = ch(s.at(r.x + r.width / 2, r.y + y), 1);
  return measure_lines(light, SCREEN_HEIGHT, r.height);
}

TEST(PresentSharp, EverySourcePixelTakesTheSameSpaceOnScreen) {
  for (const SizeCase& c : SIZES) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    const Spread cols = measure_columns(PresentMode::Sharp, c.width, c.height);
    const double width = double(c.rect.width) / SCREEN_WIDTH;
    EXPECT_NEAR(cols.least_area, width, 0.02);
    EXPECT_NEAR(cols.most_area, width, 0.02);
    EXPECT_LE(cols.most_touched - cols.least_touched, 1);
    // At most one blended pixel at each side.
    EXPECT_LE(cols.most_touched, int(std::floor(width)) + 2);
    const Spread rows = measure_rows(PresentMode::Sharp, c.width, c.height);
    const double height = double(c.rect.height) / SCREEN_HEIGHT;
    EXPECT_NEAR(rows.least_area, height, 0.02);
    EXPECT_NEAR(rows.most_area, height, 0.02);
    EXPECT_LE(rows.most_touched - rows.least_touched, 1);
  }
}

TEST(PresentSharp, NoBlendAtWholeMultiplesAndTheMeasureSeesUnevenNearest) {
  // 1600x1200 is 5x6 exactly: the sharp picture is the plain block picture.
  const Picture source = random_picture(3);
  Scaled s(1600, 1200, PresentMode::Sharp, PresentLook::Clean, source);
  for (int y = 0; y < 1200; y += 7) {
    for (int x = 0; x < 1600; ++x) {
      ASSERT_EQ(s.at(x, y) & 0xFFFFFF, source[size_t(y / 6) * SCREEN_WIDTH + x / 5] & 0xFFFFFF);
    }
  }
  // 1280x960: the columns are exactly four pixels, unblended.
  const Spread cols = measure_columns(PresentMode::Sharp, 1280, 960);
  EXPECT_EQ(cols.least_touched, 4);
  EXPECT_EQ(cols.most_touched, 4);
  // Nearest neighbour at 1100x800 gives columns of 3 and 4 pixels: the measure tells them apart.
  const Spread nearest = measure_columns(PresentMode::Nearest, 1100, 800);
  EXPECT_NEAR(nearest.least_area, 3.0, 0.01);
  EXPECT_NEAR(nearest.most_area, 4.0, 0.01);
}

TEST(PresentInteger, LargestWholeFactorsNearFiveToSixLetterboxed) {
  struct Case {
    int width, height, kx, ky;
  };
  const Case cases[] = {
      {1280, 960, 3, 4},    // 960x800: 4x4 would be 1280x800, far too wide
      {1600, 1200, 5, 6},   // the 4:3 shape exactly
      {1920, 1440, 6, 7},   // 1920x1400
      {2880, 2160, 8, 10},  // 2560x2000
      {1100, 800, 3, 4},
      {700, 525, 2, 2},  // 640x400: one factor 5/6 of the other rounds to the same
      {3840, 2160, 8, 10},
      {320, 240, 1, 1},
  };
  const Picture source = random_picture(11);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    const PresentInteger f = present_fit_integer(c.width, c.height);
    EXPECT_EQ(f.factor_x, c.kx);
    EXPECT_EQ(f.factor_y, c.ky);
    Scaled s(c.width, c.height, PresentMode::Integer, PresentLook::Clean, source);
    const PresentRect r = s.scaler.rect;
    EXPECT_EQ(r.width, 320 * c.kx);
    EXPECT_EQ(r.height, 200 * c.ky);
    EXPECT_EQ(r.x, (c.width - r.width) / 2);
    EXPECT_EQ(r.y, (c.height - r.height) / 2);
    for (int y = 0; y < c.height; y += 3) {
      for (int x = 0; x < c.width; ++x) {
        const bool inside = x >= r.x && y >= r.y && x < r.x + r.width && y < r.y + r.height;
        const uint32_t want =
            inside
                ? (source[size_t((y - r.y) / c.ky) * SCREEN_WIDTH + (x - r.x) / c.kx] | 0xFF000000u)
                : 0xFF000000u;
        ASSERT_EQ(s.at(x, y), want) << x << "," << y;
      }
    }
  }
  // Smaller than the screen itself: the sharp picture.
  const PresentInteger tiny = present_fit_integer(300, 150);
  EXPECT_EQ(tiny.factor_x, 0);
  EXPECT_EQ(tiny.rect.width, 200);
  EXPECT_EQ(tiny.rect.height, 150);
}

TEST(PresentNearest, ShowsOnlySourceColoursAndMatchesBlocksAtFiveBySix) {
  const Picture source = random_picture(5);
  Scaled s(1600, 1200, PresentMode::Nearest, PresentLook::Clean, source);
  for (int y = 0; y < 1200; ++y) {
    for (int x = 0; x < 1600; x += 3) {
      ASSERT_EQ(s.at(x, y), source[size_t(y / 6) * SCREEN_WIDTH + x / 5] | 0xFF000000u);
    }
  }
}

double mean_light(const Scaled& s) {
  const PresentRect& r = s.scaler.rect;
  double sum = 0;
  for (int y = r.y; y < r.y + r.height; ++y) {
    for (int x = r.x; x < r.x + r.width; ++x) {
      const uint32_t c = s.at(x, y);
      sum += ch(c, 0) + ch(c, 1) + ch(c, 2);
    }
  }
  return sum / (3.0 * r.width * r.height);
}

TEST(PresentCrt, TwoScanlinesPerSourceRowWithAVisibleGap) {
  for (int height : {1200, 1440, 2160}) {
    SCOPED_TRACE(height);
    const int width = height * 4 / 3;
    Scaled s(width, height, PresentMode::Sharp, PresentLook::Crt, flat_picture(128));
    std::vector<double> rows(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
      double sum = 0;
      for (int x = 0; x < width; ++x)
        sum += ch(s.at(x, y), 0) + ch(s.at(x, y), 1) + ch(s.at(x, y), 2);
      rows[size_t(y)] = sum / width;
    }
    // Brightest row of every scanline's band: the bands' peaks come once per band.
    const double band = height / 400.0;
    std::vector<int> peaks;
    for (int y = 0; y < height; ++y) {
      const double before = y > 0 ? rows[size_t(y - 1)] : -1;
      const double after = y + 1 < height ? rows[size_t(y + 1)] : -1;
      if (rows[size_t(y)] > before && rows[size_t(y)] >= after) peaks.push_back(y);
    }
    ASSERT_EQ(peaks.size(), 400u);
    for (size_t k = 0; k < peaks.size(); ++k) {
      EXPECT_GE(peaks[k], int(std::floor(double(k) * band)) - 1) << k;
      EXPECT_LE(peaks[k], int(std::ceil(double(k + 1) * band))) << k;
    }
    const auto [dark, bright] = std::minmax_element(rows.begin(), rows.end());
    EXPECT_LT(*dark, 0.75 * *bright);  // the gap shows
  }
}

TEST(PresentCrt, KeepsTheCleanPicturesBrightness) {
  struct Case {
    int level;  // -1: random colours
    int height;
  };
  const Case cases[] = {{-1, 960},  {-1, 1200}, {-1, 1440},  {-1, 2160}, {32, 2160},
                        {96, 1440}, {128, 960}, {160, 2160}, {192, 1200}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.level << " at " << c.height);
    const Picture source = c.level < 0 ? random_picture(9) : flat_picture(c.level);
    const int width = c.height * 4 / 3;
    Scaled crt(width, c.height, PresentMode::Sharp, PresentLook::Crt, source);
    Scaled clean(width, c.height, PresentMode::Sharp, PresentLook::Clean, source);
    const double ratio = mean_light(crt) / mean_light(clean);
    EXPECT_GE(ratio, 0.90);
    EXPECT_LE(ratio, 1.10);
  }
}

TEST(PresentCrt, MaskFollowsThePictureHeight) {
  EXPECT_EQ(present_crt_mask(960), CrtMask::None);
  EXPECT_EQ(present_crt_mask(999), CrtMask::None);
  EXPECT_EQ(present_crt_mask(1000), CrtMask::Thin);
  EXPECT_EQ(present_crt_mask(1439), CrtMask::Thin);
  EXPECT_EQ(present_crt_mask(1440), CrtMask::Full);
  // Under the full mask a white picture's columns run red, green, blue.
  Scaled s(1920, 1440, PresentMode::Sharp, PresentLook::Crt, flat_picture(200));
  const int y = 1440 / 400 / 2;  // inside the first scanline
  for (int x = 0; x < 30; ++x) {
    const uint32_t c = s.at(x, y);
    const int own = ch(c, x % 3);
    EXPECT_GT(own, ch(c, (x + 1) % 3)) << x;
    EXPECT_GT(own, ch(c, (x + 2) % 3)) << x;
  }
}

TEST(PresentScaler, ReportsAFailedAllocationAndHoldsNothing) {
  for (int n = 1; n <= 8; ++n) {
    PresentScaler s;
    mem_fail_after(n);
    const bool built = present_scaler_build(s, 1920, 1440, PresentMode::Sharp, PresentLook::Crt);
    alloc_reset();
    if (built) {
      present_scaler_release(s);
      EXPECT_GE(n, 8);
      continue;
    }
    EXPECT_EQ(s.column_source, nullptr);
    EXPECT_EQ(s.crt_rows, nullptr);
    EXPECT_EQ(s.width, 0);
  }
}

TEST(PresentWindow, FirstSizeFollowsTheScreen) {
  struct Case {
    int work_w, work_h;
    double scale;
    int points_w, points_h, pixels_w, pixels_h;
  };
  const Case cases[] = {
      {1920, 1040, 1, 1280, 960, 1280, 960},    // a 1080-line screen: as before
      {2560, 1400, 1, 1280, 960, 1280, 960},    // 1440 lines: not capped below 1280x960
      {3840, 2160, 1, 1952, 1464, 1952, 1464},  // a 2160-line screen: about 1920x1440
      {3840, 2112, 1, 1888, 1416, 1888, 1416},  // the same with a task bar
      {1366, 728, 1, 968, 726, 968, 726},       // a small laptop: the whole height
      {800, 560, 1, 744, 558, 744, 558},
      {300, 200, 1, 320, 240, 320, 240},       // never under 320x240
      {1920, 1040, 2, 1280, 960, 2560, 1920},  // a 4K screen at 200 %
      {1280, 680, 1.5, 907, 680, 1360, 1020},  // 1080 lines at 150 %
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.work_w << "x" << c.work_h << " at " << c.scale);
    const PresentWindowSize s = present_window_first_size(c.work_w, c.work_h, c.scale);
    EXPECT_EQ(s.points_width, c.points_w);
    EXPECT_EQ(s.points_height, c.points_h);
    EXPECT_EQ(s.pixels_width, c.pixels_w);
    EXPECT_EQ(s.pixels_height, c.pixels_h);
    EXPECT_EQ(s.pixels_width * 3, s.pixels_height * 4);
  }
}

// The export as it has always made its frame: palette indices through a colour table built
// from the DAC and the fade.
struct Planes {
  int w, h;
  std::vector<uint8_t> y, cb, cr;
  Planes(int width, int height)
      : w(width), h(height), y(size_t(w) * h), cb(size_t(w / 2) * (h / 2)), cr(cb.size()) {}
  ExportPlanes view() { return ExportPlanes{y.data(), w, cb.data(), w / 2, cr.data(), w / 2}; }
};

void blocks_reference(const uint8_t* pixels, const uint8_t* palette, uint32_t fade, Planes& p) {
  uint8_t luma[256];
  int32_t cb[256], cr[256];
  for (int i = 0; i < 256; ++i) {
    const double r = double((dac_to_8bit(palette[3 * i]) * fade) >> 8);
    const double g = double((dac_to_8bit(palette[3 * i + 1]) * fade) >> 8);
    const double b = double((dac_to_8bit(palette[3 * i + 2]) * fade) >> 8);
    const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    luma[i] = uint8_t(16.5 + y * 219 / 255);
    cb[i] = int32_t((128 + (b - y) / (2 * (1 - 0.0722)) * 224 / 255) * 256 + 0.5);
    cr[i] = int32_t((128 + (r - y) / (2 * (1 - 0.2126)) * 224 / 255) * 256 + 0.5);
  }
  for (int y = 0; y < 1200; ++y) {
    for (int x = 0; x < 1600; ++x) p.y[size_t(y) * 1600 + x] = luma[pixels[(y / 6) * 320 + x / 5]];
  }
  for (int y = 0; y < 600; ++y) {
    for (int x = 0; x < 800; ++x) {
      const uint8_t a = pixels[(2 * y / 6) * 320 + 2 * x / 5];
      const uint8_t b = pixels[(2 * y / 6) * 320 + (2 * x + 1) / 5];
      p.cb[size_t(y) * 800 + x] = uint8_t((cb[a] + cb[b] + 256) >> 9);
      p.cr[size_t(y) * 800 + x] = uint8_t((cr[a] + cr[b] + 256) >> 9);
    }
  }
}

TEST(PresentExport, At1200LinesTheFiveBySixBlocksOfToday) {
  std::mt19937 rng(21);
  std::vector<uint8_t> pixels(SCREEN_PIXELS), palette(DAC_BYTES);
  for (uint8_t& p : pixels) p = uint8_t(rng());
  for (uint8_t& c : palette) c = uint8_t(rng() % 64);
  for (uint32_t fade : {256u, 255u, 100u, 0u}) {
    SCOPED_TRACE(fade);
    // The AVI frame's 32-bit picture: the DAC widened, then faded.
    Picture source(SCREEN_PIXELS);
    for (int i = 0; i < SCREEN_PIXELS; ++i) {
      const uint8_t* e = palette.data() + 3 * pixels[size_t(i)];
      source[size_t(i)] = uint32_t((dac_to_8bit(e[0]) * fade) >> 8) << 16 |
                          uint32_t((dac_to_8bit(e[1]) * fade) >> 8) << 8 |
                          uint32_t((dac_to_8bit(e[2]) * fade) >> 8);
    }
    Planes got(1600, 1200), want(1600, 1200);
    ASSERT_TRUE(
        present_export_picture(source.data(), ExportSize::Lines1200, nullptr, nullptr, got.view()));
    blocks_reference(pixels.data(), palette.data(), fade, want);
    EXPECT_TRUE(got.y == want.y);
    EXPECT_TRUE(got.cb == want.cb);
    EXPECT_TRUE(got.cr == want.cr);
  }
}

TEST(PresentExport, BT709ReferenceColoursAtBothSizes) {
  struct Case {
    uint32_t colour;
    int y, cb, cr;  // BT.709 studio range
  };
  const Case cases[] = {
      {0x000000, 16, 128, 128}, {0xFFFFFF, 235, 128, 128}, {0xFF0000, 63, 102, 240},
      {0x00FF00, 173, 42, 26},  {0x0000FF, 32, 240, 118},  {0x808080, 126, 128, 128},
  };
  PresentScaler scaler;
  ASSERT_TRUE(present_scaler_build(scaler, 2880, 2160, PresentMode::Sharp, PresentLook::Clean));
  Picture work(size_t(2880) * 2160);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.colour);
    const Picture source(SCREEN_PIXELS, c.colour);
    for (ExportSize size : {ExportSize::Lines1200, ExportSize::Lines2160}) {
      Planes p(export_width(size), export_height(size));
      ASSERT_TRUE(present_export_picture(source.data(), size, &scaler, work.data(), p.view()));
      for (size_t i = 0; i < p.y.size(); i += 997) ASSERT_EQ(p.y[i], c.y);
      for (size_t i = 0; i < p.cb.size(); i += 499) {
        ASSERT_EQ(p.cb[i], c.cb);
        ASSERT_EQ(p.cr[i], c.cr);
      }
    }
  }
  // A scaler of another size is refused.
  Planes p(1600, 1200);
  const Picture source(SCREEN_PIXELS, 0);
  EXPECT_FALSE(
      present_export_picture(source.data(), ExportSize::Lines2160, nullptr, work.data(), p.view()));
  present_scaler_release(scaler);
}

TEST(PresentExport, TheCrtLookAt1200LinesGoesThroughItsScaler) {
  // The 5x6 blocks would give one luma value; the look's scanlines give two bright bands and
  // two gaps for every six rows.
  PresentScaler scaler;
  ASSERT_TRUE(present_scaler_build(scaler, 1600, 1200, PresentMode::Sharp, PresentLook::Crt));
  Picture work(size_t(1600) * 1200);
  Planes p(1600, 1200);
  const Picture source = flat_picture(128);
  ASSERT_TRUE(
      present_export_picture(source.data(), ExportSize::Lines1200, &scaler, work.data(), p.view()));
  int peaks = 0;
  for (int y = 1; y + 1 < 1200; ++y) {
    const uint8_t v = p.y[size_t(y) * 1600 + 800];
    peaks += v > p.y[size_t(y - 1) * 1600 + 800] && v >= p.y[size_t(y + 1) * 1600 + 800];
  }
  EXPECT_EQ(peaks, 400);
  // A scaler built for 1600x1200 is refused for the 2880x2160 picture.
  EXPECT_FALSE(
      present_export_picture(source.data(), ExportSize::Lines2160, &scaler, work.data(), p.view()));
  present_scaler_release(scaler);
}

TEST(PresentExport, At2160LinesTheSharpPictureInYuv) {
  // Two colours in alternate source columns: columns are 9 pixels, chroma pairs fall inside
  // a colour (a pure value) or across an edge (the mean of the two).
  Picture source(SCREEN_PIXELS);
  for (int i = 0; i < SCREEN_PIXELS; ++i) source[size_t(i)] = (i % 2) ? 0xFF0000u : 0x0000FFu;
  PresentScaler scaler;
  ASSERT_TRUE(present_scaler_build(scaler, 2880, 2160, PresentMode::Sharp, PresentLook::Clean));
  Picture work(size_t(2880) * 2160);
  Planes p(2880, 2160);
  ASSERT_TRUE(
      present_export_picture(source.data(), ExportSize::Lines2160, &scaler, work.data(), p.view()));
  for (int x = 0; x < 2880; ++x) {
    const bool red = (x / 9) % 2 == 1;
    EXPECT_EQ(p.y[size_t(1000) * 2880 + x], red ? 63 : 32) << x;
  }
  // Chroma sample 4 covers luma columns 8 (blue) and 9 (red): the mean of 240 and 102.
  EXPECT_EQ(p.cb[size_t(500) * 1440 + 3], 240);
  EXPECT_EQ(p.cb[size_t(500) * 1440 + 4], 171);
  EXPECT_EQ(p.cr[size_t(500) * 1440 + 4], 179);
  present_scaler_release(scaler);
}

}  // namespace

namespace {

// The fragment shader's arithmetic run on the CPU with a linear texture fetch of its own:
// the GPU path must give the sharp picture (within rounding) at every size.
double shader_axis(double uv, double source, double output) {
  const double texel = uv * source;
  const double scale = output / source;
  const double base = std::floor(texel);
  const double offset = texel - base - 0.5;
  const double region = 0.5 - 0.5 / scale;
  return base + (offset - std::clamp(offset, -region, region)) * scale + 0.5;  // in texels
}

int linear_fetch(const Picture& p, double tx, double ty, int k) {
  // Texel centres at i + 0.5, clamped at the edges.
  const double fx = tx - 0.5, fy = ty - 0.5;
  const int x0 = int(std::floor(fx)), y0 = int(std::floor(fy));
  const double ax = fx - x0, ay = fy - y0;
  auto at = [&](int x, int y) {
    x = std::clamp(x, 0, SCREEN_WIDTH - 1);
    y = std::clamp(y, 0, SCREEN_HEIGHT - 1);
    return double(ch(p[size_t(y) * SCREEN_WIDTH + x], k));
  };
  const double top = at(x0, y0) * (1 - ax) + at(x0 + 1, y0) * ax;
  const double bottom = at(x0, y0 + 1) * (1 - ax) + at(x0 + 1, y0 + 1) * ax;
  return int(std::lround(top * (1 - ay) + bottom * ay));
}

TEST(PresentShader, ItsArithmeticGivesTheSharpPicture) {
  ASSERT_NE(std::strstr(PRESENT_SHARP_FRAGMENT_SHADER, "gl_FragColor"), nullptr);
  const Picture source = random_picture(13);
  for (const SizeCase& c : SIZES) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    Scaled s(c.width, c.height, PresentMode::Sharp, PresentLook::Clean, source);
    const PresentRect& r = s.scaler.rect;
    int worst = 0;
    for (int y = 0; y < r.height; y += 3) {
      const double ty = shader_axis((y + 0.5) / r.height, SCREEN_HEIGHT, r.height);
      for (int x = 0; x < r.width; ++x) {
        const double tx = shader_axis((x + 0.5) / r.width, SCREEN_WIDTH, r.width);
        const uint32_t got = s.at(r.x + x, r.y + y);
        for (int k = 0; k < 3; ++k) {
          worst = std::max(worst, std::abs(ch(got, k) - linear_fetch(source, tx, ty, k)));
        }
      }
    }
    EXPECT_LE(worst, 1);
  }
}

}  // namespace
