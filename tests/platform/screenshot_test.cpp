// Screenshots, decoded by a PNG reader of the test's own (chunks and CRCs, zlib's inflate, the
// five row filters, the palette): every pixel of the 1600x1200 file is the 320x200 picture's
// pixel (x / 5, y / 6) through the DAC palette widened as the window shows it. Names are never
// reused, and a file that cannot be written completely is not left behind.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "platform/present.h"
#include "platform/screenshot.h"
#include "support/record_support.h"

namespace {
struct Png {
  uint32_t width = 0;
  uint32_t height = 0;
  int depth = 0;
  int colour_type = 0;
  std::vector<uint8_t> rgb;  // 3 bytes a pixel, through the palette when there is one
  std::string error;
};

uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

int paeth(int a, int b, int c) {
  int p = a + b - c;
  int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// Reads 8-bit palette or RGB PNGs without interlacing, which is all a screenshot may be.
Png png_decode(const std::vector<uint8_t>& file) {
  Png png;
  static const uint8_t signature[8] = {137, 'P', 'N', 'G', 13, 10, 26, 10};
  if (file.size() < 8 || std::memcmp(file.data(), signature, 8) != 0) {
    png.error = "no PNG signature";
    return png;
  }
  std::vector<uint8_t> idat;
  std::vector<uint8_t> plte;
  bool ended = false;
  for (size_t at = 8; at + 12 <= file.size() && !ended;) {
    uint32_t length = be32(&file[at]);
    if (at + 12 + length > file.size()) break;
    const uint8_t* type = &file[at + 4];
    const uint8_t* data = &file[at + 8];
    uLong crc = crc32(0, type, 4 + length);
    if (crc != be32(data + length)) {
      png.error = "bad CRC in " + std::string(reinterpret_cast<const char*>(type), 4);
      return png;
    }
    if (!std::memcmp(type, "IHDR", 4)) {
      png.width = be32(data);
      png.height = be32(data + 4);
      png.depth = data[8];
      png.colour_type = data[9];
      if (data[12] != 0) png.error = "interlaced";
    } else if (!std::memcmp(type, "PLTE", 4)) {
      plte.assign(data, data + length);
    } else if (!std::memcmp(type, "IDAT", 4)) {
      idat.insert(idat.end(), data, data + length);
    } else if (!std::memcmp(type, "IEND", 4)) {
      ended = true;
    }
    at += 12 + length;
  }
  if (!ended) png.error = "no IEND";
  if (png.depth != 8 || (png.colour_type != 3 && png.colour_type != 2)) png.error = "format";
  if (!png.error.empty()) return png;
  const size_t channels = png.colour_type == 2 ? 3 : 1;
  const size_t stride = png.width * channels;
  std::vector<uint8_t> raw((stride + 1) * png.height);
  uLongf raw_size = raw.size();
  if (uncompress(raw.data(), &raw_size, idat.data(), idat.size()) != Z_OK ||
      raw_size != raw.size()) {
    png.error = "the image data does not inflate to its rows";
    return png;
  }
  std::vector<uint8_t> rows(stride * png.height);
  for (size_t y = 0; y < png.height; ++y) {
    uint8_t filter = raw[y * (stride + 1)];
    const uint8_t* in = &raw[y * (stride + 1) + 1];
    uint8_t* out = &rows[y * stride];
    const uint8_t* up = y > 0 ? out - stride : nullptr;
    for (size_t x = 0; x < stride; ++x) {
      int a = x >= channels ? out[x - channels] : 0;
      int b = up ? up[x] : 0;
      int c = up && x >= channels ? up[x - channels] : 0;
      int predictor = filter == 0   ? 0
                      : filter == 1 ? a
                      : filter == 2 ? b
                      : filter == 3 ? (a + b) / 2
                                    : paeth(a, b, c);
      out[x] = uint8_t(in[x] + predictor);
    }
    if (filter > 4) png.error = "unknown row filter";
  }
  if (channels == 3) {
    png.rgb = rows;
    return png;
  }
  png.rgb.resize(rows.size() * 3);
  for (size_t i = 0; i < rows.size(); ++i) {
    if (size_t(rows[i]) * 3 + 3 > plte.size()) {
      png.error = "index outside the palette";
      return png;
    }
    std::memcpy(&png.rgb[3 * i], &plte[3 * rows[i]], 3);
  }
  return png;
}

// A picture that uses every index in rows and columns of varied lengths, and a palette whose
// components run through all 64 levels in a different order for each channel.
struct Picture {
  uint8_t pixels[320 * 200];
  uint8_t dac[768];
  Picture() {
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) pixels[y * 320 + x] = uint8_t((x * 7 + y * 13 + x * y) & 255);
    }
    for (int i = 0; i < 256; ++i) {
      dac[3 * i] = uint8_t(i & 63);
      dac[3 * i + 1] = uint8_t((i * 5 + 17) & 63);
      dac[3 * i + 2] = uint8_t(63 - (i * 11 & 63));
    }
  }
};

// The VGA converter's 8 bits for a 6-bit component: the top bits repeat below (63 -> 255).
uint8_t vga8(uint8_t six) { return uint8_t(six << 2 | six >> 4); }

TEST(Screenshot, EveryPixelIsThePictureThroughItsPaletteScaled5By6) {
  RecordScratch scratch;
  Picture picture;
  std::time_t when = 1800000000;
  ScreenshotResult result =
      screenshot_write(scratch.path().c_str(), picture.pixels, picture.dac, when);
  ASSERT_EQ(result.status, ScreenshotStatus::Written) << std::strerror(result.error);
  char expected_name[64];
  std::tm local{};
  localtime_r(&when, &local);
  std::strftime(expected_name, sizeof expected_name, "corvandel-%Y%m%d-%H%M%S.png", &local);
  EXPECT_STREQ(result.name, expected_name);

  Png png = png_decode(record_read_file(scratch.file(result.name)));
  ASSERT_EQ(png.error, "");
  ASSERT_EQ(png.width, 1600u);
  ASSERT_EQ(png.height, 1200u);
  size_t wrong = 0;
  for (int y = 0; y < 1200 && wrong < 10; ++y) {
    for (int x = 0; x < 1600; ++x) {
      const uint8_t* dac = picture.dac + 3 * picture.pixels[(y / 6) * 320 + x / 5];
      const uint8_t* got = &png.rgb[3 * (size_t(y) * 1600 + x)];
      if (got[0] != vga8(dac[0]) || got[1] != vga8(dac[1]) || got[2] != vga8(dac[2])) {
        ADD_FAILURE() << "pixel " << x << "," << y;
        ++wrong;
      }
    }
  }
}

// With the CRT look on, the screenshot is the picture through the look at 1600x1200, in 24 bits:
// what the presentation's scaler makes of the picture through its palette, scanlines and all
// (three rows to a scanline pair's period at 1200 lines: rows 0, 1, 2 of each source row
// differ, and the picture repeats every six rows where the source does).
TEST(Screenshot, WithTheCrtLookIsThePictureThroughTheLook) {
  RecordScratch scratch;
  Picture picture;
  ScreenshotResult result = screenshot_write(scratch.path().c_str(), picture.pixels, picture.dac,
                                             1800000000, PresentLook::Crt);
  ASSERT_EQ(result.status, ScreenshotStatus::Written) << std::strerror(result.error);
  Png png = png_decode(record_read_file(scratch.file(result.name)));
  ASSERT_EQ(png.error, "");
  ASSERT_EQ(png.width, 1600u);
  ASSERT_EQ(png.height, 1200u);
  EXPECT_EQ(png.colour_type, 2);

  std::vector<uint32_t> source(320 * 200);
  for (int i = 0; i < 320 * 200; ++i) {
    const uint8_t* dac = picture.dac + 3 * picture.pixels[i];
    source[i] =
        0xFF000000u | uint32_t(vga8(dac[0])) << 16 | uint32_t(vga8(dac[1])) << 8 | vga8(dac[2]);
  }
  PresentScaler scaler;
  ASSERT_TRUE(present_scaler_build(scaler, 1600, 1200, PresentMode::Sharp, PresentLook::Crt));
  std::vector<uint32_t> expected(1600 * 1200);
  present_scale(scaler, source.data(), expected.data(), 1600);
  present_scaler_release(scaler);
  size_t wrong = 0;
  for (size_t i = 0; i < expected.size() && wrong < 10; ++i) {
    const uint8_t* got = &png.rgb[3 * i];
    const uint32_t e = expected[i];
    if (got[0] != ((e >> 16) & 255) || got[1] != ((e >> 8) & 255) || got[2] != (e & 255)) {
      ADD_FAILURE() << "pixel " << i % 1600 << "," << i / 1600;
      ++wrong;
    }
  }
  // Not the clean picture: the scanlines' gaps are darker than their centres.
  EXPECT_NE(png.rgb, png_decode(record_read_file(scratch.file(
                                    screenshot_write(scratch.path().c_str(), picture.pixels,
                                                     picture.dac, 1800000000)
                                        .name)))
                         .rgb);

  // Without memory for the look, no file is made and the line says why.
  mem_fail_all(true);
  ScreenshotResult none = screenshot_write(scratch.path().c_str(), picture.pixels, picture.dac,
                                           1800000001, PresentLook::Crt);
  mem_fail_all(false);
  EXPECT_EQ(none.status, ScreenshotStatus::CannotCreate);
  EXPECT_EQ(none.error, ENOMEM);
  size_t files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(scratch.path())) {
    ++files;
  }
  EXPECT_EQ(files, 2u) << "the look's screenshot and the clean one, and no other";
}

TEST(Screenshot, NeverWritesOverAFile) {
  RecordScratch scratch;
  Picture picture;
  std::time_t when = 1800000000;
  std::vector<std::string> names;
  for (int i = 0; i < 3; ++i) {
    ScreenshotResult r =
        screenshot_write(scratch.path().c_str(), picture.pixels, picture.dac, when);
    ASSERT_EQ(r.status, ScreenshotStatus::Written);
    names.push_back(r.name);
  }
  // The same second: the first name, then -2 and -3 before the extension.
  ASSERT_EQ(names[0].size(), std::string("corvandel-YYYYMMDD-HHMMSS.png").size());
  std::string stem = names[0].substr(0, names[0].size() - 4);
  EXPECT_EQ(names[1], stem + "-2.png");
  EXPECT_EQ(names[2], stem + "-3.png");
  // A file of someone else's under the next name is left alone.
  FILE* mine = std::fopen(scratch.file(stem + "-4.png").c_str(), "w");
  ASSERT_NE(mine, nullptr);
  std::fputs("mine", mine);
  std::fclose(mine);
  ScreenshotResult r = screenshot_write(scratch.path().c_str(), picture.pixels, picture.dac, when);
  EXPECT_EQ(std::string(r.name), stem + "-5.png");
  EXPECT_EQ(record_read_file(scratch.file(stem + "-4.png")).size(), 4u);
}

TEST(Screenshot, FailuresSayWhyAndLeaveNoFile) {
  Picture picture;
  // A folder that does not exist: nothing can be created.
  ScreenshotResult missing =
      screenshot_write("/nonexistent/folder", picture.pixels, picture.dac, 1800000000);
  EXPECT_EQ(missing.status, ScreenshotStatus::CannotCreate);
  EXPECT_EQ(missing.error, ENOENT);
  char line[256];
  screenshot_describe(missing, line, sizeof line);
  EXPECT_EQ(std::string(line).rfind("corvandel: no screenshot: corvandel-", 0), 0u) << line;

  // A disk that fills part-way (a file size limit): the partial file is removed.
  RecordScratch scratch;
  std::fflush(nullptr);
  pid_t child = fork();
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    ScreenshotResult r =
        screenshot_write(scratch.path().c_str(), picture.pixels, picture.dac, 1800000000);
    _exit(r.status == ScreenshotStatus::WriteFailed && r.error == EFBIG ? 0 : 1);
  }
  int status = -1;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a write failure, EFBIG";
  EXPECT_TRUE(std::filesystem::is_empty(scratch.path())) << "the partial file is removed";
}
}  // namespace
