// Palette: change-detecting uploads seen at the DAC of the test double, the pending merge,
// the standard Palette's ramps and the fade's clamps.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "support/test_platform.h"
#include "timer/tick_clock.h"
#include "video/palette.h"

namespace {
class PaletteTest : public ::testing::Test {
 protected:
  void SetUp() override { test_platform_install(); }
  void TearDown() override { timer_remove(); }
  void lock_clock() {
    timer_install();
    set_tick_hook(palette_upload_pending);
  }
  std::vector<uint8_t> dac() {
    std::vector<uint8_t> d(PALETTE_BYTES);
    dac_read(d.data());
    return d;
  }
  uint8_t p[PALETTE_BYTES] = {};
};

TEST_F(PaletteTest, FallbackUploadsExactlyTheChangedEntriesAtOnce) {
  test_platform().retrace_period = 0;
  timer_install();
  p[3 * 5 + 1] = 40;  // the green byte of entry 5
  palette_set(p);
  DacUploads u = dac_uploads();
  EXPECT_EQ(u.count, 1u);
  EXPECT_EQ(u.first_byte, 15);
  EXPECT_EQ(u.end_byte, 18);
  EXPECT_EQ(dac()[16], 40);
  palette_set(p);  // the same palette again: no upload
  EXPECT_EQ(dac_uploads().count, 1u);
}

TEST_F(PaletteTest, LockedUploadsMergeIntoOneAtTheNextTick) {
  lock_clock();
  p[3 * 3] = 10;
  palette_set(p);
  p[3 * 200 + 2] = 20;
  palette_set(p);
  EXPECT_EQ(dac_uploads().count, 0u);  // nothing before the retrace
  EXPECT_EQ(palette_shadow[3 * 200 + 2], 20);
  test_clock_fire();
  DacUploads u = dac_uploads();
  EXPECT_EQ(u.count, 1u);
  EXPECT_EQ(u.first_byte, 9);
  EXPECT_EQ(u.end_byte, 603);
  EXPECT_EQ(dac(), std::vector<uint8_t>(p, p + PALETTE_BYTES));
  test_clock_fire();
  EXPECT_EQ(dac_uploads().count, 1u);  // the flag was cleared
}

TEST_F(PaletteTest, LockedClockWithAnotherHookWritesAtOnce) {
  timer_install();
  set_tick_hook([] {});
  p[0] = 1;
  palette_set(p);
  EXPECT_EQ(dac_uploads().count, 1u);
  EXPECT_GT(test_platform().waits, 0u);  // it waited for the retrace (a Tick) first
}

TEST_F(PaletteTest, GradientEnds) {
  palette_gradient(p, 10, 1, 5, 6, 7, 60, 61, 62);
  EXPECT_EQ(p[30], 5);
  EXPECT_EQ(p[33], 0);  // count 1 writes the start colour only
  palette_gradient(p, 16, 16, 7, 4, 2, 25, 17, 10);
  EXPECT_EQ(p[3 * 16], 7);
  EXPECT_EQ(p[3 * 31], 25);
  EXPECT_EQ(p[3 * 31 + 1], 17);
  EXPECT_EQ(p[3 * 31 + 2], 10);
  // A descending ramp rounds toward its start: 60 - (1*55)/3 = 42 (not 41).
  palette_gradient(p, 0, 4, 60, 0, 0, 5, 0, 0);
  EXPECT_EQ(p[3], 42);
}

TEST_F(PaletteTest, StandardPaletteEntries) {
  palette_standard(p);
  struct Entry {
    int index;
    uint8_t r, g, b;
    // clang-format off
  } entries[] = {{0, 0, 0, 0},     {1, 63, 63, 63},  {15, 24, 13, 5},  {16, 7, 4, 2},
                 {63, 56, 50, 41}, {127, 61, 59, 53}, {224, 0, 0, 0},   {255, 63, 63, 63},
                 {64, 4, 4, 5},    {95, 55, 55, 53},  {223, 63, 62, 42}};
  // clang-format on
  for (const Entry& e : entries) {
    EXPECT_EQ(p[3 * e.index], e.r) << e.index;
    EXPECT_EQ(p[3 * e.index + 1], e.g) << e.index;
    EXPECT_EQ(p[3 * e.index + 2], e.b) << e.index;
  }
}

TEST_F(PaletteTest, FadeLevelsTintAndClamps) {
  test_platform().retrace_period = 0;
  timer_install();
  uint8_t src[PALETTE_BYTES];
  palette_standard(src);
  struct Case {
    int level, amount;
    int index;
    uint8_t r, g, b;
    // clang-format off
  } cases[] = {
      {256, 0, 1, 63, 63, 63},   {999, 0, 1, 63, 63, 63},  // above 256 is 256
      {0, 0, 1, 0, 0, 0},        {-5, 0, 1, 0, 0, 0},      // below 0 is 0
      {128, 0, 1, 31, 31, 31},                              // 63*128 >> 8
      {256, 256, 1, 10, 20, 30}, {256, 300, 1, 10, 20, 30},  // full tint, 300 is 256
      {256, 256, 0, 0, 0, 0},                               // entry 0 is never tinted
      // Toward a darker tint the arithmetic shift rounds down: 63 + ((10-63)*128 >> 8) = 36.
      {256, 128, 1, 36, 41, 46},
  };
  // clang-format on
  for (const Case& c : cases) {
    palette_fade(src, c.level, 10, 20, 30, c.amount);
    EXPECT_EQ(palette_shadow[3 * c.index], c.r) << c.level << " " << c.amount;
    EXPECT_EQ(palette_shadow[3 * c.index + 1], c.g) << c.level << " " << c.amount;
    EXPECT_EQ(palette_shadow[3 * c.index + 2], c.b) << c.level << " " << c.amount;
  }
}
}  // namespace
