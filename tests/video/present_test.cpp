// Presentation: the hooks and the Tick wait in locked and fallback modes, draw-target swaps,
// and what reaches the display.
#include <gtest/gtest.h>

#include <cstring>

#include "core/alloc.h"
#include "support/test_platform.h"
#include "timer/tick_clock.h"
#include "video/frame_buffer.h"
#include "video/palette.h"

namespace {
int pre_calls, post_calls;

class PresentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test_platform_install();
    ASSERT_EQ(framebuffer_alloc(), 1);
    pre_calls = post_calls = 0;
    pre_present_hook = [] { ++pre_calls; };
    post_present_hook = [] {
      ++post_calls;
      // The hook sees the picture that was just shown.
      EXPECT_EQ(std::memcmp(draw_target, video_memory(), FRAME_BYTES), 0);
    };
  }
  void TearDown() override {
    timer_remove();
    framebuffer_free();
  }
};

TEST_F(PresentTest, LockedPresentPumpsThenWaitsForTheNextTick) {
  timer_install();
  draw_target[123] = 7;
  uint32_t t0 = tick_count.load();
  present();
  EXPECT_EQ(tick_count.load(), t0 + 1);
  present();  // a second present in the same Tick waits for the next one
  EXPECT_EQ(tick_count.load(), t0 + 2);
  EXPECT_EQ(pre_calls, 2);
  EXPECT_EQ(post_calls, 2);
  EXPECT_EQ(test_platform().shows, 2);
  EXPECT_EQ(test_platform().last_pixels[123], 7);
}

TEST_F(PresentTest, FallbackPresentNeverWaitsNorPumps) {
  test_platform().retrace_period = 0;
  timer_install();
  uint32_t t0 = tick_count.load();
  present();
  present();
  EXPECT_EQ(tick_count.load(), t0);
  EXPECT_EQ(pre_calls, 0);
  EXPECT_EQ(post_calls, 2);
}

TEST_F(PresentTest, ColoursUploadedAtTheTickAreShownWithThePicture) {
  timer_install();
  set_tick_hook(palette_upload_pending);
  uint8_t p[PALETTE_BYTES] = {};
  p[3 * 9] = 33;
  palette_set(p);
  present();
  EXPECT_EQ(test_platform().last_dac[3 * 9], 33);
}

TEST_F(PresentTest, SetDrawTargetNests) {
  FrameBuffer* main = draw_target;
  FrameBuffer* a = offscreen_alloc();
  FrameBuffer* b = offscreen_alloc();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a[0], 0);
  EXPECT_EQ(a[FRAME_BYTES - 1], 0);
  FrameBuffer* prev_a = set_draw_target(a);
  FrameBuffer* prev_b = set_draw_target(b);
  EXPECT_EQ(set_draw_target(prev_b), b);
  EXPECT_EQ(set_draw_target(prev_a), a);
  EXPECT_EQ(draw_target, main);
  mem_free(a);
  mem_free(b);
  mem_fail_after(1);
  EXPECT_EQ(offscreen_alloc(), nullptr);
}
}  // namespace
