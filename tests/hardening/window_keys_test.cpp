// The watcher's keys in a real window on a private X server, the window's picture grabbed from
// the screen with ffmpeg: Space stops the picture (the title says so) and the window still
// redraws when resized, Space again lets it move; F12 writes a 1600x1200 PNG in the working
// directory and names it on standard error; Escape ends a paused show. A paced recording in a
// window takes no pause: Space changes nothing in its file.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/program_runner.h"
#include "support/record_support.h"

namespace {
struct Grab {
  int width = 0;
  int height = 0;
  std::string rgb;  // 3 bytes a pixel
  const uint8_t* at(int x, int y) const {
    return reinterpret_cast<const uint8_t*>(rgb.data()) + 3 * (size_t(y) * width + x);
  }
};

// NAME=value from the lines of `xdotool ... --shell`; -1 when missing.
int shell_field(const std::string& text, const std::string& name) {
  size_t at = ("\n" + text).find("\n" + name + "=");
  return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + name.size() + 1);
}

uint32_t big_endian32(const std::vector<uint8_t>& bytes, size_t at) {
  return uint32_t(bytes[at]) << 24 | bytes[at + 1] << 16 | bytes[at + 2] << 8 | bytes[at + 3];
}

class Window {
 public:
  explicit Window(const PrivateDisplay& display) : display_(display) {
    id_ = display.run({"timeout", "60", "xdotool", "search", "--sync", "--name", "CORVANDEL"});
    id_ = id_.substr(0, id_.find('\n'));
  }
  bool found() const { return !id_.empty(); }
  std::string title() const {
    std::string t = display_.run({"xdotool", "getwindowname", id_});
    return t.substr(0, t.find('\n'));
  }
  void key(const char* name) const { display_.run({"xdotool", "key", "--window", id_, name}); }
  // Waits until the title does (or does not) say that the show is paused.
  bool wait_paused(bool paused) const {
    return wait_until([&] { return (title().find("(paused)") != std::string::npos) == paused; });
  }
  void resize(int width, int height) const {
    display_.run({"xdotool", "windowsize", id_, std::to_string(width), std::to_string(height)});
  }
  // The window's pixels as the screen shows them.
  Grab grab() const {
    Grab g;
    std::string geometry = display_.run({"xdotool", "getwindowgeometry", "--shell", id_});
    int x = shell_field(geometry, "X");
    int y = shell_field(geometry, "Y");
    g.width = shell_field(geometry, "WIDTH");
    g.height = shell_field(geometry, "HEIGHT");
    if (g.width <= 0 || g.height <= 0 || x < 0 || y < 0) return Grab{};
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
    if (g.rgb.size() != size_t(g.width) * g.height * 3) g = Grab{};
    return g;
  }

 private:
  const PrivateDisplay& display_;
  std::string id_;
};

// Watching for a while that something does not happen.
void watch_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

bool have_tools() {
  return record_have_tool("Xvfb") && record_have_tool("xdotool") && record_have_tool("ffmpeg");
}

size_t lit_pixels(const Grab& g) {
  size_t lit = 0;
  for (size_t i = 0; i + 2 < g.rgb.size(); i += 3) {
    lit += (g.rgb[i] | g.rgb[i + 1] | g.rgb[i + 2]) != 0;
  }
  return lit;
}

TEST(WindowKeys, SpacePausesAndResumesF12WritesAScreenshot) {
  if (program_path().empty()) GTEST_SKIP() << "CORVANDEL_BIN is not set (run through ctest)";
  if (!have_tools()) GTEST_SKIP() << "Xvfb, xdotool and ffmpeg are needed";
  RecordScratch scratch;
  PrivateDisplay display;
  ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
  Running child = run_start(program_argv({"/SCALE", "nearest"}),
                            {.folder = scratch.path(),
                             .display = display.name(),
                             .environment = {{"SDL_AUDIODRIVER", "dummy"}}});
  ASSERT_TRUE(child.started());
  Window window(display);
  ASSERT_TRUE(window.found()) << "no window";
  Grab moving;
  ASSERT_TRUE(wait_until([&] {
    moving = window.grab();
    return lit_pixels(moving) > 0;
  })) << "the opening's ring is not drawn";
  ASSERT_EQ(moving.width, 1280);
  EXPECT_TRUE(wait_until([&] { return window.grab().rgb != moving.rgb; })) << "the show runs";

  window.key("space");
  ASSERT_TRUE(window.wait_paused(true)) << "title: " << window.title();
  // The frame drawn as the key came is shown; then the picture settles.
  Grab paused = window.grab();
  ASSERT_TRUE(wait_until([&] {
    Grab next = window.grab();
    bool settled = next.rgb == paused.rgb;
    paused = next;
    return settled;
  })) << "the picture does not settle";
  watch_ms(700);
  EXPECT_EQ(window.grab().rgb, paused.rgb) << "the picture stands still";
  EXPECT_GT(lit_pixels(paused), 0u);

  // Resized while paused, the window shows the same picture at its new size: at half the size,
  // each pixel is the one at twice its coordinates before (both scale 320x240 by whole numbers).
  window.resize(640, 480);
  size_t differing = 0;
  auto redrawn_at_half = [&] {
    Grab half = window.grab();
    if (half.width != 640 || half.height != 480) return false;
    differing = 0;
    for (int y = 0; y < 480; ++y) {
      for (int x = 0; x < 640; ++x) {
        differing += std::memcmp(half.at(x, y), paused.at(2 * x, 2 * y), 3) != 0;
      }
    }
    return differing <= size_t(640 * 480 / 100);
  };
  EXPECT_TRUE(wait_until(redrawn_at_half))
      << "the paused picture, redrawn at 640x480: " << differing << " pixels differ";
  window.resize(1280, 960);

  // F12 (paused or not): a new PNG in the working directory, named on standard error.
  window.key("F12");
  std::string shot;
  ASSERT_TRUE(wait_until([&] {
    for (const auto& entry : std::filesystem::directory_iterator(scratch.path())) {
      std::string name = entry.path().filename().string();
      if (name.starts_with("corvandel-") && name.ends_with(".png")) shot = name;
    }
    return !shot.empty();
  })) << "no screenshot";
  // Written to the end: the last chunk, IEND, is there.
  std::vector<uint8_t> png;
  EXPECT_TRUE(wait_until([&] {
    png = record_read_file(scratch.file(shot));
    return png.size() >= 36 && std::string(png.end() - 8, png.end() - 4) == "IEND";
  })) << "the screenshot is not written to its end";
  ASSERT_GE(png.size(), 24u);
  EXPECT_EQ(std::string(png.begin() + 12, png.begin() + 16), "IHDR");
  EXPECT_EQ(big_endian32(png, 16), 1600u);
  EXPECT_EQ(big_endian32(png, 20), 1200u);

  window.key("space");
  ASSERT_TRUE(window.wait_paused(false)) << "title: " << window.title();
  Grab resumed;
  ASSERT_TRUE(wait_until([&] {
    resumed = window.grab();
    return resumed.width == 1280;
  })) << "the window is not back at 1280x960";
  EXPECT_TRUE(wait_until([&] {
    Grab next = window.grab();
    return next.width == 1280 && next.rgb != resumed.rgb;
  })) << "the show goes on";

  // Escape ends a paused show.
  window.key("space");
  ASSERT_TRUE(window.wait_paused(true));
  window.key("Escape");
  RunResult end = run_finish(child);
  ASSERT_EQ(end.how, "");
  EXPECT_EQ(end.exit_status, 0);
  EXPECT_EQ(end.err, "corvandel: screenshot " + shot + "\n");
  EXPECT_EQ(end.out.rfind("Trous de son (sous-alimentations) : ", 0), 0u) << end.out;
}

TEST(WindowKeys, SpaceChangesNothingInAPacedRecording) {
  if (program_path().empty()) GTEST_SKIP() << "CORVANDEL_BIN is not set (run through ctest)";
  if (!have_tools()) GTEST_SKIP() << "Xvfb, xdotool and ffmpeg are needed";
  RecordScratch scratch;
  // Six seconds: time enough for the window to be found and the keys pressed while it records.
  RunResult fast = run_command(program_argv({"/REC", "fast.avi", "/FAST", "/TIME", "6"}),
                               {.folder = scratch.path(), .sdl_dummy = true});
  ASSERT_EQ(fast.exit_status, 0) << fast.err;

  PrivateDisplay display;
  ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
  Running child = run_start(program_argv({"/REC", "paced.avi", "/TIME", "6"}),
                            {.folder = scratch.path(),
                             .display = display.name(),
                             .environment = {{"SDL_AUDIODRIVER", "dummy"}}});
  ASSERT_TRUE(child.started());
  Window window(display);
  ASSERT_TRUE(window.found()) << "no window";
  bool ever_paused = false;
  for (int i = 0; i < 4; ++i) {
    window.key("space");
    watch_ms(150);
    ever_paused = ever_paused || window.title().find("(paused)") != std::string::npos;
  }
  RunResult end = run_finish(child);
  ASSERT_EQ(end.how, "");
  EXPECT_EQ(end.exit_status, 0) << end.err;
  EXPECT_FALSE(ever_paused) << "a recording took a pause";
  EXPECT_EQ(record_read_file(scratch.file("paced.avi")),
            record_read_file(scratch.file("fast.avi")));
}
}  // namespace
