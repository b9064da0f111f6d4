// The watcher's keys in a real window on a private X server, the window's picture grabbed from
// the screen with ffmpeg: Space stops the picture (the title says so) and the window still
// redraws when resized, Space again lets it move; F12 writes a 1600x1200 PNG in the working
// directory and names it on standard error; Escape ends a paused show. A paced recording in a
// window takes no pause: Space changes nothing in its file. The display and the mouse: a table
// of actions (motion, clicks and a drag on the bar, the wheel, a click and a double click on
// the picture, the help, mute and volume, F12), each checked on the screen's pixels against
// the display's glyphs or by the title.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/osd.h"
#include "support/program_runner.h"
#include "support/record_support.h"
#include "text/font_data.h"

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
  // The pointer to (x, y) of the window, then any further xdotool mouse commands.
  void mouse(int x, int y, const std::vector<std::string>& then = {}) const {
    std::vector<std::string> argv = {"xdotool", "mousemove",       "--window",
                                     id_,       std::to_string(x), std::to_string(y)};
    argv.insert(argv.end(), then.begin(), then.end());
    display_.run(argv);
  }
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
                          "-draw_mouse",
                          "0",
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
  // The display tells of the pause, then its bar and the start's hint fade, leaving the pause
  // mark; the frame drawn as the key came is shown; then the picture settles.
  const OsdLayout l = osd_layout(1280, 960);
  ASSERT_TRUE(wait_until([&] {
    Grab g = window.grab();
    if (g.width != 1280 || g.height != 960) return false;
    const uint8_t* bar = g.at(l.bar_x + l.bar_w - 4, l.bar_y + l.bar_h / 2);
    if (bar[0] == 0x70 && bar[1] == 0x70 && bar[2] == 0x70) return false;
    // The hint's band, "F1: keys" at the top right.
    for (int y = l.bar_x; y < l.bar_x + 20 * l.scale; ++y) {
      for (int x = 1280 - l.bar_x - 68 * l.scale; x < 1280 - l.bar_x; ++x) {
        if (g.at(x, y)[0] == 0xC0 && g.at(x, y)[1] == 0xC0 && g.at(x, y)[2] == 0xC0) return false;
      }
    }
    return true;
  })) << "the display does not fade";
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

// Whether `text` stands at (x, y) of the grab in the display's glyphs at `scale`, in the grey
// `level` (white unless told): every pixel of a glyph lit is that, every pixel unlit is not.
bool text_at(const Grab& g, int x, int y, int scale, const std::string& text, int level = 255) {
  if (x < 0 || y < 0 || x + int(text.size()) * 8 * scale > g.width || y + 16 * scale > g.height) {
    return false;
  }
  for (size_t i = 0; i < text.size(); ++i) {
    for (int gy = 0; gy < 16 * scale; ++gy) {
      for (int gx = 0; gx < 8 * scale; ++gx) {
        const bool lit = (font_8x16_rows[uint8_t(text[i])][gy / scale] & (0x80 >> (gx / scale)));
        const uint8_t* p = g.at(x + int(i) * 8 * scale + gx, y + gy);
        const bool white = p[0] == level && p[1] == level && p[2] == level;
        if (lit != white) return false;
      }
    }
  }
  return true;
}

// "m:ss" of the title's position after a seek, in seconds; -1 when it tells none.
int title_seconds(const std::string& title) {
  const size_t slash = title.find(" / ");
  if (slash == std::string::npos) return -1;
  const size_t start = title.rfind(' ', slash - 1);
  int m = 0, sec = 0;
  if (std::sscanf(title.c_str() + start + 1, "%d:%d", &m, &sec) != 2) return -1;
  return m * 60 + sec;
}

TEST(WindowDisplay, MouseAndKeysShowWhereTheyShould) {
  if (program_path().empty()) GTEST_SKIP() << "CORVANDEL_BIN is not set (run through ctest)";
  if (!have_tools()) GTEST_SKIP() << "Xvfb, xdotool and ffmpeg are needed";
  RecordScratch scratch;
  PrivateDisplay display;
  ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
  Running child = run_start(program_argv({}), {.folder = scratch.path(),
                                               .display = display.name(),
                                               .environment = {{"SDL_AUDIODRIVER", "dummy"}}});
  ASSERT_TRUE(child.started());
  Window window(display);
  ASSERT_TRUE(window.found()) << "no window";
  ASSERT_TRUE(wait_until([&] { return window.grab().width == 1280; }));
  const OsdLayout l = osd_layout(1280, 960);
  const int s = l.scale;
  const int text_y = l.bar_y - 4 * s - 16 * s;
  const int bar_row = l.bar_y + l.bar_h / 2;
  const int bar_mid = l.bar_x + l.bar_w / 2;
  // The right end of the position line: the volume's words, right-aligned to the bar's end.
  auto right_text = [&](const std::string& text) {
    return text_at(window.grab(), l.bar_x + l.bar_w - int(text.size()) * 8 * s, text_y, s, text);
  };
  auto seconds_near = [&](int want) {
    return wait_until([&] {
      const int at = title_seconds(window.title());
      return at >= want - 5 && at <= want + 5;
    });
  };
  const int length = 6 * 60 + 21;

  struct Action {
    const char* name;
    std::function<void()> act;
    std::function<bool()> check;
  };
  const Action actions[] = {
      {"the first seconds tell of the help", [] {},
       [&] {
         const int w = 8 * 8 * s + 4 * s;
         return wait_until([&] {
           return text_at(window.grab(), 1280 - l.bar_x - w + 2 * s, l.bar_x + 2 * s, s, "F1: keys",
                          0xC0);
         });
       }},
      {"motion shows the bar and the position",
       [&] {
         window.mouse(640, 300);
         window.mouse(660, 320);
       },
       [&] {
         return wait_until([&] {
           Grab g = window.grab();
           const uint8_t* p = g.at(l.bar_x + l.bar_w - 4, bar_row);
           return p[0] == 0x70 && p[1] == 0x70 && p[2] == 0x70 &&
                  text_at(g, l.bar_x + 8 * s * 4, text_y, s, " / 6:21");
         });
       }},
      {"a click on the bar seeks there",
       [&] {
         window.mouse(bar_mid, bar_row, {"click", "1"});
       },
       [&] { return seconds_near(length / 2); }},
      {"a drag on the bar seeks where it ends",
       [&] {
         window.mouse(l.bar_x + l.bar_w / 4, bar_row, {"mousedown", "1"});
         window.mouse(l.bar_x + l.bar_w / 2, bar_row);
         window.mouse(l.bar_x + l.bar_w * 3 / 4, bar_row, {"mouseup", "1"});
       },
       [&] { return seconds_near(length * 3 / 4); }},
      {"the wheel seeks back 10 s",
       [&] {
         watch_ms(600);
         window.mouse(640, 300, {"click", "5"});
       },
       [&] { return seconds_near(length * 3 / 4 - 10); }},
      {"m mutes", [&] { window.key("m"); },
       [&] { return wait_until([&] { return right_text("Muted"); }); }},
      {"m unmutes", [&] { window.key("m"); },
       [&] { return wait_until([&] { return right_text("Volume 100%"); }); }},
      {"9 turns down", [&] { window.key("9"); },
       [&] { return wait_until([&] { return right_text("Volume 90%"); }); }},
      {"Down turns down", [&] { window.key("Down"); },
       [&] { return wait_until([&] { return right_text("Volume 80%"); }); }},
      {"0 turns up", [&] { window.key("0"); },
       [&] { return wait_until([&] { return right_text("Volume 90%"); }); }},
      {"a click on the picture pauses",
       [&] {
         watch_ms(600);
         window.mouse(640, 300, {"click", "1"});
       },
       [&] { return window.wait_paused(true); }},
      {"a click again goes on",
       [&] {
         watch_ms(600);
         window.mouse(640, 300, {"click", "1"});
       },
       [&] { return window.wait_paused(false); }},
      {"F1 shows the help, centred", [&] { window.key("F1"); },
       [&] {
         int widest = 0;
         for (int i = 0; i < OSD_HELP_COUNT; ++i) {
           widest = std::max(widest, int(std::strlen(OSD_HELP_LINES[i])) * 8 * s);
         }
         const int h = OSD_HELP_COUNT * 16 * s + 16 * s;
         const int x = (1280 - widest - 16 * s) / 2 + 8 * s;
         const int y = (960 - h) / 2 + 8 * s + 16 * s;  // its second line
         return wait_until([&] { return text_at(window.grab(), x, y, s, OSD_HELP_LINES[1]); });
       }},
      {"any key closes the help", [&] { window.key("a"); },
       [&] {
         return wait_until([&] {
           Grab g = window.grab();
           for (int x = 400; x < 880; ++x) {
             const uint8_t* p = g.at(x, 480);
             if (p[0] == 255 && p[1] == 255 && p[2] == 255) return false;
           }
           return true;
         });
       }},
  };
  for (const Action& a : actions) {
    a.act();
    EXPECT_TRUE(a.check()) << a.name << " (title: " << window.title() << ")";
  }

  // F12: the file, and its name at the top of the picture.
  window.key("F12");
  std::string shot;
  ASSERT_TRUE(wait_until([&] {
    for (const auto& entry : std::filesystem::directory_iterator(scratch.path())) {
      std::string name = entry.path().filename().string();
      if (name.starts_with("corvandel-") && name.ends_with(".png")) shot = name;
    }
    return !shot.empty();
  })) << "no screenshot";
  const std::string note = "Saved " + shot;
  const int w = int(note.size()) * 8 * s + 4 * s;
  EXPECT_TRUE(wait_until([&] {
    return text_at(window.grab(), (1280 - w) / 2 + 2 * s, l.bar_x + 2 * s, s, note);
  })) << note;

  // A double click: the show goes fullscreen (which, without a window manager as here, changes
  // nothing that xdotool can see) and its first click's pause is undone.
  watch_ms(600);
  window.mouse(640, 300, {"click", "--repeat", "2", "--delay", "80", "1"});
  watch_ms(300);
  EXPECT_EQ(window.title().find("(paused)"), std::string::npos) << window.title();

  window.key("Escape");
  RunResult end = run_finish(child);
  ASSERT_EQ(end.how, "");
  EXPECT_EQ(end.exit_status, 0);
}
}  // namespace
