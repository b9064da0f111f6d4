// The zoomed views of the wall: the object-free wall checked pixel by pixel against a reference
// that asks of every screen pixel which part of the wall lies under it; the seams and bolts at
// 1x, 2x and 3x; the 1x view on the mural anchor against the stored window where both take
// from the world map; the objects' scaled boxes, order and skip rule; the fallback colour.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/alloc.h"
#include "effects/graffiti_piece.h"
#include "effects/panorama.h"
#include "effects/panorama_view.h"
#include "effects/panorama_zoom.h"
#include "effects/wall_texture.h"
#include "support/fx_canvas.h"

namespace {

struct View {
  int cx, cy, s;
};

int64_t floor_div(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
int screen_x(const View& v, int64_t wx) {
  return static_cast<int>(floor_div((wx - v.cx) * v.s, 256) + 160);
}
int screen_y(const View& v, int64_t wy) {
  return static_cast<int>(floor_div((wy - v.cy) * v.s, 256) + 100);
}
// The world pixel under a screen pixel (truncating toward the view's centre).
int world_x(const View& v, int j) { return v.cx + (256 * j - 40960) / v.s; }
int world_y(const View& v, int i) { return v.cy + (256 * i - 25600) / v.s; }

constexpr int EXCLUDED = -1;

int gravel_colour(int wx, int l) {
  const uint32_t q = hash_lattice(wx >> 1, l >> 1, show_seed + 4);
  return (q & 3) == 0 ? static_cast<int>((q >> 4) & 7) + 78 : (q & 4) ? 68 : 3;
}

// Sky, coping or gravel at world pixel (wx, l), or EXCLUDED where the wall shows through.
int world_map_colour(int wx, int l) {
  if (wx < 0 || wx >= PANORAMA_WIDTH) return EXCLUDED;
  const int top = wall_top_at(wx);
  if (l < top) return std::max(160, 162 + l / 12);  // no further than the darkest blue
  if (l < top + 2) return l == top ? 90 : 72;
  if (l >= 180 && l >= 186 + ((noise1d(wx, 23, show_seed + 9) * 8) >> 8))
    return gravel_colour(wx, l);
  return EXCLUDED;
}

// The plaster of the zoomed view at screen pixel (j, i): the texture keyed to column j + cx,
// its noise read straight from the hashed lattice corners.
int plaster_colour(const View& v, int j, int i) {
  const uint32_t seed = show_seed + 1;
  const int x = j + v.cx;
  const int shade = ((noise1d(x, 9, seed + 77) - 128) * 3) >> 7;
  auto corner = [&](int gx, int gy) {
    return static_cast<int>(hash_lattice(gx, gy, seed + 5) & 255);
  };
  const int gx = x / 23, gy = i / 23, fx = x % 23, fy = i % 23;
  const int top = corner(gx, gy) + (corner(gx + 1, gy) - corner(gx, gy)) * fx / 23;
  const int bottom = corner(gx, gy + 1) + (corner(gx + 1, gy + 1) - corner(gx, gy + 1)) * fx / 23;
  const int noise = top + (bottom - top) * fy / 23;
  const uint32_t h = hash_lattice(x, i, seed);
  int n = static_cast<int>(h & 3) + 14 + shade + (((noise - 128) * 5) >> 7);
  if (((h >> 8) & 63) == 0) n -= 4;
  return 64 + std::clamp(n, 0, 31);
}

// What the object-free zoomed wall shows at screen pixel (j, i), found from the top layer
// down; EXCLUDED near bolts and the mural band, which are checked on their own.
int reference_pixel(const View& v, int j, int i) {
  const int k = v.s >> 8;
  const int mapped = world_map_colour(world_x(v, j), world_y(v, i));
  if (mapped != EXCLUDED) return mapped;
  if (j >= screen_x(v, 2642) - 1 && j <= screen_x(v, 2854) + 1 && i >= screen_y(v, 101) - 4 &&
      i <= screen_y(v, 123) + 4) {
    return EXCLUDED;
  }
  for (int64_t e = v.cx - 1200 - (v.cx % 75) + 37; e < v.cx + 1200; e += 75) {
    for (int row : {27, 77, 127, 177}) {
      if (std::abs(j - screen_x(v, e) - k) <= 3 * k + 1 &&
          std::abs(i - screen_y(v, row) - k) <= 3 * k + 1) {
        return EXCLUDED;
      }
    }
  }
  for (int64_t e = v.cx - 1200 - v.cx % 150; e < v.cx + 1200; e += 150) {
    if (j >= screen_x(v, e) && j < screen_x(v, e) + k) return 71;
  }
  for (int row : {52, 102, 152}) {
    if (i >= screen_y(v, row) && i < screen_y(v, row) + k) {
      return 70 + static_cast<int>(hash_lattice(v.cx + j, row, show_seed) & 3);
    }
  }
  return plaster_colour(v, j, i);
}

// The finished wall, shared by the tests; each test may swap the object list and puts it back.
class ZoomView : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    fx_reset_all();
    show_seed_reset();
    ASSERT_NE(panorama_get(), nullptr);
    saved_count = panorama.object_count;
    std::memcpy(saved_objects, panorama.objects, sizeof saved_objects);
  }
  static void TearDownTestSuite() { panorama_reset(); }
  void TearDown() override {
    panorama.object_count = saved_count;
    std::memcpy(panorama.objects, saved_objects, sizeof saved_objects);
    alloc_reset();
  }
  static void set_objects(std::initializer_list<WallObject> objects) {
    panorama.object_count = 0;
    for (const WallObject& o : objects) panorama.objects[panorama.object_count++] = o;
  }
  static std::vector<uint8_t> render(const View& v) {
    FxCanvas canvas(255);
    panorama_zoom_view(v.cx, v.cy, v.s);
    return canvas.pixels();
  }
  // The stored window whose left edge is world column x.
  static std::vector<uint8_t> window(int x) {
    FxCanvas canvas(255);
    panorama_blit(panorama_get(), x);
    return canvas.pixels();
  }
  static int saved_count;
  static WallObject saved_objects[WALL_OBJECT_CAPACITY];
};
int ZoomView::saved_count;
WallObject ZoomView::saved_objects[WALL_OBJECT_CAPACITY];

TEST_F(ZoomView, ObjectFreeWallMatchesThePerPixelReference) {
  const View views[] = {
      {2748, 54, 768},  // the close-up
      {2748, 91, 435},  // the mid shot
      {2748, 14, 256},  // 1x on the anchor: rows above the wall
      {60, 150, 512},   // the left end: gravel, columns left of the wall
      {3100, 30, 300},  // the right end, a scale between whole pixels
      {1234, 100, 1000},
  };
  set_objects({});
  for (const View& v : views) {
    const std::vector<uint8_t> got = render(v);
    int checked = 0;
    for (int i = 0; i < SCREEN_HEIGHT; ++i) {
      for (int j = 0; j < SCREEN_WIDTH; ++j) {
        const int want = reference_pixel(v, j, i);
        if (want == EXCLUDED) continue;
        ++checked;
        ASSERT_EQ(got[i * SCREEN_WIDTH + j], want)
            << "view " << v.cx << "," << v.cy << "," << v.s << " pixel " << j << "," << i;
      }
    }
    EXPECT_GT(checked, FRAME_BYTES * 6 / 10) << v.cx << "," << v.cy << "," << v.s;
  }
  EXPECT_EQ(texture_origin_x, 0);
}

TEST_F(ZoomView, SeamsAndBoltsGrowWithTheWholePixelZoom) {
  // Far from the mural: seams at rows 52 and 102 and column 1050, bolts at column 1087
  // (1050 + 37) on rows 27, 77 and 127 wherever they fit on the screen.
  set_objects({});
  for (int s : {256, 300, 512, 768}) {
    const View v = {1070, 77, s};
    const int k = s >> 8;
    const std::vector<uint8_t> got = render(v);
    auto at = [&](int x, int y) { return static_cast<int>(got[y * SCREEN_WIDTH + x]); };
    // A row seam is exactly k rows of its pattern.
    for (int row : {52, 102}) {
      const int y0 = screen_y(v, row);
      ASSERT_GE(y0, 1);
      ASSERT_LT(y0 + k, SCREEN_HEIGHT);
      for (int r = -1; r <= k; ++r) {
        int matches = 0;
        for (int i = 0; i < SCREEN_WIDTH; ++i) {
          matches +=
              at(i, y0 + r) == 70 + static_cast<int>(hash_lattice(v.cx + i, row, show_seed) & 3);
        }
        if (r >= 0 && r < k) {
          EXPECT_GT(matches, 280) << "scale " << s << " seam row " << row << "+" << r;
        } else {
          EXPECT_LT(matches, 200) << "scale " << s << " beside seam row " << row << " at " << r;
        }
      }
    }
    // A column seam is exactly k columns of 71 down the wall (the sky and coping lie over it).
    const int x0 = screen_x(v, 1050);
    int wall_rows = 0;
    for (int y = 0; y < SCREEN_HEIGHT; ++y) wall_rows += world_y(v, y) >= wall_top_at(1050) + 2;
    ASSERT_GT(wall_rows, 100);
    for (int c = -1; c <= k; ++c) {
      int seam = 0;
      for (int y = 0; y < SCREEN_HEIGHT; ++y) {
        seam += world_y(v, y) >= wall_top_at(1050) + 2 && at(x0 + c, y) == 71;
      }
      if (c >= 0 && c < k) {
        EXPECT_EQ(seam, wall_rows) << "scale " << s << " column " << c;
      } else {
        EXPECT_LT(seam, 50) << "scale " << s << " column " << c;
      }
    }
    // A bolt: a disc of radius 2k in colour 3 and a highlight of radius k/2 in 88 at (k, 2k).
    const int radius = 2 * s >> 8, glint = k / 2;
    int bolts = 0;
    for (int row : {27, 77, 127}) {
      const int bx = screen_x(v, 1087), by = screen_y(v, row);
      if (by - radius - 1 < 0 || by + 2 * k + 4 >= SCREEN_HEIGHT) continue;
      ++bolts;
      EXPECT_EQ(at(bx, by), 3);
      EXPECT_EQ(at(bx - radius, by), 3);
      EXPECT_NE(at(bx - radius - 1, by), 3);
      EXPECT_EQ(at(bx, by - radius), 3);
      EXPECT_NE(at(bx, by - radius - 1), 3);
      int highlight = 0;  // the plaster never reaches 88
      for (int dy = -3; dy <= 3; ++dy) {
        for (int dx = -3; dx <= 3; ++dx) highlight += at(bx + k + dx, by + 2 * k + dy) == 88;
      }
      EXPECT_EQ(highlight, glint == 0 ? 1 : 5) << "scale " << s;  // one pixel, or a cross of 5
      EXPECT_EQ(at(bx + k, by + 2 * k), 88);
      EXPECT_EQ(at(bx + k + glint, by + 2 * k), 88);
      EXPECT_EQ(at(bx + k, by + 2 * k - glint), 88);
    }
    EXPECT_GT(bolts, 0) << "scale " << s;
  }
}

TEST_F(ZoomView, MuralBandLiesInItsScaledBox) {
  set_objects({});
  for (const View v : {View{2748, 112, 256}, View{2748, 91, 435}, View{2700, 112, 768}}) {
    const std::vector<uint8_t> got = render(v);
    const int x0 = screen_x(v, 2642), x1 = screen_x(v, 2854);
    const int top = screen_y(v, 101), bottom = screen_y(v, 123);
    int inside = 0, pale_inside = 0;
    for (int i = 0; i < SCREEN_HEIGHT; ++i) {
      for (int j = 0; j < SCREEN_WIDTH; ++j) {
        const int c = got[i * SCREEN_WIDTH + j];
        const bool pale = c >= 121 && c <= 127;
        const bool in_box = j >= x0 && j <= x1 && i >= top - 3 && i <= bottom + 3;
        ASSERT_TRUE(in_box || !pale) << j << "," << i;
        if (j >= x0 && j <= x1 && i >= top + 4 && i <= bottom - 4) {
          ++inside;
          pale_inside += pale;
        }
      }
    }
    ASSERT_GT(inside, 0);
    EXPECT_GT(pale_inside, inside * 7 / 10) << v.s;
  }
}

// The 1x view and the stored window where both take from the world map: sky, coping and
// gravel. Only rods (cables in 15 and 199, drawn into the stored sky near their column) may
// differ; the view has no rods.
void expect_world_map_agrees(const std::vector<uint8_t>& view, const std::vector<uint8_t>& stored,
                             int wx0, int row_shift, int& agreed) {
  auto near_rod = [](int wx) {
    for (int j = std::max(0, wx - 6); j <= std::min(PANORAMA_WIDTH - 1, wx + 6); ++j) {
      if (wall_top_at(j) > 10 && hash32(show_seed + 31 * static_cast<uint32_t>(j)) % 23 == 0)
        return true;
    }
    return false;
  };
  for (int i = 0; i < SCREEN_HEIGHT; ++i) {
    const int l = i - row_shift;
    if (l < 0 || l >= PANORAMA_HEIGHT) continue;
    for (int j = 0; j < SCREEN_WIDTH; ++j) {
      const int wx = wx0 + j, top = wall_top_at(wx);
      const bool sky_or_coping = l < top + 2;
      const bool gravel = l >= 180 && l >= 186 + ((noise1d(wx, 23, show_seed + 9) * 8) >> 8);
      if (!sky_or_coping && !gravel) continue;
      const int v = view[i * SCREEN_WIDTH + j], p = stored[l * SCREEN_WIDTH + j];
      if (v == p) {
        ++agreed;
        continue;
      }
      ASSERT_TRUE(sky_or_coping && (p == 15 || p == 199) && near_rod(wx))
          << "world " << wx << "," << l << " view " << v << " stored " << p;
    }
  }
}

TEST_F(ZoomView, OneToOneViewAgreesWithTheStoredWindowOnTheWorldMap) {
  FxCanvas canvas(255);
  // On the anchor: world rows -86..113 on screen, so the stored rows 0..113 meet screen rows
  // 86..199 and the rows above the wall show the sky darkening up to its darkest blue.
  panorama_zoom_at(100, 160, 100);
  const std::vector<uint8_t> anchored = canvas.pixels();
  int agreed = 0;
  expect_world_map_agrees(anchored, window(2748 - 160), 2748 - 160, 86, agreed);
  EXPECT_GT(agreed, 320 * 5);
  for (int i = 0; i < 86; ++i) {
    const int want = std::max(160, 162 + (i - 86) / 12);
    for (int j = 0; j < SCREEN_WIDTH; ++j)
      ASSERT_EQ(anchored[i * SCREEN_WIDTH + j], want) << j << "," << i;
  }
  EXPECT_EQ(anchored[85 * SCREEN_WIDTH], 162);
  EXPECT_EQ(anchored[74 * SCREEN_WIDTH], 161);
  EXPECT_EQ(anchored[0], 160);
  // The anchor itself: world row 14 on screen row 100, coping two rows from the wall top.
  const int top = wall_top_at(2748);
  EXPECT_EQ(anchored[(86 + top) * SCREEN_WIDTH + 160], 90);
  EXPECT_EQ(anchored[(87 + top) * SCREEN_WIDTH + 160], 72);

  // A view on rows 0..199 where a broken rod stands, gravel included.
  int rod = -1;
  for (int j = 200; j < PANORAMA_WIDTH - 200 && rod < 0; ++j) {
    if (wall_top_at(j) > 10 && hash32(show_seed + 31 * static_cast<uint32_t>(j)) % 23 == 0) rod = j;
  }
  ASSERT_GT(rod, 0);
  panorama_zoom_view(rod, 100, 256);
  agreed = 0;
  expect_world_map_agrees(canvas.pixels(), window(rod - 160), rod - 160, 0, agreed);
  EXPECT_GT(agreed, 320 * 20);
}

TEST_F(ZoomView, ZoomAtPutsTheAnchorAtTheScreenPoint) {
  struct Case {
    int percent, px, py;
    View expected;
  };
  const Case cases[] = {
      {100, 160, 100, {2748, 14, 256}},  // 1x centred on the anchor
      {300, 160, -22, {2748, 54, 768}},  // the close-up: 14 + 31232 / 768
      {170, 160, -32, {2748, 91, 435}},  // the mid shot: scale 43520 / 100
      {200, 100, 50, {2778, 39, 512}},
      {250, 300, 180, {2692, -18, 640}},  // 2748 - 35840 / 640, 14 - 20480 / 640
      {50, 160, 100, {2748, 14, 256}},    // below 1x: a 1x view, still on the anchor
      {0, 100, 50, {2808, 64, 256}},
  };
  FxCanvas canvas(255);
  for (const Case& c : cases) {
    panorama_zoom_at(c.percent, c.px, c.py);
    const std::vector<uint8_t> got = canvas.pixels();
    panorama_zoom_view(c.expected.cx, c.expected.cy, c.expected.s);
    EXPECT_TRUE(got == canvas.pixels()) << c.percent << "% at " << c.px << "," << c.py;
  }
  // Scales below 1x are raised to it.
  panorama_zoom_view(1500, 80, 100);
  const std::vector<uint8_t> low = canvas.pixels();
  panorama_zoom_view(1500, 80, 256);
  EXPECT_TRUE(low == canvas.pixels());
}

// A piece object takes the piece mask when it is drawn, even wholly off the screen (the view
// releases it at the end), so whether the view allocated tells whether it drew the object.
TEST_F(ZoomView, ObjectsAreSkippedOnlyBeyondTheirLimits) {
  auto draws = [](const View& v, WallObject o) {
    set_objects({o});
    FxCanvas canvas(255);
    mem_fail_after(2);  // the mask, if the piece is drawn, then this probe
    panorama_zoom_view(v.cx, v.cy, v.s);
    void* probe = mem_alloc(1);
    alloc_reset();
    mem_free(probe);
    EXPECT_EQ(piece_state.mask, nullptr);
    return probe == nullptr;
  };
  auto piece = [](int x, int y, int w, int h) {
    return WallObject{OBJ_PIECE_STYLE0,        static_cast<int16_t>(x), static_cast<int16_t>(y),
                      static_cast<int16_t>(w), static_cast<int16_t>(h), 12345u};
  };
  const View one = {1000, 100, 256};  // X(wx) = wx - 840, Y(wy) = wy
  struct Case {
    const char* what;
    View view;
    WallObject object;
    bool drawn;
  };
  const Case cases[] = {
      {"ends at column -60", one, piece(740, 50, 40, 30), true},
      {"ends at column -61", one, piece(739, 50, 40, 30), false},
      {"ends at row -60", one, piece(1000, -90, 40, 30), true},
      {"ends at row -61", one, piece(1000, -91, 40, 30), false},
      {"starts at column 380", one, piece(1220, 50, 40, 30), true},
      {"starts at column 381", one, piece(1221, 50, 40, 30), false},
      {"starts at row 260", one, piece(1000, 260, 40, 30), true},
      {"starts at row 261", one, piece(1000, 261, 40, 30), false},
      {"30000 wide at 1x", one, piece(900, 50, 30000, 30), true},
      {"30001 wide at 1x", one, piece(900, 50, 30001, 30), false},
      {"30000 tall at 2x", {1000, 100, 512}, piece(1000, 0, 40, 15000), true},
      {"30002 tall at 2x", {1000, 100, 512}, piece(1000, 0, 40, 15001), false},
      {"30000 wide at 3x", {1000, 100, 768}, piece(990, 90, 10000, 20), true},
      {"30003 wide at 3x", {1000, 100, 768}, piece(990, 90, 10001, 20), false},
      // At 3x the box's right end X(x + w) = 3(x + w - 1000) + 160 meets -60 between columns.
      {"ends at column -59 at 3x", {1000, 100, 768}, piece(907, 50, 20, 20), true},
      {"ends at column -62 at 3x", {1000, 100, 768}, piece(906, 50, 20, 20), false},
  };
  for (const Case& c : cases) EXPECT_EQ(draws(c.view, c.object), c.drawn) << c.what;
}

TEST_F(ZoomView, ObjectsAreDrawnAtTheirScaledBoxesInPlacementOrder) {
  // A poster: its pale paper covers exactly the columns of its scaled box.
  const WallObject poster = {OBJ_POSTER, 1010, 60, 30, 26, 777u};
  for (int s : {256, 435, 768}) {
    const View v = {1020, 70, s};
    set_objects({poster});
    const std::vector<uint8_t> got = render(v);
    const int x0 = screen_x(v, poster.x), x1 = x0 + ((poster.w * s) >> 8);
    for (int j = 0; j < SCREEN_WIDTH; ++j) {
      int pale = 0;
      for (int i = 0; i < SCREEN_HEIGHT; ++i) {
        const int c = got[i * SCREEN_WIDTH + j];
        pale += c >= 121 && c <= 127;
      }
      if (j >= x0 && j <= x1) {
        EXPECT_GT(pale, 0) << "scale " << s << " column " << j;
      } else {
        EXPECT_EQ(pale, 0) << "scale " << s << " column " << j;
      }
    }
  }
  // The later object covers the earlier one: a plate over the poster hides its paper.
  const WallObject plate = {OBJ_PLATE, 1000, 50, 60, 50, 4242u};
  const View v = {1020, 70, 512};
  set_objects({poster, plate});
  const std::vector<uint8_t> plate_on_top = render(v);
  set_objects({plate, poster});
  const std::vector<uint8_t> poster_on_top = render(v);
  auto pale_count = [](const std::vector<uint8_t>& px) {
    return std::count_if(px.begin(), px.end(), [](uint8_t c) { return c >= 121 && c <= 127; });
  };
  EXPECT_EQ(pale_count(plate_on_top), 0);
  EXPECT_GT(pale_count(poster_on_top), 30 * 2 * 20 * 2);
}

TEST_F(ZoomView, ObjectsAreDrawnInScreenPlaceWithoutTheTextureOrigin) {
  // The same screen box in two views one world column apart: the wall's plaster moves with the
  // view, the poster (drawn at screen coordinates, texture origin 0) stays the same.
  const View a = {1020, 70, 256}, b = {1021, 70, 256};
  set_objects({WallObject{OBJ_POSTER, 1010, 60, 40, 40, 99u}});
  const std::vector<uint8_t> in_a = render(a);
  set_objects({WallObject{OBJ_POSTER, 1011, 60, 40, 40, 99u}});
  const std::vector<uint8_t> in_b = render(b);
  int poster_pixels = 0;
  for (int i = screen_y(a, 60) - 5; i <= screen_y(a, 100) + 5; ++i) {
    for (int j = screen_x(a, 1010) - 5; j <= screen_x(a, 1050) + 5; ++j) {
      const int ca = in_a[i * SCREEN_WIDTH + j], cb = in_b[i * SCREEN_WIDTH + j];
      if ((ca >= 96 && ca <= 127) || (cb >= 96 && cb <= 127)) {
        ++poster_pixels;
        ASSERT_EQ(ca, cb) << j << "," << i;
      }
    }
  }
  EXPECT_GT(poster_pixels, 1000);
}

TEST_F(ZoomView, TheShowsViewsDrawTheirObjectsAndReleaseTheMask) {
  // The real wall at 170 %: the objects near the mural are drawn (pieces allocate the mask),
  // and the mask is given back afterwards.
  FxCanvas canvas(255);
  panorama_zoom_at(170, 160, -32);
  EXPECT_EQ(piece_state.mask, nullptr);
  EXPECT_EQ(texture_origin_x, 0);
  EXPECT_EQ(canvas.count_not(255), FRAME_BYTES);
  set_objects({});
  const std::vector<uint8_t> with_objects = canvas.pixels();
  panorama_zoom_at(170, 160, -32);
  int differ = 0;
  for (int p = 0; p < FRAME_BYTES; ++p) differ += with_objects[p] != canvas.pixels()[p];
  EXPECT_GT(differ, 1000);  // streaks, cracks and stains cross the mural area
}

TEST(ZoomViewFallback, WithoutAPanoramaTheViewIsPlain) {
  fx_reset_all();
  show_seed_reset();
  mem_fail_all(true);
  FxCanvas canvas(255);
  panorama_zoom_at(300, 160, -22);
  EXPECT_EQ(canvas.count_not(ZOOM_EMPTY_COLOUR), 0);
  canvas.fill(0);
  panorama_zoom_view(100, 100, 256);
  EXPECT_EQ(canvas.count_not(ZOOM_EMPTY_COLOUR), 0);
  alloc_reset();
  panorama_reset();
}

}  // namespace
