// The window's picture as the screen of a private X server shows it, against pictures worked
// out here from the paused show's own frame (read back from its F12 screenshot, 5x6 blocks):
// the sharp mode at a table of window sizes against the exact area average in double precision
// (within 1 per channel, black around the 4:3 picture) and every source column's width measured
// on screen, the integer mode's size, letterbox and
// whole blocks (reached with F9), the CRT look (F10) with two scanlines per source row, its mean
// brightness and its F12 screenshot, and the window's first size on a large screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/machine.h"
#include "platform/osd.h"
#include "platform/present.h"
#include "support/program_runner.h"
#include "support/record_support.h"

namespace {
struct Image {
  int width = 0, height = 0;
  std::string rgb;  // 3 bytes a pixel
  int at(int x, int y, int ch) const { return uint8_t(rgb[3 * (size_t(y) * width + x) + ch]); }
};

int shell_field(const std::string& text, const std::string& name) {
  size_t at = ("\n" + text).find("\n" + name + "=");
  return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + name.size() + 1);
}

bool have_tools() {
  return record_have_tool("Xvfb") && record_have_tool("xdotool") && record_have_tool("ffmpeg");
}

class ShowWindow {
 public:
  explicit ShowWindow(const PrivateDisplay& display) : display_(display) {
    id_ = display.run({"timeout", "60", "xdotool", "search", "--sync", "--name", "CORVANDEL"});
    id_ = id_.substr(0, id_.find('\n'));
  }
  bool found() const { return !id_.empty(); }
  void key(const char* name) const { display_.run({"xdotool", "key", "--window", id_, name}); }
  bool paused() const {
    return display_.run({"xdotool", "getwindowname", id_}).find("(paused)") != std::string::npos;
  }
  // To the screen's corner first: the largest sizes would not fit where the window opened.
  void resize(int w, int h) const {
    display_.run({"xdotool", "windowmove", id_, "0", "0"});
    display_.run({"xdotool", "windowsize", id_, std::to_string(w), std::to_string(h)});
  }
  Image grab() const {
    Image g;
    std::string geometry = display_.run({"xdotool", "getwindowgeometry", "--shell", id_});
    const int x = shell_field(geometry, "X");
    const int y = shell_field(geometry, "Y");
    g.width = shell_field(geometry, "WIDTH");
    g.height = shell_field(geometry, "HEIGHT");
    if (g.width <= 0 || g.height <= 0 || x < 0 || y < 0) return Image{};
    g.rgb = display_.run({"ffmpeg",
                          "-loglevel",
                          "error",
                          "-f",
                          "x11grab",
                          "-video_size",
                          std::to_string(g.width) + "x" + std::to_string(g.height),
                          "-grab_x",
                          std::to_string(x),
                          "-grab_y",
                          std::to_string(y),
                          "-i",
                          display_.name(),
                          "-frames:v",
                          "1",
                          "-f",
                          "rawvideo",
                          "-pix_fmt",
                          "rgb24",
                          "-"});
    if (g.rgb.size() != size_t(g.width) * g.height * 3) return Image{};
    return g;
  }

 private:
  const PrivateDisplay& display_;
  std::string id_;
};

// The paused show's frame, 320x200 0xFFRRGGBB, from its 1600x1200 F12 screenshot (each source
// pixel a 5x6 block: its centre is read and the whole block checked to be that colour).
std::vector<uint32_t> frame_from_screenshot(const PrivateDisplay& display, const RecordScratch& dir,
                                            const ShowWindow& window) {
  window.key("F12");
  std::string shot;
  wait_until([&] {
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with("corvandel-") && name.ends_with(".png")) shot = name;
    }
    if (shot.empty()) return false;
    std::vector<uint8_t> png = record_read_file(dir.file(shot));
    return png.size() >= 36 && std::string(png.end() - 8, png.end() - 4) == "IEND";
  });
  if (shot.empty()) return {};
  Image png;
  png.width = 1600;
  png.height = 1200;
  png.rgb = display.run({"ffmpeg", "-loglevel", "error", "-i", dir.file(shot), "-f", "rawvideo",
                         "-pix_fmt", "rgb24", "-"});
  if (png.rgb.size() != 1600u * 1200 * 3) return {};
  std::vector<uint32_t> frame(SCREEN_PIXELS);
  for (int y = 0; y < SCREEN_HEIGHT; ++y) {
    for (int x = 0; x < SCREEN_WIDTH; ++x) {
      uint32_t c = 0xFF000000u;
      for (int ch = 0; ch < 3; ++ch)
        c |= uint32_t(png.at(5 * x + 2, 6 * y + 3, ch)) << (16 - 8 * ch);
      for (int dy = 0; dy < 6; ++dy) {
        for (int dx = 0; dx < 5; ++dx) {
          for (int ch = 0; ch < 3; ++ch) {
            if (png.at(5 * x + dx, 6 * y + dy, ch) != int((c >> (16 - 8 * ch)) & 0xFF)) return {};
          }
        }
      }
      frame[size_t(y) * SCREEN_WIDTH + x] = c;
    }
  }
  std::filesystem::remove(dir.file(shot));
  return frame;
}

int channel(uint32_t c, int ch) { return int((c >> (16 - 8 * ch)) & 0xFF); }

// The sharp picture worked out as the exact average of the source over each output pixel's
// area; black outside the largest centred 4:3 rectangle.
Image sharp_reference(const std::vector<uint32_t>& frame, int w, int h) {
  Image r;
  r.width = w;
  r.height = h;
  r.rgb.assign(size_t(w) * h * 3, '\0');
  const int pw = std::min(w, h * 4 / 3);
  const int ph = std::min(h, w * 3 / 4);
  const int px = (w - pw) / 2;
  const int py = (h - ph) / 2;
  // One axis: the source pixels an output pixel covers, with their shares of its span.
  auto cover = [](int n, int m, int i, std::vector<std::pair<int, double>>& parts) {
    parts.clear();
    const double a = double(i) * n / m;
    const double b = double(i + 1) * n / m;
    for (int s = int(std::floor(a)); s < b && s < n; ++s) {
      const double share = std::min<double>(b, s + 1) - std::max<double>(a, s);
      if (share > 1e-12) parts.emplace_back(s, share / (b - a));
    }
  };
  std::vector<std::pair<int, double>> xs, ys;
  for (int y = 0; y < ph; ++y) {
    cover(SCREEN_HEIGHT, ph, y, ys);
    for (int x = 0; x < pw; ++x) {
      cover(SCREEN_WIDTH, pw, x, xs);
      for (int ch = 0; ch < 3; ++ch) {
        double v = 0;
        for (auto [sy, wy] : ys) {
          for (auto [sx, wx] : xs)
            v += wy * wx * channel(frame[size_t(sy) * SCREEN_WIDTH + sx], ch);
        }
        r.rgb[3 * (size_t(py + y) * w + px + x) + ch] = char(uint8_t(std::lround(v)));
      }
    }
  }
  return r;
}

// The pure scaler's picture of `frame` at w x h.
Image scaler_picture(const std::vector<uint32_t>& frame, int w, int h, PresentMode mode,
                     PresentLook look) {
  PresentScaler s;
  Image r;
  if (!present_scaler_build(s, w, h, mode, look)) return r;
  std::vector<uint32_t> out(size_t(w) * h);
  present_scale(s, frame.data(), out.data(), w);
  present_scaler_release(s);
  r.width = w;
  r.height = h;
  r.rgb.resize(out.size() * 3);
  for (size_t i = 0; i < out.size(); ++i) {
    for (int ch = 0; ch < 3; ++ch) r.rgb[3 * i + ch] = char(uint8_t(channel(out[i], ch)));
  }
  return r;
}

// Every source pixel's width on screen, measured where the frame has a sharp step between two
// neighbours in a row: the step's place to a fraction of a pixel from the blended output pixel
// across it (or the pixel boundary where there is none), a column's width the distance between
// its two steps. The least and the largest width measured.
struct Widths {
  double least = 1e9, most = 0;
  int measured = 0;
};

Widths measure_widths(const Image& shown, const std::vector<uint32_t>& frame) {
  Widths r;
  const int w = shown.width, h = shown.height;
  const int pw = std::min(w, h * 4 / 3), ph = std::min(h, w * 3 / 4);
  const int px = (w - pw) / 2, py = (h - ph) / 2;
  for (int sy = 0; sy < SCREEN_HEIGHT; sy += 3) {
    // An output row wholly inside source row sy.
    const int yo = int(std::ceil(double(sy) * ph / SCREEN_HEIGHT));
    if (double(yo + 1) * SCREEN_HEIGHT / ph > sy + 1) continue;
    const uint32_t* row = frame.data() + size_t(sy) * SCREEN_WIDTH;
    std::vector<double> step(SCREEN_WIDTH, -1);  // step[s]: between columns s and s + 1
    for (int s = 0; s + 1 < SCREEN_WIDTH; ++s) {
      int ch = 0;
      for (int k = 1; k < 3; ++k) {
        if (std::abs(channel(row[s + 1], k) - channel(row[s], k)) >
            std::abs(channel(row[s + 1], ch) - channel(row[s], ch))) {
          ch = k;
        }
      }
      const int a = channel(row[s], ch), b = channel(row[s + 1], ch);
      if (std::abs(b - a) < 64) continue;
      const double expected = px + double(s + 1) * pw / SCREEN_WIDTH;
      for (int x = int(expected) - 2; x <= int(expected) + 2; ++x) {
        if (x <= px || x >= px + pw) continue;
        const int v = shown.at(x, py + yo, ch);
        const int before = shown.at(x - 1, py + yo, ch);
        if (std::abs(before - a) > 2) continue;
        if (std::abs(v - b) <= 2) {  // the step lies on the boundary before x
          step[s] = x;
          break;
        }
        if (std::abs(v - a) > 2) {  // x is blended: the share of b is what lies past the step
          step[s] = x + 1 - double(v - a) / (b - a);
          break;
        }
      }
    }
    for (int s = 1; s + 1 < SCREEN_WIDTH; ++s) {
      if (step[s - 1] < 0 || step[s] < 0) continue;
      const double width = step[s] - step[s - 1];
      r.least = std::min(r.least, width);
      r.most = std::max(r.most, width);
      ++r.measured;
    }
  }
  return r;
}

// The largest difference of any channel; INT_MAX when the sizes differ.
// The largest difference of one channel between two pictures of the window, leaving out the
// band at the top where the on-screen display keeps its pause mark (and, for the first seconds
// of a run, its "F1: keys" hint): the display is drawn over the picture, never into it.
int largest_difference(const Image& a, const Image& b) {
  if (a.width != b.width || a.height != b.height || a.rgb.empty()) return 1 << 30;
  const OsdLayout layout = osd_layout(a.width, a.height);
  const int band = layout.bar_x + 16 * layout.scale;
  int most = 0;
  for (size_t i = size_t(band) * size_t(a.width) * 3; i < a.rgb.size(); ++i) {
    most = std::max(most, std::abs(int(uint8_t(a.rgb[i])) - int(uint8_t(b.rgb[i]))));
  }
  return most;
}

struct PausedShow {
  RecordScratch scratch;
  PrivateDisplay display{"3000x2300x24"};
  Running child;
  std::vector<uint32_t> frame;
  Image first;  // the window as it opened
};

// The show from 40 s in (the torch's corridor: fine detail), paused, its frame read back.
void start_paused(PausedShow& show, ShowWindow*& window, std::vector<std::string> args) {
  ASSERT_FALSE(show.display.name().empty()) << "Xvfb did not start";
  args.insert(args.begin(), {"/START", "40"});
  show.child = run_start(program_argv(args), {.folder = show.scratch.path(),
                                              .display = show.display.name(),
                                              .environment = {{"SDL_AUDIODRIVER", "dummy"}}});
  ASSERT_TRUE(show.child.started());
  window = new ShowWindow(show.display);
  ASSERT_TRUE(window->found()) << "no window";
  window->key("space");
  ASSERT_TRUE(wait_until([&] { return window->paused(); })) << "the show does not pause";
  Image last = window->grab();
  ASSERT_TRUE(wait_until([&] {
    Image next = window->grab();
    const bool settled = !next.rgb.empty() && next.rgb == last.rgb;
    last = next;
    return settled;
  })) << "the paused picture does not settle";
  show.first = last;
  show.frame = frame_from_screenshot(show.display, show.scratch, *window);
  ASSERT_EQ(show.frame.size(), size_t(SCREEN_PIXELS)) << "the screenshot is not the frame";
}

void end_show(PausedShow& show, ShowWindow* window) {
  if (window && window->found()) window->key("Escape");
  RunResult end = run_finish(show.child);
  EXPECT_EQ(end.exit_status, 0) << end.err;
  delete window;
}

// Waits for the window to show `expected` (within `tolerance` a channel) at its size.
int settle_on(const ShowWindow& window, const Image& expected, int tolerance) {
  int most = 1 << 30;
  wait_until(
      [&] {
        most = largest_difference(window.grab(), expected);
        return most <= tolerance;
      },
      20);
  return most;
}

TEST(WindowScreen, SharpAtEverySizeIsTheAreaAverage) {
  if (program_path().empty()) GTEST_SKIP() << "CORVANDEL_BIN is not set (run through ctest)";
  if (!have_tools()) GTEST_SKIP() << "Xvfb, xdotool and ffmpeg are needed";
  PausedShow show;
  ShowWindow* window = nullptr;
  start_paused(show, window, {});
  if (!HasFatalFailure()) {
    // The first size on a 3000x2300 screen without panels: about two thirds of its height.
    const PresentWindowSize first = present_window_first_size(3000, 2300, 1.0);
    EXPECT_EQ(show.first.width, first.pixels_width);
    EXPECT_EQ(show.first.height, first.pixels_height);
    EXPECT_GT(first.pixels_height, 960);
    // Once the display's bar has faded, the window at its first size is the sharp picture.
    EXPECT_LE(
        settle_on(*window, sharp_reference(show.frame, show.first.width, show.first.height), 1), 1);
    const struct {
      int w, h;
    } sizes[] = {{1280, 960}, {1100, 800}, {700, 525}, {1920, 1440}, {2880, 2160}};
    for (const auto& s : sizes) {
      window->resize(s.w, s.h);
      EXPECT_LE(settle_on(*window, sharp_reference(show.frame, s.w, s.h), 1), 1)
          << s.w << "x" << s.h;
      // Every column the same width, to the measurement's precision: nearest neighbour's differ
      // by a whole pixel.
      const Widths widths = measure_widths(window->grab(), show.frame);
      const double pw = std::min(s.w, s.h * 4 / 3) / double(SCREEN_WIDTH);
      EXPECT_GT(widths.measured, 50) << s.w << "x" << s.h;
      EXPECT_LE(widths.most - widths.least, 0.25) << s.w << "x" << s.h;
      EXPECT_NEAR(widths.least, pw, 0.15) << s.w << "x" << s.h;
      EXPECT_NEAR(widths.most, pw, 0.15) << s.w << "x" << s.h;
    }
    // F9: the integer mode. At 1100x800 the largest whole multiple with the 4:3 shape nearest
    // is 3x4 (960x800), letterboxed by 70 columns each side; every source pixel a whole block.
    window->resize(1100, 800);
    window->key("F9");
    const PresentInteger fit = present_fit_integer(1100, 800);
    EXPECT_EQ(fit.factor_x, 3);
    EXPECT_EQ(fit.factor_y, 4);
    Image blocks;
    blocks.width = 1100;
    blocks.height = 800;
    blocks.rgb.assign(1100u * 800 * 3, '\0');
    for (int y = 0; y < 800; ++y) {
      for (int x = 70; x < 1030; ++x) {
        const uint32_t c = show.frame[size_t(y / 4) * SCREEN_WIDTH + (x - 70) / 3];
        for (int ch = 0; ch < 3; ++ch)
          blocks.rgb[3 * (size_t(y) * 1100 + x) + ch] = char(channel(c, ch));
      }
    }
    EXPECT_EQ(settle_on(*window, blocks, 0), 0) << "the integer picture";
  }
  end_show(show, window);
}

TEST(WindowScreen, CrtLookHasTwoScanlinesARowAndKeepsItsBrightness) {
  if (program_path().empty()) GTEST_SKIP() << "CORVANDEL_BIN is not set (run through ctest)";
  if (!have_tools()) GTEST_SKIP() << "Xvfb, xdotool and ffmpeg are needed";
  PausedShow show;
  ShowWindow* window = nullptr;
  start_paused(show, window, {});
  if (!HasFatalFailure()) {
    window->key("F10");
    window->resize(1920, 1440);
    const Image expected =
        scaler_picture(show.frame, 1920, 1440, PresentMode::Sharp, PresentLook::Crt);
    EXPECT_LE(settle_on(*window, expected, 1), 1);
    const Image shown = window->grab();
    ASSERT_EQ(shown.width, 1920);
    // Each row's brightness: its strongest period must be 1440 / 400 = 3.6 rows (two scanlines
    // a source row), found by the spectrum of the rows' means.
    std::vector<double> rows(1440, 0);
    double mean = 0;
    for (int y = 0; y < 1440; ++y) {
      for (int x = 0; x < 1920; ++x) {
        for (int ch = 0; ch < 3; ++ch) rows[y] += shown.at(x, y, ch);
      }
      mean += rows[y];
    }
    int best = 0;
    double best_power = 0;
    for (int k = 20; k < 720; ++k) {  // cycles per picture height
      double re = 0, im = 0;
      for (int y = 0; y < 1440; ++y) {
        re += rows[y] * std::cos(2 * M_PI * k * y / 1440);
        im += rows[y] * std::sin(2 * M_PI * k * y / 1440);
      }
      if (re * re + im * im > best_power) {
        best_power = re * re + im * im;
        best = k;
      }
    }
    EXPECT_EQ(best, 2 * SCREEN_HEIGHT) << "scanlines a picture height";
    // No darker than the clean picture by more than 10 % on average.
    const Image clean = sharp_reference(show.frame, 1920, 1440);
    double clean_mean = 0;
    for (char c : clean.rgb) clean_mean += uint8_t(c);
    ASSERT_GT(clean_mean, 0);
    EXPECT_GE(mean / clean_mean, 0.9) << "mean brightness against the clean picture";
    // F12 with the look on: the picture through it at 1600x1200.
    window->key("F12");
    std::string shot;
    ASSERT_TRUE(wait_until([&] {
      for (const auto& entry : std::filesystem::directory_iterator(show.scratch.path())) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("corvandel-") && name.ends_with(".png")) shot = name;
      }
      if (shot.empty()) return false;
      std::vector<uint8_t> png = record_read_file(show.scratch.file(shot));
      return png.size() >= 36 && std::string(png.end() - 8, png.end() - 4) == "IEND";
    })) << "no screenshot";
    Image png;
    png.width = 1600;
    png.height = 1200;
    png.rgb = show.display.run({"ffmpeg", "-loglevel", "error", "-i", show.scratch.file(shot), "-f",
                                "rawvideo", "-pix_fmt", "rgb24", "-"});
    EXPECT_EQ(largest_difference(png, scaler_picture(show.frame, 1600, 1200, PresentMode::Sharp,
                                                     PresentLook::Crt)),
              0)
        << "the screenshot through the look";
    // F10: back to the clean picture.
    window->key("F10");
    EXPECT_LE(settle_on(*window, clean, 1), 1) << "F10 turns the look off";
  }
  end_show(show, window);
}
}  // namespace
