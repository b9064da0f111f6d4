// Pausing the machine: the clock counts no Tick and the card stands still (play position and
// interrupt count), then both go on where they stopped with no underrun and no late Tick; the
// real clock thread does not count the time paused as lateness; quitting and fixed time (a
// recording) resume, and fixed time refuses a pause.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "sound/blaster.h"
#include "sound/capture.h"
#include "sound/mix_ring.h"
#include "support/sound_double.h"
#include "support/test_platform.h"
#include "timer/quit_and_idle.h"
#include "timer/tick_clock.h"

namespace {
int16_t ramp_value(uint32_t i) { return int16_t(i * 37 % 30000 + 256); }

// The show's rhythm on the double: a Tick, the pump, the device taking 512 samples. Ten of the
// passes are paused; what the device plays outside them is the sound whole, in order.
TEST(Pause, ClockAndCardStandStillAndGoOnWhereTheyStopped) {
  sound_double_install("A220 I7 D1 H5");
  ASSERT_EQ(sound_start(), SOUND_START_OK);
  timer_install();
  ASSERT_TRUE(is_retrace_locked());
  constexpr uint32_t LENGTH = 30000;
  int16_t* data = nullptr;
  int slot = sound_slot_create(LENGTH, MIX_RATE, &data);
  for (uint32_t i = 0; i < LENGTH; ++i) data[i] = ramp_value(i);
  sound_pump();
  ASSERT_EQ(sound_play(slot, 256, 256), SOUND_OK);

  std::vector<int16_t> heard;
  uint32_t running_passes = 0;
  for (int pass = 0; pass < 80; ++pass) {
    if (pass == 30) platform_pause_set(true);
    if (pass == 40) platform_pause_set(false);
    const uint32_t ticks = tick_count.load();
    const uint32_t position = dma_play_position();
    const uint32_t irqs = irq_count.load();
    test_clock_fire();
    sound_pump();
    std::vector<int16_t> part = card_pull(512);
    if (platform_paused()) {
      EXPECT_EQ(tick_count.load(), ticks) << pass;
      EXPECT_EQ(dma_play_position(), position) << pass;
      EXPECT_EQ(irq_count.load(), irqs) << pass;
      for (int16_t s : part) ASSERT_EQ(s, 0) << pass;
      wait_tick_change(ticks);  // a paused machine has no Tick to wait for: the wait returns
      continue;
    }
    EXPECT_EQ(tick_count.load(), ticks + 1) << "one Tick a firing, none late, " << pass;
    ++running_passes;
    heard.insert(heard.end(), part.begin(), part.end());
  }
  EXPECT_EQ(running_passes, 70u);
  EXPECT_EQ(tick_count.load(), 70u);
  EXPECT_EQ(sound_underruns(), 0u);
  EXPECT_EQ(irq_count.load(), 70u * 512 / BLOCK_SAMPLES);
  size_t start = 0;
  while (start < heard.size() && heard[start] == 0) ++start;
  ASSERT_EQ(start, PUMP_LEAD);
  for (uint32_t i = 0; i < LENGTH; ++i) ASSERT_EQ(heard[start + i], ramp_value(i)) << i;
  timer_remove();
  sound_reset();
}

// The host's clock thread: paused, it fires no more; resumed, its next firing is as late as the
// firing it stood still before, not by the time paused.
TEST(Pause, TheClockThreadCountsNoTimePausedAsLate) {
  test_platform_install();
  static std::atomic<uint32_t> firings;
  static std::atomic<uint32_t> elapsed_at[64];
  firings.store(0);
  clock_thread_start(
      [](uint32_t elapsed) -> uint32_t {
        uint32_t n = firings.load();
        if (n < 64) elapsed_at[n].store(elapsed);
        firings.store(n + 1);
        return 17045;
      },
      17045 - RETRACE_LEAD, nullptr);
  auto wait_for = [](uint32_t n) {
    for (int i = 0; i < 2000 && firings.load() < n; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return firings.load() >= n;
  };
  ASSERT_TRUE(wait_for(3));
  platform_pause_set(true);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // a firing under way ends
  const uint32_t paused_at = firings.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(400));  // 28 frames
  EXPECT_EQ(firings.load(), paused_at);
  platform_pause_set(false);
  ASSERT_TRUE(wait_for(paused_at + 1));
  clock_thread_stop();
  ASSERT_LT(paused_at, 64u);
  // Counted from the pause, the firing would be some 450 ms (537,000 clocks) late.
  EXPECT_LT(elapsed_at[paused_at].load(), TIMER_HZ / 10) << "the time paused counted as late";
}

TEST(Pause, QuittingAndFixedTimeResume) {
  test_platform_install();
  std::atomic<uint32_t> quit{0};
  platform_keyboard_install(&quit);
  platform_pause_toggle();
  ASSERT_TRUE(platform_paused());
  std::raise(SIGTERM);  // as Escape or the window's close button would
  EXPECT_EQ(quit.load(), 1u);
  EXPECT_FALSE(platform_paused()) << "a paused show must be able to end";
  platform_keyboard_remove();

  // A recording runs on fixed time: no key pauses it.
  platform_pause_set(true);
  fixed_time_set(1);
  EXPECT_FALSE(platform_paused());
  platform_pause_toggle();
  platform_pause_set(true);
  EXPECT_FALSE(platform_paused());
  fixed_time_set(0);
  platform_pause_toggle();
  EXPECT_TRUE(platform_paused());
  platform_pause_reset();
  EXPECT_FALSE(platform_paused());
}
}  // namespace
