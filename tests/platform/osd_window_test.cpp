// The display's behaviour in a window without one: what clicks, drags, the wheel and the keys
// ask of the show, when the bar and the pointer show and fade, and the help's keys.
#include <gtest/gtest.h>

#include <vector>

#include "platform/osd_window.h"
#include "platform/viewer.h"
#include "platform/volume.h"

namespace {
using namespace std::chrono_literals;

struct Asked {
  static inline std::vector<ViewerRequest> requests;
  static void ask(ViewerRequest r) { requests.push_back(r); }
};

struct OsdWindowTest : ::testing::Test {
  const ViewerHooks hooks{.ask = Asked::ask, .key = nullptr, .waiting = nullptr};
  OsdWindow w;
  OsdClock::time_point t0 = OsdClock::time_point{} + 1000s;
  OsdLayout l{};
  void SetUp() override {
    platform_viewer_install(&hooks);
    Asked::requests.clear();
    volume_reset();
    platform_position_set(0, 4000, "night pan", false);
    osd_window_resize(w, 1280, 960);
    osd_window_start(w, t0);
    l = osd_layout(1280, 960);
  }
  void TearDown() override {
    platform_viewer_install(nullptr);
    platform_position_set(0, 0, "", false);
  }
  int bar_y() const { return l.bar_y + l.bar_h / 2; }
};

TEST_F(OsdWindowTest, ClicksOnThePictureAndOnTheBar) {
  struct Case {
    const char* name;
    int x, y, clicks;
    bool pause, fullscreen;
    std::vector<ViewerRequest> asked;
  };
  const Case cases[] = {
      {"a click on the picture", 640, 300, 1, true, false, {}},
      {"its double click's second", 640, 300, 2, true, true, {}},
      {"a third click", 640, 300, 3, true, false, {}},
      {"the bar's middle",
       l.bar_x + l.bar_w / 2,
       bar_y(),
       1,
       false,
       false,
       {{ViewerAsk::SeekTick, 2000}}},
      {"the bar's start", l.bar_x, bar_y(), 1, false, false, {{ViewerAsk::SeekTick, 0}}},
      {"a double click on the bar seeks, no fullscreen",
       l.bar_x + l.bar_w / 4,
       bar_y(),
       2,
       false,
       false,
       {{ViewerAsk::SeekTick, 1000}}},
  };
  for (const Case& c : cases) {
    Asked::requests.clear();
    const OsdClick click = osd_window_press(w, c.x, c.y, c.clicks, t0);
    osd_window_release(w);
    EXPECT_EQ(click.pause_toggle, c.pause) << c.name;
    EXPECT_EQ(click.fullscreen_toggle, c.fullscreen) << c.name;
    EXPECT_EQ(Asked::requests, c.asked) << c.name;
  }
}

TEST_F(OsdWindowTest, ADragSeeksAsItMovesOnceAPoint) {
  osd_window_press(w, l.bar_x, bar_y(), 1, t0);
  osd_window_motion(w, l.bar_x + l.bar_w / 4, bar_y() - 200, t0);  // off the bar: still dragging
  osd_window_motion(w, l.bar_x + l.bar_w / 4, bar_y(), t0);        // the same point again
  osd_window_motion(w, l.bar_x + l.bar_w / 2, bar_y(), t0);
  osd_window_release(w);
  osd_window_motion(w, l.bar_x + l.bar_w * 3 / 4, bar_y(), t0);  // released: no seek
  const std::vector<ViewerRequest> want = {
      {ViewerAsk::SeekTick, 0}, {ViewerAsk::SeekTick, 1000}, {ViewerAsk::SeekTick, 2000}};
  EXPECT_EQ(Asked::requests, want);
}

TEST_F(OsdWindowTest, WheelSeeksTenSeconds) {
  osd_window_wheel(w, 1, t0);
  osd_window_wheel(w, -2, t0);
  osd_window_wheel(w, 0, t0);
  const std::vector<ViewerRequest> want = {{ViewerAsk::SeekSeconds, 10},
                                           {ViewerAsk::SeekSeconds, -10}};
  EXPECT_EQ(Asked::requests, want);
}

TEST_F(OsdWindowTest, BarFadesUnlessThePointerRestsOnIt) {
  EXPECT_EQ(osd_window_scene(w, t0).bar_alpha, 0) << "nothing happened yet";
  EXPECT_EQ(osd_window_scene(w, t0).hint_alpha, 255);
  EXPECT_EQ(osd_window_scene(w, t0 + 6s).hint_alpha, 0);
  osd_window_motion(w, 640, 300, t0);
  EXPECT_EQ(osd_window_scene(w, t0 + 1s).bar_alpha, 255);
  EXPECT_TRUE(osd_window_pointer(w, t0 + 1s));
  EXPECT_FALSE(osd_window_pointer(w, t0 + 2100ms));
  EXPECT_EQ(osd_window_scene(w, t0 + 3s).bar_alpha, 0);
  osd_window_motion(w, 640, bar_y(), t0 + 3s);
  EXPECT_EQ(osd_window_scene(w, t0 + 60s).bar_alpha, 255) << "resting on the bar";
  osd_window_leave(w);
  EXPECT_EQ(osd_window_scene(w, t0 + 60s).bar_alpha, 0);
  // A volume change and a seek are activity too.
  volume_step(-1);
  EXPECT_EQ(osd_window_scene(w, t0 + 70s).bar_alpha, 255);
  EXPECT_EQ(osd_window_scene(w, t0 + 70s).volume, 90);
  EXPECT_EQ(osd_window_scene(w, t0 + 80s).bar_alpha, 0);
  platform_position_set(700, 4000, "night pan", true);
  EXPECT_EQ(osd_window_scene(w, t0 + 80s).bar_alpha, 255);
}

TEST_F(OsdWindowTest, HelpUntilAnyKeyOrClickEscapeNeverTaken) {
  EXPECT_FALSE(osd_window_key(w, OsdKey::Other, t0));
  EXPECT_TRUE(osd_window_key(w, OsdKey::Help, t0));
  EXPECT_TRUE(osd_window_scene(w, t0).help);
  EXPECT_FALSE(osd_window_key(w, OsdKey::Escape, t0)) << "Escape still ends the show";
  EXPECT_TRUE(osd_window_scene(w, t0).help);
  EXPECT_TRUE(osd_window_key(w, OsdKey::Other, t0)) << "the key only closes the help";
  EXPECT_FALSE(osd_window_scene(w, t0).help);
  osd_window_key(w, OsdKey::Help, t0);
  const OsdClick click = osd_window_press(w, 640, 300, 1, t0);
  EXPECT_FALSE(click.pause_toggle) << "the click only closes the help";
  EXPECT_FALSE(osd_window_scene(w, t0).help);
}
}  // namespace
