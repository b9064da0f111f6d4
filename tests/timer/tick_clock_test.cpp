// TickClock: the late-interrupt arithmetic, wrap-safe differences, fixed time, the hook and
// the time-of-day accumulator, driven through the test double's hand-stepped timer.
#include <gtest/gtest.h>

#include "support/test_platform.h"
#include "timer/tick_clock.h"

namespace {
constexpr uint32_t PERIOD = 17045;

class TickClockTest : public ::testing::Test {
 protected:
  void SetUp() override { test_platform_install(); }
  void TearDown() override { timer_remove(); }
};

TEST(TickClock, TickDiffIsModulo2To32) {
  EXPECT_EQ(tick_diff(0xFFFFFFFEu, 3u), 5u);
  EXPECT_EQ(tick_diff(10u, 10u), 0u);
  EXPECT_EQ(tick_diff(10u, 9u), 0xFFFFFFFFu);
}

TEST(TickClock, ResyncCountsMissedFramesAndNeverFiresTooSoon) {
  struct Case {
    uint32_t elapsed;
    uint32_t ticks;
    uint32_t next_fire;  // from this firing
  } cases[] = {
      {0, 1, PERIOD},                      // on time: re-armed from the retrace
      {672, 1, PERIOD},                    // still on time
      {673, 1, 673 + PERIOD - 512 - 161},  // late by a little: realigned, no extra Tick
      // Late by more than a frame: 2 Ticks, next firing where the third retrace's lead is.
      {512 + PERIOD + 100, 2, 512 + PERIOD + 100 + PERIOD - 512 - 100},
      // The next firing would be under 1024 clocks away: skip a frame, count one more.
      {512 + PERIOD - 512 - 500, 2, (PERIOD - 500) + 500 + PERIOD},
  };
  for (const Case& c : cases) {
    Resync r = resync_one_shot(c.elapsed, PERIOD);
    EXPECT_EQ(r.ticks, c.ticks) << "elapsed " << c.elapsed;
    EXPECT_EQ(r.next_fire, c.next_fire) << "elapsed " << c.elapsed;
  }
}

TEST(TickClock, LateFiringsKeepTheRetraceGrid) {
  // Whatever the lateness, the next firing lands RETRACE_LEAD before a retrace of the grid
  // that started at the first retrace (firing 0 + 512).
  for (uint32_t late = 700; late < 5 * PERIOD; late += 977) {
    Resync r = resync_one_shot(late, PERIOD);
    EXPECT_EQ((r.next_fire + RETRACE_LEAD - 512) % PERIOD, 0u) << late;
    EXPECT_GE(r.next_fire - late, 1024u) << late;
  }
}

TEST_F(TickClockTest, LockedClockCountsAndRunsTheHookAtEveryTick) {
  static int hook_calls;
  hook_calls = 0;
  timer_install();
  ASSERT_TRUE(is_retrace_locked());
  set_tick_hook([] { ++hook_calls; });
  uint32_t before = tick_count.load();
  test_clock_fire();                       // on time
  test_clock_fire(512 + 2 * PERIOD + 10);  // two frames missed
  EXPECT_EQ(tick_count.load() - before, 4u);
  EXPECT_EQ(hook_calls, 2);
}

TEST_F(TickClockTest, FallbackWithoutRetraceNeverCallsTheHook) {
  static int hook_calls;
  hook_calls = 0;
  test_platform().retrace_period = 0;
  timer_install();
  EXPECT_FALSE(is_retrace_locked());
  set_tick_hook([] { ++hook_calls; });
  for (int i = 0; i < 100; ++i) EXPECT_EQ(test_clock_fire(), FALLBACK_DIVISOR);
  EXPECT_EQ(tick_count.load(), 100u);
  EXPECT_EQ(hook_calls, 0);
  // The time of day is kept: one call of the old handler per 65536 clocks (every 3.84 Ticks).
  EXPECT_EQ(clock_bios_calls(), 100u * FALLBACK_DIVISOR / 65536u);
}

TEST_F(TickClockTest, RetracePeriodOutsideSixtyToNinetyTwoHertzFallsBack) {
  struct Case {
    uint32_t period;
    bool locked;
  } cases[] = {{17045, true}, {19886, true}, {12969, true}, {23864, false}, {12968, false}};
  for (const Case& c : cases) {
    test_platform().retrace_period = c.period;
    timer_install();
    EXPECT_EQ(bool(is_retrace_locked()), c.locked) << c.period;
    timer_remove();
  }
}

TEST_F(TickClockTest, FixedTimeMovesOnlyWhenAdvanced) {
  timer_install();
  test_clock_fire();
  fixed_time_set(1);
  Tick start = time_now();
  EXPECT_EQ(start, tick_count.load());
  for (int i = 0; i < 5; ++i) test_clock_fire();
  EXPECT_EQ(time_now(), start);
  fixed_time_advance();
  EXPECT_EQ(time_now(), start + 1);
  fixed_time_set(0);
  EXPECT_EQ(time_now(), tick_count.load());
}
}  // namespace

// A stopped process (job control, SIGSTOP) comes back to a firing seconds late: that is a
// machine that stood still, not frames to catch up. Up to a second late is still lateness.
TEST_F(TickClockTest, AGapOfMoreThanASecondIsAStopNotLateTicks) {
  static int hook_calls;
  hook_calls = 0;
  timer_install();
  ASSERT_TRUE(is_retrace_locked());
  set_tick_hook([] { ++hook_calls; });
  const uint32_t eight_seconds = 8 * TIMER_HZ;
  const uint32_t next = test_clock_fire(eight_seconds);
  EXPECT_EQ(tick_count.load(), 1u) << "the Tick that was due, no more";
  EXPECT_EQ(hook_calls, 1);
  // Started again from the firing that came: the next one a frame on, on time.
  EXPECT_EQ(next, eight_seconds + PERIOD - RETRACE_LEAD);
  test_clock_fire();
  EXPECT_EQ(tick_count.load(), 2u);

  // A firing just within a second late is the late-Tick arithmetic's: every frame counted.
  const uint32_t before = tick_count.load();
  test_clock_fire(CLOCK_STOPPED_GAP);
  EXPECT_EQ(tick_count.load() - before, resync_one_shot(CLOCK_STOPPED_GAP, PERIOD).ticks);
  EXPECT_GE(tick_count.load() - before, 69u);
  // Far beyond: half an hour stopped (the most the clock thread reports) is still one Tick.
  test_clock_fire(TIMER_ELAPSED_MAX);
  EXPECT_EQ(tick_count.load() - before, resync_one_shot(CLOCK_STOPPED_GAP, PERIOD).ticks + 1);
}

TEST_F(TickClockTest, AStopInFallbackModeRestartsTheSquareWaveFromNow) {
  test_platform().retrace_period = 0;
  timer_install();
  ASSERT_FALSE(is_retrace_locked());
  EXPECT_EQ(test_clock_fire(5 * TIMER_HZ), 5 * TIMER_HZ + FALLBACK_DIVISOR);
  EXPECT_EQ(tick_count.load(), 1u);
  EXPECT_EQ(test_clock_fire(), FALLBACK_DIVISOR);
  EXPECT_EQ(tick_count.load(), 2u);
}
