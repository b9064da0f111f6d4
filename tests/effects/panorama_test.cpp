// The panorama build: progress values, release of the work buffers, slice bounds, the avoid
// rule around the mural, the skipped dip, the object limit, the failure path, and the finished
// wall checked row by row against its description.
#include <gtest/gtest.h>

#include <cstring>

#include "core/alloc.h"
#include "effects/graffiti_piece.h"
#include "effects/panorama.h"
#include "effects/wall_texture.h"
#include "support/fx_canvas.h"

namespace {

constexpr int AVOID_LEFT = 2634, AVOID_RIGHT = 2862, AVOID_BOTTOM = 192;

bool avoids(int kind) { return kind != OBJ_STREAK && kind != OBJ_STAINS && kind != OBJ_CRACK; }

// The whole build is shared by the tests that only read it.
class PanoramaBuilt : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    fx_reset_all();
    show_seed_reset();
    progress.clear();  // a repeated run of the suite builds afresh
    after.clear();
    FxCanvas screen(33);
    for (int i = 0; i < PANORAMA_STEPS; ++i) progress.push_back(panorama_build_step());
    screen_untouched = screen.count_not(33) == 0;
    after.push_back(panorama_build_step());
    pixels.assign(panorama.pixels, panorama.pixels + PANORAMA_BYTES);
  }
  static void TearDownTestSuite() { panorama_reset(); }
  static std::vector<int> progress;
  static std::vector<int> after;
  static std::vector<uint8_t> pixels;
  static bool screen_untouched;
};
std::vector<int> PanoramaBuilt::progress;
std::vector<int> PanoramaBuilt::after;
std::vector<uint8_t> PanoramaBuilt::pixels;
bool PanoramaBuilt::screen_untouched;

TEST_F(PanoramaBuilt, ProgressValuesAndCompletion) {
  const std::vector<int> expected = {76,  153, 230, 307, 384, 461, 538,
                                     615, 692, 769, 846, 923, 1000};
  EXPECT_EQ(progress, expected);
  EXPECT_EQ(after, std::vector<int>{1000});
  EXPECT_TRUE(screen_untouched);  // the build draws into its own work buffer
  EXPECT_EQ(panorama.work, nullptr);
  EXPECT_EQ(piece_state.mask, nullptr);
  EXPECT_EQ(panorama_get(), panorama.pixels);
  EXPECT_EQ(texture_origin_x, 0);
  // Calls after completion draw nothing.
  panorama_build_step();
  EXPECT_EQ(std::memcmp(panorama.pixels, pixels.data(), PANORAMA_BYTES), 0);
}

TEST_F(PanoramaBuilt, MuralGeometry) {
  const WallRect r = mural_rect();
  EXPECT_EQ(r.left, 2642);
  EXPECT_EQ(r.top, 10);
  EXPECT_EQ(r.right, 2854);
  EXPECT_EQ(r.bottom, 186);
  EXPECT_EQ(mural_anchor().x, 2748);
  EXPECT_EQ(mural_anchor().y, 14);
  EXPECT_EQ(wall_top_at(-1), 0);
  EXPECT_EQ(wall_top_at(3156), 0);
  EXPECT_EQ(wall_top_at(100), panorama.wall_top[100]);
}

TEST_F(PanoramaBuilt, ObjectsKeepClearOfTheMuralUnlessTheyMayCrossIt) {
  EXPECT_GT(panorama.object_count, 500);
  EXPECT_LE(panorama.object_count, 618);
  int per_kind[13] = {};
  for (int i = 0; i < panorama.object_count; ++i) {
    const WallObject& o = panorama.objects[i];
    ++per_kind[o.kind];
    ASSERT_GE(o.x, 0);
    ASSERT_LE(o.x + o.w, PANORAMA_WIDTH);
    if (!avoids(o.kind)) continue;
    const bool overlap = o.x - 6 < AVOID_RIGHT && o.x + o.w + 6 > AVOID_LEFT &&
                         o.y - 6 < AVOID_BOTTOM && o.y + o.h + 6 > 0;
    EXPECT_FALSE(overlap) << "object " << i << " kind " << o.kind;
  }
  // Those without avoid always take their first try.
  EXPECT_EQ(per_kind[OBJ_STREAK], 90);
  EXPECT_EQ(per_kind[OBJ_STAINS], 20);
  EXPECT_EQ(per_kind[OBJ_CRACK], 150);
}

TEST_F(PanoramaBuilt, WallTopSagsInDipsButNotOverTheMural) {
  int deep = 0;
  for (int x = 0; x < PANORAMA_WIDTH; ++x) {
    const int top = panorama.wall_top[x];
    ASSERT_GE(top, 3);
    ASSERT_LE(top, 66);
    deep += top > 20;
  }
  EXPECT_GT(deep, 50);  // some dips were cut
  for (int x = 2624; x < 2872; ++x) {
    const int plain =
        ((noise1d(x, 37, show_seed) * 9) >> 8) + ((noise1d(x, 7, show_seed + 1) * 4) >> 8) + 3;
    EXPECT_EQ(panorama.wall_top[x], plain) << x;
  }
}

TEST_F(PanoramaBuilt, SkyCopingAndGravelFollowTheDescription) {
  int coping_ok = 0, sky_ok = 0, sky_total = 0;
  for (int x = 0; x < PANORAMA_WIDTH; ++x) {
    const int top = panorama.wall_top[x];
    coping_ok +=
        pixels[top * PANORAMA_WIDTH + x] == 90 && pixels[(top + 1) * PANORAMA_WIDTH + x] == 72;
    for (int row = 0; row < top; ++row) {
      ++sky_total;
      sky_ok += pixels[row * PANORAMA_WIDTH + x] == 162 + row / 12;
    }
    // Gravel fills the bottom row everywhere with its three kinds of grain.
    const int g = pixels[199 * PANORAMA_WIDTH + x];
    ASSERT_TRUE(g == 3 || g == 68 || (g >= 78 && g <= 85)) << x;
  }
  // Rods from neighbouring columns cover a few pixels; nothing else may.
  EXPECT_GT(coping_ok, PANORAMA_WIDTH * 97 / 100);
  EXPECT_GT(sky_ok, sky_total * 97 / 100);
}

TEST_F(PanoramaBuilt, PanelsAndMuralBandShowThrough) {
  // The pale band over the mural: rows 104..120 of columns 2650..2846 are pale where nothing
  // was placed (the avoid rule keeps everything but streaks, stains and cracks away).
  int pale = 0, total = 0;
  for (int y = 104; y <= 120; ++y) {
    for (int x = 2650; x <= 2846; ++x) {
      ++total;
      const int c = pixels[y * PANORAMA_WIDTH + x];
      pale += c >= 121 && c <= 127;
    }
  }
  EXPECT_GT(pale, total * 7 / 10);
  // The vertical seam at world column 2700 (a multiple of 150), away from objects.
  int seam = 0;
  for (int y = 20; y < 100; ++y) seam += pixels[y * PANORAMA_WIDTH + 2700] == 71;
  EXPECT_GT(seam, 60);
}

TEST_F(PanoramaBuilt, RegressionDigest) {
  EXPECT_EQ(fx_digest(pixels), 10741489167983138911uLL) << "regression digest";
}

TEST(PanoramaSlices, Slice12CoversTheLastColumnsOnly) {
  fx_reset_all();
  show_seed_reset();
  ASSERT_EQ(panorama_build_step(), 76);  // allocates, lays out, renders slice 0
  for (int i = 1; i < 12; ++i) panorama_build_step();
  std::vector<uint8_t> before(panorama.pixels, panorama.pixels + PANORAMA_BYTES);
  // Mark the columns slice 12 must write.
  for (int y = 0; y < PANORAMA_HEIGHT; ++y) {
    for (int x = 3072; x < PANORAMA_WIDTH; ++x) panorama.pixels[y * PANORAMA_WIDTH + x] = 255;
    for (int x = 3072; x < PANORAMA_WIDTH; ++x) before[y * PANORAMA_WIDTH + x] = 255;
  }
  ASSERT_EQ(panorama_build_step(), 1000);
  for (int y = 0; y < PANORAMA_HEIGHT; ++y) {
    for (int x = 0; x < 3072; ++x) {
      ASSERT_EQ(panorama.pixels[y * PANORAMA_WIDTH + x], before[y * PANORAMA_WIDTH + x]);
    }
    for (int x = 3072; x < PANORAMA_WIDTH; ++x) {
      ASSERT_NE(panorama.pixels[y * PANORAMA_WIDTH + x], 255) << x << "," << y;
    }
  }
  panorama_reset();
}

TEST(PanoramaLayout, NoSeedLetsADipNearTheMural) {
  // Six dips of 50..169 columns fall somewhere on the wall; over many seeds many start near the
  // mural and must be skipped whole, leaving the plain wall top there.
  fx_reset_all();
  int deep_seeds = 0;
  for (uint32_t seed = 1; seed <= 60; ++seed) {
    panorama_layout(seed);
    bool deep = false;
    for (int x = 0; x < PANORAMA_WIDTH; ++x) deep = deep || panorama.wall_top[x] > 20;
    deep_seeds += deep;
    for (int x = 2624; x < 2872; ++x) {
      const int plain =
          ((noise1d(x, 37, seed) * 9) >> 8) + ((noise1d(x, 7, seed + 1) * 4) >> 8) + 3;
      ASSERT_EQ(panorama.wall_top[x], plain) << "seed " << seed << " column " << x;
    }
  }
  EXPECT_GT(deep_seeds, 55);
  panorama_reset();
}

TEST(PanoramaLayout, FullObjectListDropsWithoutADraw) {
  fx_reset_all();
  Rng rng;
  rng_seed(rng, 1);
  panorama.object_count = WALL_OBJECT_CAPACITY - 1;
  add_object(rng, OBJ_TAG, 1, 2, 3, 4);
  EXPECT_EQ(panorama.object_count, WALL_OBJECT_CAPACITY);
  const Rng before = rng;
  add_object(rng, OBJ_TAG, 1, 2, 3, 4);
  place_objects(rng, OBJ_TAG, 1, 5, 5, 5, 5, 10, 20, 0);  // draws its try, stores nothing
  EXPECT_EQ(panorama.object_count, WALL_OBJECT_CAPACITY);
  Rng expected = before;
  for (int i = 0; i < 4; ++i) rng_next(expected);
  EXPECT_TRUE(fx_same_rng(rng, expected));
  panorama_reset();
}

TEST(PanoramaLayout, AnObjectThatCannotAvoidTheMuralIsDropped) {
  fx_reset_all();
  Rng rng;
  rng_seed(rng, 1);
  // Full height and nearly the full width: every try meets the mural's box.
  place_objects(rng, OBJ_PLATE, 3, 3000, 3100, 150, 150, 20, 180, 1);
  EXPECT_EQ(panorama.object_count, 0);
  place_objects(rng, OBJ_CRACK, 3, 3000, 3100, 150, 150, 20, 180, 0);
  EXPECT_EQ(panorama.object_count, 3);
  panorama_reset();
}

TEST(PanoramaFailure, WithoutMemoryThePanoramaIsUnavailable) {
  for (int failing = 1; failing <= 2; ++failing) {
    fx_reset_all();
    mem_fail_after(failing);  // the panorama storage, then the work buffer
    EXPECT_EQ(panorama_build_step(), 1000);
    alloc_reset();
    EXPECT_EQ(panorama.pixels, nullptr);
    EXPECT_EQ(panorama.work, nullptr);
    mem_fail_all(true);
    EXPECT_EQ(panorama_get(), nullptr);
    alloc_reset();
    panorama_reset();
  }
}

}  // namespace
