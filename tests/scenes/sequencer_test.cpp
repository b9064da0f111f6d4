// Scene sequencing and the driver protocol, with a recording scene unit and a hand-moved time.
#include <gtest/gtest.h>

#include <vector>

#include "scenes/playlist.h"
#include "scenes/scene_driver.h"
#include "scenes/sequencer.h"
#include "support/test_platform.h"
#include "timer/quit_and_idle.h"
#include "timer/tick_clock.h"

namespace {
struct Call {
  char what;  // 'i'nit, 'f'rame, 'c'leanup
  uint32_t elapsed;
  ScenePhase phase;
  int progress;
  bool operator==(const Call&) const = default;
};
std::vector<Call> calls;
int end_flag;

// clang-format off
const SceneUnit probe = {
    [] { calls.push_back({'i', 0, ScenePhase{}, 0}); },
    [](uint32_t e, ScenePhase ph, int pr) { calls.push_back({'f', e, ph, pr}); },
    [] { calls.push_back({'c', 0, ScenePhase{}, 0}); },
    [] { return end_flag != 0; },
};
// clang-format on

std::vector<int> started_scenes;

class DriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test_platform_install();
    calls.clear();
    started_scenes.clear();
    end_flag = 0;
    fixed_time_set(1);
    next_scene_callback = [](int scene) { started_scenes.push_back(scene); };
  }
  void TearDown() override { fixed_time_set(0); }
  // Runs the driver once per Tick for `ticks` Ticks.
  void run(const SceneTiming& t, int ticks) {
    for (int i = 0; i < ticks; ++i) {
      scene_drive(t, probe, state);
      fixed_time_advance();
    }
  }
  SceneDriverState state{};
};

TEST_F(DriverTest, FirstCallStartsAndFramesFollowEveryTwoTicks) {
  SceneTiming t{20, 0, 0};
  run(t, 6);
  std::vector<Call> expected = {
      {'i', 0, ScenePhase{}, 0}, {'f', 2, ScenePhase::Main, 100}, {'f', 4, ScenePhase::Main, 200}};
  EXPECT_EQ(calls, expected);
}

TEST_F(DriverTest, EndsAtTotalWithoutDrawingAndHandsOver) {
  SceneTiming t{7, 0, 0};
  run(t, 8);
  ASSERT_EQ(calls.size(), 5u);
  EXPECT_EQ(calls[3], (Call{'f', 6, ScenePhase::Main, 857}));  // total - 1: still a frame
  EXPECT_EQ(calls[4].what, 'c');  // at elapsed = total: cleanup, no frame
  EXPECT_FALSE(state.started);
  EXPECT_EQ(started_scenes.size(), 1u);
}

TEST_F(DriverTest, EndFlagEndsEarly) {
  SceneTiming t{6300, 0, 0};
  run(t, 3);
  end_flag = 1;
  run(t, 1);
  EXPECT_EQ(calls.back().what, 'c');
  EXPECT_EQ(started_scenes.size(), 1u);
}

TEST_F(DriverTest, StallDrawsOneFrameThenResumesTheRhythm) {
  SceneTiming t{100, 0, 0};
  run(t, 3);                                          // init at 0, frame at 2
  for (int i = 0; i < 10; ++i) fixed_time_advance();  // a stall of 10 Ticks
  run(t, 5);
  std::vector<uint32_t> frames;
  for (const Call& c : calls)
    if (c.what == 'f') frames.push_back(c.elapsed);
  EXPECT_EQ(frames, (std::vector<uint32_t>{2, 13, 15, 17}));
}

TEST_F(DriverTest, SceneCanFollowItself) {
  // The hand-over starts the same scene again: the next call must initialise it afresh.
  next_scene_callback = [](int) { calls.push_back({'n', 0, ScenePhase{}, 0}); };
  SceneTiming t{4, 0, 0};
  run(t, 6);
  std::vector<char> kinds;
  for (const Call& c : calls) kinds.push_back(c.what);
  EXPECT_EQ(kinds, (std::vector<char>{'i', 'f', 'c', 'n', 'i'}));
}

TEST(ScenePhases, PhaseAndProgress) {
  struct Case {
    int scene;
    uint32_t elapsed;
    ScenePhase phase;
    int progress;
    // clang-format off
  } cases[] = {
      {1, 52, ScenePhase::Opening, 495},   {1, 105, ScenePhase::Main, 0},       {1, 7069, ScenePhase::Main, 999},
      {0, 0, ScenePhase::Main, 0},         {0, 6299, ScenePhase::Main, 999},    {3, 41, ScenePhase::Opening, 976},
      {3, 42, ScenePhase::Main, 0},        {3, 2044, ScenePhase::Closing, 0},   {3, 2169, ScenePhase::Closing, 992},
      {9, 175, ScenePhase::Main, 0},       {9, 944, ScenePhase::Main, 998},     {9, 945, ScenePhase::Closing, 0},
  };
  // clang-format on
  for (const Case& c : cases) {
    PhaseProgress pp = scene_phase_progress(scene_rows[c.scene]->timing, c.elapsed);
    EXPECT_EQ(pp.phase, c.phase) << c.scene << " at " << c.elapsed;
    EXPECT_EQ(pp.progress, c.progress) << c.scene << " at " << c.elapsed;
  }
  uint32_t total = 0;
  for (const SceneRow* row : scene_rows) total += row->timing.total;
  EXPECT_EQ(total, 32270u);
}

class ShowTest : public ::testing::Test {
 protected:
  void SetUp() override { test_platform_install(); }
  std::vector<int> advance(int times) {
    std::vector<int> order{scene_current};
    for (int i = 0; i < times && !quit_requested.load(); ++i) {
      show_advance(scene_current);
      if (!quit_requested.load()) order.push_back(scene_current);
    }
    return order;
  }
};

TEST_F(ShowTest, BuiltInOrderLoopsInPlayback) {
  show_start(0);
  EXPECT_EQ(advance(11), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1}));
  EXPECT_FALSE(quit_requested.load());
}

TEST_F(ShowTest, PlaylistOrderAndTheEndOfAnUntimedRecording) {
  char path[] = "/tmp/corvandel-show-XXXXXX";
  int fd = mkstemp(path);
  FILE* f = fdopen(fd, "w");
  std::fputs("9\n0\n9\n", f);
  std::fclose(f);
  playlist_load(path, SCENE_COUNT);
  std::remove(path);

  show_start(0);
  EXPECT_EQ(advance(4), (std::vector<int>{9, 0, 9, 9, 0}));  // playback loops

  show_end_after_last(false);  // as for a timed recording
  show_start(0);
  EXPECT_EQ(advance(3), (std::vector<int>{9, 0, 9, 9}));  // a timed recording loops too
  EXPECT_FALSE(quit_requested.load());

  show_end_after_last(true);  // as for an untimed recording
  show_start(0);
  EXPECT_EQ(advance(5), (std::vector<int>{9, 0, 9}));  // untimed: ends after the last entry
  EXPECT_TRUE(quit_requested.load());
}

TEST_F(ShowTest, SceneRunIgnoresScenesOutsideTheTable) {
  for (int scene : {-1, 10, 127}) {
    scene_set(scene);
    scene_run();
    EXPECT_FALSE(scene_driver_state(0).started);
  }
  scene_set(4);
  EXPECT_EQ(scene_start_tick, time_now());
}
}  // namespace
