// The window on the panorama: copies clamped to the wall, and the night sky put back after
// lighting without touching the broken rods or anything below the wall top.
#include <gtest/gtest.h>

#include <vector>

#include "core/alloc.h"
#include "effects/panorama.h"
#include "effects/panorama_view.h"
#include "effects/shade_tables.h"
#include "support/fx_canvas.h"
#include "video/palette.h"

namespace {

class PanoramaView : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    alloc_reset();
    fx_reset_all();
    show_seed_reset();
    shade_tables_reset();
    uint8_t pal[PALETTE_BYTES];
    palette_standard(pal);
    shade_tables_prepare(pal);
    pano = panorama_get();
  }
  static void TearDownTestSuite() {
    panorama_reset();
    shade_tables_reset();
  }
  static const Panorama* pano;
};
const Panorama* PanoramaView::pano = nullptr;

uint8_t world_pixel(int x, int y) { return panorama.pixels[y * PANORAMA_WIDTH + x]; }

// Does the screen show world columns first.. first + 319 of the panorama?
bool shows_window(const FxCanvas& canvas, int first) {
  for (int y = 0; y < 200; ++y) {
    for (int i = 0; i < 320; ++i) {
      if (canvas.at(i, y) != world_pixel(first + i, y)) return false;
    }
  }
  return true;
}

TEST_F(PanoramaView, BlitIsClampedToTheWall) {
  ASSERT_NE(pano, nullptr);
  FxCanvas canvas(5);
  struct Case {
    int x, first;
  };
  const Case cases[] = {{-5, 0},      {0, 0},       {1000, 1000},         {2588, 2588},
                        {2836, 2836}, {3000, 2836}, {-2147483647 - 1, 0}, {2147483647, 2836}};
  for (const Case& c : cases) {
    canvas.fill(5);
    panorama_blit(pano, c.x);
    EXPECT_TRUE(shows_window(canvas, c.first)) << c.x;
  }
  canvas.fill(5);
  panorama_blit(nullptr, 100);
  EXPECT_EQ(canvas.count_not(5), 0);
}

TEST_F(PanoramaView, SkyRestoreDarkensOnlyThePlainSky) {
  ASSERT_NE(pano, nullptr);
  // Windows holding broken rods, a deep dip and the right end, where columns run out.
  int rod_pixels = 0, restored = 0;
  for (int x : {0, 400, 1200, 2000, 2836, 3000, -100}) {
    SCOPED_TRACE(x);
    FxCanvas canvas(7);
    sky_restore(x);
    for (int i = 0; i < 320; ++i) {
      const int column = x + i;
      const int top = wall_top_at(column);
      if (column < 0 || column >= PANORAMA_WIDTH) {
        ASSERT_EQ(top, 0);
      }
      for (int r = 0; r < 200; ++r) {
        const uint8_t sky = uint8_t(162 + r / 12);
        uint8_t expected = 7;
        if (r < top) {
          if (world_pixel(column, r) == sky) {
            expected = shade(31, sky);
            ++restored;
          } else {
            ++rod_pixels;  // a rod (or the coping of a neighbour) reaching into the sky
          }
        }
        ASSERT_EQ(canvas.at(i, r), expected) << i << "," << r;
      }
    }
  }
  EXPECT_GT(restored, 5000);
  EXPECT_GT(rod_pixels, 0);  // the rule about foreign pixels was exercised
}

TEST(PanoramaViewMissing, SkyRestoreWithoutAPanoramaDoesNothing) {
  alloc_reset();
  fx_reset_all();
  FxCanvas canvas(9);
  mem_fail_all(true);  // the panorama cannot be built
  sky_restore(100);
  mem_fail_all(false);
  EXPECT_EQ(canvas.count_not(9), 0);
  panorama_reset();
}

}  // namespace
