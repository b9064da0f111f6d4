// Shade tables: the lookups' edges, rebuilding only for a changed palette, the cached and
// uncached searches agreeing, and every table checked against a plain nearest-colour search.
#include <gtest/gtest.h>

#include <cstring>

#include "core/alloc.h"
#include "effects/shade_tables.h"

namespace {
// The tables, their build progress and the torch's cached radius are global, so they are reset on
// both sides of each test; otherwise a test could find tables that an earlier one had built.
class ShadeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    alloc_reset();
    shade_tables_reset();
    palette_standard(pal);
  }
  void TearDown() override {
    alloc_reset();
    shade_tables_reset();
  }
  uint8_t pal[PALETTE_BYTES];
};

// The nearest entry to a colour, written out independently: lowest index wins ties.
int reference_nearest(const uint8_t* p, int r, int g, int b) {
  // The -1 makes entry 0 the first candidate whatever its distance, and the strict comparison then
  // keeps the lower index on equal distances.
  int best = -1, best_d = 0;
  for (int i = 0; i < 256; ++i) {
    int d = (p[3 * i] - r) * (p[3 * i] - r) + (p[3 * i + 1] - g) * (p[3 * i + 1] - g) +
            (p[3 * i + 2] - b) * (p[3 * i + 2] - b);
    if (best < 0 || d < best_d) best = i, best_d = d;
  }
  return best;
}

// Rounds down like an arithmetic shift by 8: -1 gives -1, where plain division would give 0.
int floor_shift8(int v) { return v >= 0 ? v / 256 : -((-v + 255) / 256); }

TEST_F(ShadeTest, EveryTableMatchesAPlainSearch) {
  shade_tables_prepare(pal);
  for (int level = 0; level < SHADE_LEVELS; ++level) {
    for (int i = 0; i < 256; ++i) {
      int expected = i;
      // The identity level is compared with the index itself, since a search would return the
      // lower index for a colour that appears twice.
      if (level != SHADE_IDENTITY) {
        bool light = level < SHADE_IDENTITY;
        // Amounts are in 256ths of the way to the target. Light levels 0..3 give 80 down to 20,
        // dark levels 5..31 give 8 up to 236.
        int amount = light ? (4 - level) * 20 : (level - 4) * 236 / 27;
        int tr = light ? 63 : 0, tg = light ? 63 : 0, tb = light ? 60 : 1;
        int r = pal[3 * i], g = pal[3 * i + 1], b = pal[3 * i + 2];
        expected = reference_nearest(pal, r + floor_shift8(amount * (tr - r)),
                                     g + floor_shift8(amount * (tg - g)),
                                     b + floor_shift8(amount * (tb - b)));
      }
      ASSERT_EQ(shade(level, uint8_t(i)), expected) << "level " << level << " entry " << i;
    }
  }
}

TEST_F(ShadeTest, LookupEdges) {
  shade_tables_prepare(pal);
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(shade(4, uint8_t(i)), i);
    EXPECT_EQ(shade(32, uint8_t(i)), 0);
    EXPECT_EQ(shade(1000, uint8_t(i)), 0);
    EXPECT_EQ(shade(-5, uint8_t(i)), shade(0, uint8_t(i)));
  }
  // The search works on a palette chosen beforehand, and components are clamped to 0..63 first.
  colour_cache_begin(pal);
  EXPECT_EQ(nearest_colour(70, -3, 10), nearest_colour(63, 0, 10));
}

TEST_F(ShadeTest, ProgressOneTablePerStep) {
  EXPECT_EQ(shade_tables_build_step(pal), 31);
  // The result is progress in thousandths: 1000 / 32 = 31 after the first table, 968 after the
  // 31st, and 1000 only when all 32 exist.
  for (int i = 2; i < 32; ++i) EXPECT_EQ(shade_tables_build_step(pal), i * 1000 / 32);
  EXPECT_EQ(shade_tables_build_step(pal), 1000);
  EXPECT_EQ(shade_tables_build_step(pal), 1000);  // done stays done
}

TEST_F(ShadeTest, RebuildsOnlyWhenThePaletteChanged) {
  shade_tables_prepare(pal);
  uint8_t good = shade(20, 77);
  shade_tables.table[20][77] = uint8_t(good ^ 0xFF);  // a marker a rebuild would overwrite
  spotlight_cached_radius = 50;
  shade_tables_prepare(pal);
  EXPECT_EQ(shade(20, 77), good ^ 0xFF);   // the same palette: nothing built
  EXPECT_EQ(spotlight_cached_radius, -1);  // but the torch is told to recompute

  uint8_t changed[PALETTE_BYTES];
  std::memcpy(changed, pal, sizeof changed);
  changed[3 * 200 + 1] ^= 1;
  EXPECT_NE(palette_hash(changed), palette_hash(pal));
  // Building for another palette in between makes the first one count as changed again, which
  // forces the rebuild that wipes out the marker.
  shade_tables_prepare(changed);
  shade_tables_prepare(pal);
  EXPECT_EQ(shade(20, 77), good);
}

TEST_F(ShadeTest, AllBlackPaletteIsNeverTakenAsBuilt) {
  uint8_t black[PALETTE_BYTES] = {};
  EXPECT_EQ(palette_hash(black), 0u);
  shade_tables_prepare(black);
  // Every entry is equally near in a black palette, so a rebuild must turn this marker back into
  // 0.
  shade_tables.table[9][3] = 99;
  shade_tables_prepare(black);
  EXPECT_EQ(shade(9, 3), 0);
  // From a fresh start the first step really builds, even though the stored hash is 0.
  shade_tables_reset();
  EXPECT_EQ(shade_tables_build_step(black), 31);
}

TEST_F(ShadeTest, HalfFinishedBuildIsCompletedNotReused) {
  for (int i = 0; i < 10; ++i) shade_tables_build_step(pal);
  shade_tables_prepare(pal);
  EXPECT_EQ(shade_tables.counter, 32);
  // Level 31 moves by 236 / 256. From 63 to 0 that is -14868 / 256, rounded down to -59, leaving
  // 4; the blue part ends at 5.
  EXPECT_EQ(shade(31, 1), reference_nearest(pal, 63 + floor_shift8(236 * (0 - 63)),
                                            63 + floor_shift8(236 * (0 - 63)),
                                            63 + floor_shift8(236 * (1 - 63))));
}

TEST_F(ShadeTest, UncachedBuildEqualsCachedBuild) {
  shade_tables_prepare(pal);
  ShadeTables cached = shade_tables;
  shade_tables_reset();
  // With every allocation refused the cache cannot start, so the second build must search without
  // it and still give identical bytes.
  mem_fail_all(true);
  EXPECT_EQ(colour_cache_begin(pal), 0);
  shade_tables_prepare(pal);
  alloc_reset();
  EXPECT_EQ(std::memcmp(cached.table, shade_tables.table, sizeof cached.table), 0);
}
}  // namespace
