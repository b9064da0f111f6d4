// The table of subsystems: start-up sets the machine up and shutdown takes it down again, the
// rows' reset puts the program back as at its start (so that a show run after it is the same
// show), and the scenes' titles that recordings, the show map and the README carry. Every test
// suite of this program starts and ends with every row reset, so that no suite sees what
// another left behind, in whatever order they run.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/seek.h"
#include "app/subsystems.h"
#include "core/alloc.h"
#include "record/recorder.h"
#include "scenes/scene_driver.h"
#include "scenes/scene_titles.h"
#include "scenes/sequencer.h"
#include "sound/blaster.h"
#include "sound/capture.h"
#include "sound/mix_ring.h"
#include "support/sound_double.h"
#include "support/test_platform.h"
#include "timer/quit_and_idle.h"
#include "timer/tick_clock.h"
#include "video/frame_buffer.h"
#include "video/palette.h"

namespace {
// Around every suite: the rows' reset, the seek's own state, no failing allocation.
class ResetAroundSuites : public ::testing::EmptyTestEventListener {
  void OnTestSuiteStart(const ::testing::TestSuite&) override { reset_all(); }
  void OnTestSuiteEnd(const ::testing::TestSuite&) override { reset_all(); }
  static void reset_all() {
    alloc_reset();
    subsystems_reset();
    seek_reset();
  }
};

const bool listener_added = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new ResetAroundSuites);
  return true;
}();

uint64_t fnv(const uint8_t* bytes, size_t n, uint64_t h = 1469598103934665603ull) {
  for (size_t i = 0; i < n; ++i) h = (h ^ bytes[i]) * 1099511628211ull;
  return h;
}

TEST(Subsystems, StartUpSetsTheMachineUpAndShutdownTakesItDown) {
  ASSERT_TRUE(listener_added);
  struct Case {
    const char* what;
    std::vector<const char*> args;
  } cases[] = {{"playback", {"corvandel"}},
               {"recording", {"corvandel", "/REC", "/tmp/corvandel-subsystems.wav", "/FAST"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    subsystems_reset();
    test_platform_install();
    sound_double_install();
    ASSERT_EQ(framebuffer_alloc(), 1);
    const Options options = parse_options(int(c.args.size()), c.args.data());
    ASSERT_EQ(subsystems_setup(options), 0);
    EXPECT_TRUE(test_platform().clock_running);
    EXPECT_EQ(get_tick_hook(), palette_upload_pending);
    EXPECT_EQ(pre_present_hook, sound_pump);
    EXPECT_TRUE(blaster.sound_active);
    EXPECT_EQ(sound_recording.capture_mode, options.record);
    EXPECT_EQ(post_present_hook != nullptr, options.record);  // the recorder's capture
    EXPECT_EQ(recorder_status(), 0);

    subsystems_takedown();
    EXPECT_FALSE(test_platform().clock_running);
    EXPECT_FALSE(test_platform().audio_is_open);
    EXPECT_FALSE(blaster.sound_active);
    EXPECT_EQ(get_tick_hook(), nullptr);
    EXPECT_EQ(pre_present_hook, nullptr);
    EXPECT_EQ(post_present_hook, nullptr);
    // A second takedown, as an abort after the normal one would make, changes nothing.
    subsystems_takedown();
    EXPECT_FALSE(test_platform().clock_running);
    framebuffer_free();
    std::remove("/tmp/corvandel-subsystems.wav");
  }
}

// A recorder that cannot open stops the walk: the show then ends at once, the machine set up.
TEST(Subsystems, ARecorderThatCannotOpenIsStartUpsStatus) {
  subsystems_reset();
  test_platform_install();
  sound_double_install();
  ASSERT_EQ(framebuffer_alloc(), 1);
  std::vector<const char*> args = {"corvandel", "/REC", "/nonexistent/folder/x.avi"};
  const Options options = parse_options(int(args.size()), args.data());
  EXPECT_NE(subsystems_setup(options), 0);
  EXPECT_TRUE(test_platform().clock_running);
  subsystems_takedown();
  framebuffer_free();
  subsystems_reset();
}

TEST(Subsystems, EveryRowHasANameAndAReset) {
  std::set<std::string> names;
  for (int i = 0; i < SUBSYSTEM_COUNT; ++i) {
    const SubsystemRow& row = subsystem_rows[i];
    ASSERT_NE(row.name, nullptr) << i;
    EXPECT_NE(row.reset, nullptr) << row.name;
    EXPECT_TRUE(names.insert(row.name).second) << row.name << " twice";
  }
  for (const SceneRow* row : scene_rows) EXPECT_NE(row->reset, nullptr) << row->title;
}

// The show's first `ticks` Ticks as a recording sees them: the prints of every picture, palette
// and Tick of sound.
std::vector<uint64_t> show_prints(int ticks) {
  sound_double_install("");
  EXPECT_EQ(framebuffer_alloc(), 1);
  video_set_mode(0x13);
  palette_read_dac();
  sound_start_recording();
  next_scene_callback = show_advance;
  fixed_time_run(1, 0);
  show_start(0);
  std::vector<uint64_t> prints;
  int16_t sound[315];
  for (int k = 0; k < ticks; ++k) {
    scene_run();
    sound_capture(sound, 315);
    prints.push_back(fnv(video_memory(), FRAME_BYTES, fnv(palette_shadow, PALETTE_BYTES)));
    prints.push_back(fnv(reinterpret_cast<const uint8_t*>(sound), sizeof sound));
    fixed_time_advance();
  }
  return prints;
}

// What a show cut short leaves behind (instruments half made, the wall half built, the opening
// scene running, seeds moved on) is all taken back by the rows' reset: the show from there is
// the show from the program's start, Tick for Tick, through the opening scene into the night
// pan's light.
TEST(Subsystems, AfterTheResetTheShowIsTheSameShow) {
  const std::vector<uint64_t> first = show_prints(1400);
  ASSERT_EQ(scene_current, 1);
  // The prints change: the show moves and sounds.
  ASSERT_GT(std::set<uint64_t>(first.begin(), first.end()).size(), 300u);
  for (int cut : {150, 400}) {
    SCOPED_TRACE(cut);
    subsystems_reset();
    framebuffer_free();
    show_prints(cut);
    subsystems_reset();
    framebuffer_free();
    const std::vector<uint64_t> again = show_prints(1400);
    ASSERT_EQ(first.size(), again.size());
    for (size_t i = 0; i < first.size(); ++i) {
      ASSERT_EQ(first[i], again[i]) << "Tick " << i / 2 << (i % 2 ? " sound" : " picture");
    }
  }
  subsystems_reset();
  framebuffer_free();
}

// The chapters' titles are what recordings hold: these bytes exactly.
TEST(SceneTitles, ChaptersAreTheNumberAnEnDashAndTheTitle) {
  const char* expected[SCENE_COUNT] = {
      "0 \xE2\x80\x93 preparation ring",
      "1 \xE2\x80\x93 night pan along the wall",
      "2 \xE2\x80\x93 the figure painted on the wall",
      "3 \xE2\x80\x93 close-up and shouts",
      "4 \xE2\x80\x93 mid shot with heartbeat and sparks",
      "5 \xE2\x80\x93 corridor of arches and the eye",
      "6 \xE2\x80\x93 stained-glass window",
      "7 \xE2\x80\x93 the painted wall until dawn",
      "8 \xE2\x80\x93 the figure melting in the storm",
      "9 \xE2\x80\x93 credits",
  };
  for (int s = 0; s < SCENE_COUNT; ++s) EXPECT_STREQ(scene_chapter_title(s), expected[s]);
  for (int s : {-1, SCENE_COUNT, 127}) {
    EXPECT_STREQ(scene_chapter_title(s), "") << s;
    EXPECT_STREQ(scene_short_title(s), "") << s;
  }
}

// A short title is the title or a part of its words, and no two scenes share one.
TEST(SceneTitles, ShortTitlesAreUniqueWordsOfTheTitle) {
  std::set<std::string> seen;
  for (int s = 0; s < SCENE_COUNT; ++s) {
    const std::string title = scene_rows[s]->title, short_title = scene_short_title(s);
    ASSERT_FALSE(short_title.empty()) << s;
    std::istringstream words(short_title);
    for (std::string w; words >> w;) EXPECT_NE(title.find(w), std::string::npos) << s << " " << w;
    EXPECT_TRUE(seen.insert(short_title).second) << short_title;
  }
}

// The README's scene table names each scene by its row's title, in scene order, with its
// length (the opening scene's is only about what it takes).
TEST(SceneTitles, TheReadmeTableNamesTheRows) {
  std::ifstream readme(std::string(CORVANDEL_SOURCE_DIR) + "/README.md");
  ASSERT_TRUE(readme.good());
  std::map<int, std::string> found, ticks;
  for (std::string line; std::getline(readme, line);) {
    // "| 3 | close-up and shouts | 2170 | ..."
    if (line.size() < 6 || line[0] != '|' || line[1] != ' ' || line[3] != ' ' || line[4] != '|')
      continue;
    if (line[2] < '0' || line[2] > '9') continue;
    const size_t end = line.find(" |", 6);
    if (end == std::string::npos) continue;
    found.emplace(line[2] - '0', line.substr(6, end - 6));
    const size_t after = line.find(" |", end + 3);
    if (after != std::string::npos)
      ticks.emplace(line[2] - '0', line.substr(end + 3, after - end - 3));
  }
  ASSERT_EQ(found.size(), size_t(SCENE_COUNT));
  for (int s = 0; s < SCENE_COUNT; ++s) EXPECT_EQ(found[s], scene_rows[s]->title) << s;
  for (int s = 1; s < SCENE_COUNT; ++s) {
    EXPECT_EQ(ticks[s], std::to_string(scene_rows[s]->timing.total)) << s;
  }
}
}  // namespace
