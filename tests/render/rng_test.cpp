// The random number generator, its ranged draws, the hashes and the master seed against their
// reference values.
#include <gtest/gtest.h>

#include <cstdint>

#include "render/rng.h"

namespace {

// Compares all four state words, so a test can tell whether a call stepped the generator by
// checking it against a copy taken beforehand.
bool same_state(const Rng& a, const Rng& b) {
  return a.s0 == b.s0 && a.s1 == b.s1 && a.s2 == b.s2 && a.s3 == b.s3;
}

TEST(Rng, SeedsAndFirstOutputsMatchTheReference) {
  struct Reference {
    uint32_t seed;
    uint32_t words[4];
    uint32_t outputs[4];
  };
  constexpr Reference references[] = {
      {0,
       {0x92CA2F0E, 0x3CD6E3F3, 0x1B147DCC, 0x4C081DBF},
       {0xE308DC58, 0x4392D0E4, 0x03318F97, 0xAC593A63}},
      {0x05EB0A1D,
       {0xCFCDA8B4, 0xA9DF06A5, 0x8855752B, 0x3F6C671A},
       {0x1A1581E8, 0x50C49BEB, 0x29BFCD64, 0xD6473552}},
  };
  for (const Reference& ref : references) {
    Rng rng;
    rng_seed(rng, ref.seed);
    // The state words are checked before any draw because rng_next changes them; a wrong seeding
    // thus shows up apart from a wrong step.
    EXPECT_EQ(rng.s0, ref.words[0]) << "seed " << ref.seed;
    EXPECT_EQ(rng.s1, ref.words[1]) << "seed " << ref.seed;
    EXPECT_EQ(rng.s2, ref.words[2]) << "seed " << ref.seed;
    EXPECT_EQ(rng.s3, ref.words[3]) << "seed " << ref.seed;
    for (uint32_t expected : ref.outputs) EXPECT_EQ(rng_next(rng), expected) << "seed " << ref.seed;
  }
}

TEST(Rng, SameSeedSameSequenceAndReseedRestarts) {
  Rng a, b;
  rng_seed(a, 0xDEADBEEF);
  rng_seed(b, 0xDEADBEEF);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(rng_next(a), rng_next(b));
  Rng c;
  rng_seed(c, 0xDEADBEEF);
  const uint32_t first = rng_next(c);
  // By now a is 1000 draws into its sequence, so matching c's first output shows that seeding
  // replaces the whole state.
  rng_seed(a, 0xDEADBEEF);
  EXPECT_EQ(rng_next(a), first);
}

TEST(RngBelow, ZeroDoesNotStepAndOneSteps) {
  Rng rng, before;
  rng_seed(rng, 7);
  before = rng;
  EXPECT_EQ(rng_below(rng, 0), 0u);
  EXPECT_TRUE(same_state(rng, before));

  EXPECT_EQ(rng_below(rng, 1), 0u);
  // A bound of 1 can only give 0, so the result alone can't show a step; the state is compared
  // with a copy moved on by one rng_next.
  Rng stepped = before;
  rng_next(stepped);
  EXPECT_TRUE(same_state(rng, stepped));
}

// Both generators start from one seed and shadow supplies the raw word. They stay aligned across
// the bounds only if rng_below uses exactly one output per call.
TEST(RngBelow, IsTheHighWordOfTheProductWithTheNextOutput) {
  Rng rng, shadow;
  rng_seed(rng, 0);
  rng_seed(shadow, 0);
  constexpr uint32_t bounds[] = {2, 3, 10, 1000, 0x80000000u, 0xFFFFFFFFu};
  for (uint32_t n : bounds) {
    const uint32_t r = rng_next(shadow);
    const uint32_t v = rng_below(rng, n);
    // The product needs 64 bits. Since r is below 2^32, the high word is below n: for n = 2 the
    // first output 0xE308DC58 gives 1.
    EXPECT_EQ(v, static_cast<uint32_t>((uint64_t{r} * n) >> 32)) << n;
    EXPECT_LT(v, n);
  }
  // The first output of seed 0 is 0xE308DC58: below 10 it gives floor(0xE308DC58 * 10 / 2^32) = 8.
  rng_seed(rng, 0);
  EXPECT_EQ(rng_below(rng, 10), 8u);
}

TEST(RngRange, EmptyRangesReturnLoWithoutStepping) {
  Rng rng, before;
  rng_seed(rng, 3);
  before = rng;
  EXPECT_EQ(rng_range(rng, 5, 5), 5);
  EXPECT_EQ(rng_range(rng, 7, 3), 7);
  EXPECT_EQ(rng_range(rng, INT32_MAX, INT32_MIN), INT32_MAX);  // the comparison is signed
  EXPECT_TRUE(same_state(rng, before));
}

TEST(RngRange, CoversBothEndsAndOnlyThem) {
  Rng rng;
  rng_seed(rng, 11);
  bool seen[7] = {};
  for (int i = 0; i < 2000; ++i) {
    const int32_t v = rng_range(rng, -3, 3);
    // These must be ASSERTs: v + 3 maps -3..3 to indexes 0..6, and a value outside would write
    // past seen.
    ASSERT_GE(v, -3);
    ASSERT_LE(v, 3);
    seen[v + 3] = true;
  }
  for (bool s : seen) EXPECT_TRUE(s);
}

TEST(RngRange, FullRangeWidthWrapsToZeroAndGivesLo) {
  Rng rng, before;
  rng_seed(rng, 5);
  before = rng;
  // The width hi - lo + 1 wraps to 0, and a draw below 0 takes no step.
  EXPECT_EQ(rng_range(rng, INT32_MIN, INT32_MAX), INT32_MIN);
  EXPECT_TRUE(same_state(rng, before));
  // A range wider than int32 can hold positively still lands inside it.
  for (int i = 0; i < 100; ++i) {
    // The width here is 4000000001, which fits in uint32_t but exceeds INT32_MAX.
    const int32_t v = rng_range(rng, -2000000000, 2000000000);
    ASSERT_GE(v, -2000000000);
    ASSERT_LE(v, 2000000000);
  }
}

TEST(MulHigh32, ExactForExtremes) {
  // (2^32 - 1)^2 is 2^64 - 2^33 + 1, whose high word is 0xFFFFFFFE.
  EXPECT_EQ(mul_high32(0xFFFFFFFFu, 0xFFFFFFFFu), 0xFFFFFFFEu);
  EXPECT_EQ(mul_high32(0x80000000u, 2u), 1u);
  EXPECT_EQ(mul_high32(0xFFFFFFFFu, 0xFFFFu), 0xFFFEu);
  EXPECT_EQ(mul_high32(0x12345678u, 0u), 0u);
}

TEST(Hash, ReferenceValues) {
  EXPECT_EQ(hash32(0), 0u);
  EXPECT_EQ(hash32(1), 0x688990C0u);
  EXPECT_EQ(hash_lattice(1, 2, 3), 0x50C76A2Eu);
  // Negative coordinates hash as their two's complement words.
  EXPECT_EQ(hash_lattice(-1, -1, 0), hash32(0x9E3779B1u * 0xFFFFFFFFu ^ hash32(0xFFFFFFFFu)));
}

TEST(ShowSeed, StartsAtOneAndResetsToTheShowValue) {
  rng_reset();
  EXPECT_EQ(show_seed, 1u);
  show_seed_reset();
  EXPECT_EQ(show_seed, 0x05EB0A1Du);
  // show_seed is shared by the whole program, so it is put back to 1 for whichever test runs next.
  rng_reset();
}

}  // namespace
