// Fixed16 products, the sine table and the integer square root against their reference values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>

#include "render/fixed.h"

namespace {

TEST(FixedMul, ReferenceProductsIncludingTheWrap) {
  struct Case {
    Fixed16 a, b, product;
  };
  // clang-format off
  constexpr Case cases[] = {
      {98304, 98304, 147456},             // 1.5 x 1.5 = 2.25
      {-1, 1, -1},                        // rounds towards minus infinity
      {-3, 32768, -2},                    // -1.5 raw units, floored
      {-98304, 65536, -98304},            // -1.5 x 1.0
      {0x7FFFFFFF, 0x20000, -2},          // just under 32768.0 times 2.0 wraps to 0xFFFFFFFE
      {-65536, -65536, 65536},            // -1 x -1
      {INT32_MIN, INT32_MIN, 0},          // 2^62 >> 16 = 2^46, low 32 bits zero
  };
  // clang-format on
  for (const Case& c : cases) {
    EXPECT_EQ(fixed_mul(c.a, c.b), c.product) << c.a << " x " << c.b;
  }
}

TEST(FixedMul, EqualsTheThreePartialProductsIn32Bits) {
  // The 32-bit form: (a >> 16) * b + (b >> 16) * (a & 0xFFFF) + ((a & 0xFFFF) * (b & 0xFFFF)) >>
  // 16, all wrapping. Both forms must agree for every input.
  auto partial = [](int32_t a, int32_t b) {
    const uint32_t ua = static_cast<uint32_t>(a), ub = static_cast<uint32_t>(b);
    const uint32_t high_a = static_cast<uint32_t>(a >> 16), high_b = static_cast<uint32_t>(b >> 16);
    const uint32_t lo = ((ua & 0xFFFFu) * (ub & 0xFFFFu)) >> 16;
    return static_cast<int32_t>(high_a * ub + high_b * (ua & 0xFFFFu) + lo);
  };
  uint32_t x = 12345;
  for (int i = 0; i < 20000; ++i) {
    x = x * 1664525u + 1013904223u;
    const int32_t a = static_cast<int32_t>(x);
    x = x * 1664525u + 1013904223u;
    const int32_t b = static_cast<int32_t>(i % 2 ? x : x >> (i % 24));
    ASSERT_EQ(fixed_mul(a, b), partial(a, b)) << a << " x " << b;
  }
}

TEST(SineTable, EveryEntryIsTheRoundedSine) {
  for (int i = 0; i < SINE_TABLE_SIZE; ++i) {
    const double exact = 65536.0 * std::sin(2.0 * std::numbers::pi * i / 1024.0);
    ASSERT_EQ(SineTable[i], std::lround(exact)) << "entry " << i;
    // No entry lies near a half, so the rounding is unambiguous.
    ASSERT_GT(std::fabs(exact - std::floor(exact) - 0.5), 1e-6) << "entry " << i;
  }
}

TEST(SineTable, TellingValues) {
  struct Entry {
    int index;
    Fixed16 value;
  };
  // clang-format off
  constexpr Entry entries[] = {
      {0, 0},        {1, 402},      {2, 804},     {3, 1206},   {4, 1608},
      {255, 65535},  {256, 65536},  {257, 65535}, {258, 65531}, {512, 0},
      {513, -402},   {768, -65536}, {1023, -402}, {1024, 0},   {1279, 65535},
  };
  // clang-format on
  for (const Entry& e : entries) EXPECT_EQ(SineTable[e.index], e.value) << "entry " << e.index;
  for (int i = 0; i < ANGLE_QUARTER; ++i) ASSERT_EQ(SineTable[ANGLE_STEPS + i], SineTable[i]);
}

TEST(FixedSinCos, AnglesWrapOnTheirLowTenBits) {
  EXPECT_EQ(fixed_sin(-1), -402);
  EXPECT_EQ(fixed_sin(0), 0);
  EXPECT_EQ(fixed_sin(1024), 0);
  EXPECT_EQ(fixed_sin(256), 65536);
  EXPECT_EQ(fixed_sin(INT32_MIN), 0);
  EXPECT_EQ(fixed_sin(INT32_MAX), -402);
  EXPECT_EQ(fixed_cos(0), 65536);
  EXPECT_EQ(fixed_cos(-256), 0);
  EXPECT_EQ(fixed_cos(768), 0);
  EXPECT_EQ(fixed_cos(512), -65536);
  EXPECT_EQ(fixed_cos(1023), 65535);
  for (int32_t a = -2048; a < 2048; ++a) ASSERT_EQ(fixed_cos(a), fixed_sin(a + 256)) << a;
}

TEST(Isqrt, ReferenceValues) {
  struct Case {
    uint32_t n, root;
  };
  // clang-format off
  constexpr Case cases[] = {
      {0, 0},          {1, 1},          {3, 1},         {4, 2},
      {15, 3},         {16, 4},         {65535, 255},   {65536, 256},
      {0x3FFFFFFF, 32767}, {0x40000000, 32768}, {0xFFFE0000, 65534}, {0xFFFE0001, 65535},
      {0xFFFFFFFF, 65535},
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(isqrt(c.n), c.root) << c.n;
}

TEST(Isqrt, FloorOfTheRootAroundEverySquare) {
  // Around every perfect square k^2 the root steps from k - 1 to k.
  for (uint32_t k = 1; k <= 65535; ++k) {
    const uint32_t square = k * k;
    ASSERT_EQ(isqrt(square), k);
    ASSERT_EQ(isqrt(square - 1), k - 1);
  }
  // The wide form agrees with the 32-bit one and reaches past 32 bits.
  EXPECT_EQ(isqrt_bits<uint64_t>(0xFFFFFFFFull), 65535u);
  EXPECT_EQ(isqrt_bits<uint64_t>(0x100000000ull), 65536u);
  EXPECT_EQ(isqrt_bits<uint64_t>(UINT64_MAX), 0xFFFFFFFFull);
}

}  // namespace
