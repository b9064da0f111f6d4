// The window's size at open: the largest 4:3 size up to 1280x960 that fits the screen's usable
// area with the window's frame, worked out for areas of every shape, then seen on small and
// large screens of a private X server. Bare Xvfb runs no window manager: the usable area is the
// whole screen and the window has no frame.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "platform/platform.h"
#include "support/program_runner.h"
#include "support/record_support.h"

namespace {
TEST(WindowFit, LargestFourToThreeThatFits) {
  struct Case {
    int width, height;  // the area, frame taken off
    int fit_width, fit_height;
  } cases[] = {
      {1920, 1080, 1280, 960},  // room to spare: the largest size
      {1280, 960, 1280, 960},
      {1366, 768, 1024, 768},  // wide screen: the height decides
      {1366, 740, 984, 738},   // a panel and a title bar off a 1366x768 screen: steps of 4x3
      {1024, 768, 1024, 768},
      {1000, 2000, 1000, 750},  // tall: the width decides
      {1002, 2000, 1000, 750},
      {200, 100, 320, 240},  // tinier than the screen itself: 320x240 at the least
  };
  for (const Case& c : cases) {
    WindowSize size = window_fit(c.width, c.height);
    EXPECT_EQ(size.width, c.fit_width) << c.width << "x" << c.height;
    EXPECT_EQ(size.height, c.fit_height) << c.width << "x" << c.height;
  }
}

struct Geometry {
  int x = -1, y = -1, width = 0, height = 0;
};

// xdotool getwindowgeometry: "Position: 171,0 (screen: 0)" and "Geometry: 1024x768".
Geometry parse_geometry(const std::string& text) {
  Geometry g;
  std::smatch m;
  if (std::regex_search(text, m, std::regex("Position: (-?\\d+),(-?\\d+)"))) {
    g.x = std::stoi(m[1]);
    g.y = std::stoi(m[2]);
  }
  if (std::regex_search(text, m, std::regex("Geometry: (\\d+)x(\\d+)"))) {
    g.width = std::stoi(m[1]);
    g.height = std::stoi(m[2]);
  }
  return g;
}

struct ScreenCase {
  const char* name;
  int screen_width, screen_height;
  int width, height;  // the window's
};

const ScreenCase SCREENS[] = {
    {"screen_1024x768", 1024, 768, 1024, 768},
    {"screen_1366x768", 1366, 768, 1024, 768},
    {"screen_1920x1080", 1920, 1080, 1280, 960},
};

void PrintTo(const ScreenCase& c, std::ostream* os) { *os << c.name; }

class WindowSizeOnScreen : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(WindowSizeOnScreen, LargestThatFitsWhollyOnScreen) {
  if (program_path().empty()) GTEST_SKIP() << "CORVANDEL_BIN is not set (run through ctest)";
  if (!record_have_tool("Xvfb") || !record_have_tool("xdotool")) {
    GTEST_SKIP() << "Xvfb and xdotool are not installed";
  }
  const ScreenCase& c = GetParam();
  RecordScratch scratch;
  PrivateDisplay display(std::to_string(c.screen_width) + "x" + std::to_string(c.screen_height) +
                         "x24");
  ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
  Running child = run_start(
      program_argv({}),
      {.folder = scratch.path(), .display = display.name(), .environment = {{"BLASTER", ""}}});
  ASSERT_TRUE(child.started());
  const std::string window = display.window();
  EXPECT_NE(window, "") << "no window";
  Geometry g = parse_geometry(display.run({"xdotool", "getwindowgeometry", window}));
  EXPECT_TRUE(display.press_escape());
  RunResult end = run_finish(child);
  EXPECT_EQ(end.exit_status, 0) << end.err;
  EXPECT_EQ(g.width, c.width);
  EXPECT_EQ(g.height, c.height);
  EXPECT_GE(g.x, 0);
  EXPECT_GE(g.y, 0);
  EXPECT_LE(g.x + g.width, c.screen_width);
  EXPECT_LE(g.y + g.height, c.screen_height);
}

INSTANTIATE_TEST_SUITE_P(Program, WindowSizeOnScreen, ::testing::ValuesIn(SCREENS),
                         [](const ::testing::TestParamInfo<ScreenCase>& row) {
                           return std::string(row.param.name);
                         });
}  // namespace
