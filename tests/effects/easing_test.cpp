// Easing curves: endpoints and clamping, midpoints, and the shape of each curve over every t.
#include <gtest/gtest.h>

#include "effects/easing.h"

namespace {

constexpr int CURVES[] = {EASE_QUAD_IN, EASE_QUAD_OUT, EASE_CUBIC_IN_OUT, EASE_SINE_IN_OUT};

TEST(Ease, EndpointsAndClampingForEveryCurve) {
  for (int curve : CURVES) {
    EXPECT_EQ(ease(curve, 0), 0) << curve;
    EXPECT_EQ(ease(curve, 65536), 65536) << curve;
    EXPECT_EQ(ease(curve, -1), 0) << curve;
    EXPECT_EQ(ease(curve, INT32_MIN), 0) << curve;
    EXPECT_EQ(ease(curve, 65537), 65536) << curve;
    EXPECT_EQ(ease(curve, INT32_MAX), 65536) << curve;
  }
}

TEST(Ease, ReferenceValues) {
  struct Case {
    int curve;
    Fixed16 t, value;
  };
  // clang-format off
  constexpr Case cases[] = {
      {EASE_QUAD_IN, 32768, 16384},
      {EASE_QUAD_IN, 16384, 4096},
      {EASE_QUAD_OUT, 32768, 49152},
      {EASE_QUAD_OUT, 16384, 28672},       // 65536 - m(49152, 49152)
      {EASE_CUBIC_IN_OUT, 32768, 32768},   // 65536 - m(m(65536, 65536), 65536) / 2
      {EASE_CUBIC_IN_OUT, 16384, 4096},    // m(m(16384, 16384), 16384) * 4 = 1024 * 4
      {EASE_CUBIC_IN_OUT, 49152, 61440},   // v = 32768: 65536 - 8192 / 2
      {EASE_CUBIC_IN_OUT, 32767, 32764},   // the last step of the first half
      {EASE_SINE_IN_OUT, 32768, 32768},    // cos(256) = 0
      {EASE_SINE_IN_OUT, 16384, 9597},     // (65536 - cos(128) = 46341) / 2, truncated
      {EASE_SINE_IN_OUT, 127, 0},          // t >> 7 = 0: cos(0) = 65536
      {EASE_SINE_IN_OUT, 65535, 65535},    // t >> 7 = 511: (65536 + 65535) / 2, truncated
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(ease(c.curve, c.t), c.value) << c.curve << " at " << c.t;
}

TEST(Ease, ShapesOverEveryT) {
  Fixed16 previous[4] = {0, 0, 0, 0};
  for (Fixed16 t = 1; t < 65536; ++t) {
    ASSERT_LT(ease(EASE_QUAD_IN, t), t) << t;   // ease-in lies below the straight line
    ASSERT_GT(ease(EASE_QUAD_OUT, t), t) << t;  // ease-out above it
    for (int k = 0; k < 4; ++k) {
      const Fixed16 v = ease(CURVES[k], t);
      ASSERT_GE(v, previous[k]) << "curve " << CURVES[k] << " falls at " << t;
      ASSERT_LE(v, 65536);
      previous[k] = v;
    }
  }
}

TEST(Ease, CurvesWithoutAShapeAreLinear) {
  for (int curve : {0, 4, 5, 7, -1}) {
    EXPECT_EQ(ease(curve, 12345), 12345) << curve;
    EXPECT_EQ(ease(curve, 70000), 65536) << curve;
  }
}

}  // namespace
