// TickClock: late-interrupt arithmetic, wrap-safe differences, fixed time and the hook.
#include <gtest/gtest.h>

#include "core/tick_clock.h"
#include "support/test_platform.h"

namespace {
TEST(TickClock, TickDiffAcrossTheWrap) {
  EXPECT_EQ(tick_diff(0xFFFFFFFEu, 3u), 5u);
  EXPECT_EQ(tick_diff(10u, 10u), 0u);
}
}  // namespace
