// Scene 6, the stained-glass window: the mosaic against a straightforward nearest-cell search,
// lead where two cells are equally near, the tracery, the bands of light, and the scene run
// through its driver on a hand-moved clock (chimes, shimmering reds, fades, closing sound).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "core/alloc.h"
#include "effects/shade_tables.h"
#include "render/fixed.h"
#include "render/rng.h"
#include "scenes/scene6_window.h"
#include "scenes/scene_driver.h"
#include "scenes/sequencer.h"
#include "sound/blaster.h"
#include "sound/capture.h"
#include "sound/instruments/instrument_table.h"
#include "sound/voices.h"
#include "support/scene_fixture.h"
#include "support/window_reference.h"
#include "timer/tick_clock.h"
#include "video/frame_buffer.h"
#include "video/palette.h"

namespace {

// The mosaic by the plain search (support/window_reference.h), as a picture.
std::vector<uint8_t> reference_mosaic(const WindowCell* cells) {
  std::vector<uint8_t> out(FRAME_BYTES, 0);
  window_reference_mosaic(out.data(), cells);
  return out;
}

std::vector<WindowCell> random_cells(uint32_t seed) {
  Rng rng;
  rng_seed(rng, seed);
  std::vector<WindowCell> cells(WINDOW_CELLS);
  for (WindowCell& c : cells) {
    c.cx = int32_t(rng_below(rng, 160));
    c.cy = int32_t(rng_below(rng, 100));
    c.base = window_base[rng_below(rng, 5)];
    c.shade = 13 + int32_t(rng_below(rng, 10));
  }
  return cells;
}

std::vector<uint8_t> built_mosaic(const std::vector<WindowCell>& cells) {
  std::vector<uint8_t> out(FRAME_BYTES, 0xEE);
  window_mosaic(out.data(), cells.data());
  return out;
}

TEST(WindowMosaic, EqualsTheStraightforwardSearchPixelForPixel) {
  struct Case {
    const char* name;
    std::vector<WindowCell> cells;
  };
  std::vector<Case> cases;
  for (uint32_t seed : {1u, 2u, 29047u, 0xDEADBEEFu, SHOW_SEED ^ 29047u})
    cases.push_back({"random", random_cells(seed)});
  // Every cell on two columns: long runs of equal columns, many ties in the walk.
  std::vector<WindowCell> columns = random_cells(7);
  for (int i = 0; i < WINDOW_CELLS; ++i) columns[size_t(i)].cx = i % 2 ? 40 : 41;
  cases.push_back({"two columns", columns});
  // Cells in pairs at the same place, and a regular lattice full of equidistant pixels.
  std::vector<WindowCell> pairs = random_cells(8);
  for (int i = 1; i < WINDOW_CELLS; i += 2) {
    pairs[size_t(i)].cx = pairs[size_t(i - 1)].cx;
    pairs[size_t(i)].cy = pairs[size_t(i - 1)].cy;
  }
  cases.push_back({"coincident pairs", pairs});
  std::vector<WindowCell> lattice = random_cells(9);
  for (int i = 0; i < WINDOW_CELLS; ++i) {
    lattice[size_t(i)].cx = 10 + 20 * (i % 8);
    lattice[size_t(i)].cy = 7 + 14 * (i / 8);
  }
  cases.push_back({"lattice", lattice});
  // Cells at the corners and edges of the grid.
  std::vector<WindowCell> edges = random_cells(10);
  for (int i = 0; i < WINDOW_CELLS; ++i) {
    edges[size_t(i)].cx = (i % 4 < 2) ? 0 : 159;
    edges[size_t(i)].cy = (i % 2) ? 0 : 99;
    if (i >= 8) edges[size_t(i)].cx = (i * 37) % 160;
  }
  cases.push_back({"edges", edges});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> got = built_mosaic(c.cells);
    const std::vector<uint8_t> want = reference_mosaic(c.cells.data());
    int differing = 0;
    for (size_t i = 0; i < got.size(); ++i) differing += got[i] != want[i];
    EXPECT_EQ(differing, 0);
  }
}

TEST(WindowMosaic, EquidistantPixelsAreLead) {
  // Cells in mirrored pairs about half-resolution column 80: every pixel of that column is
  // equally near its nearest cell and that cell's mirror image.
  Rng rng;
  rng_seed(rng, 4242);
  std::vector<WindowCell> cells(WINDOW_CELLS);
  for (int i = 0; i < WINDOW_CELLS; i += 2) {
    const int32_t cx = 1 + int32_t(rng_below(rng, 79));
    const int32_t cy = int32_t(rng_below(rng, 100));
    cells[size_t(i)] = {cx, cy, 128, 13 + int32_t(rng_below(rng, 10))};
    cells[size_t(i + 1)] = {160 - cx, cy, 192, 13 + int32_t(rng_below(rng, 10))};
  }
  const std::vector<uint8_t> m = built_mosaic(cells);
  for (int y = 0; y < 200; ++y) {
    EXPECT_EQ(m[size_t(y * 320 + 160)], 2) << y;
    EXPECT_EQ(m[size_t(y * 320 + 161)], 2) << y;
  }
  // And on any mosaic: where the two nearest cells are equally near, the pixel is lead; a
  // pixel at least two whole steps nearer one cell is glass.
  const std::vector<WindowCell> show_cells = random_cells(SHOW_SEED ^ 29047u);
  const std::vector<uint8_t> s = built_mosaic(show_cells);
  int lead = 0, glass = 0;
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 160; ++x) {
      std::vector<long> d;
      for (const WindowCell& c : show_cells)
        d.push_back(long(x - c.cx) * (x - c.cx) + long(y - c.cy) * (y - c.cy));
      std::sort(d.begin(), d.end());
      const uint8_t c = s[size_t(2 * y * 320 + 2 * x)];
      if (d[0] == d[1]) {
        EXPECT_EQ(c, 2) << x << "," << y;
        ++lead;
      }
      if (std::sqrt(double(d[1])) - std::sqrt(double(d[0])) >= 2.0) {
        EXPECT_NE(c, 2) << x << "," << y;
        ++glass;
      }
    }
  }
  EXPECT_GT(lead, 10);
  EXPECT_GT(glass, 10000);
}

// Marks what a band layer remaps: value v becomes v + 1.
struct MarkTable {
  uint8_t t[256];
  MarkTable() {
    for (int i = 0; i < 256; ++i) t[i] = uint8_t(i + 1);
  }
};

TEST(WindowBands, CoverTheirColumnsAndLeanOneColumnPerTwoRows) {
  std::vector<uint8_t> screen(FRAME_BYTES);
  FrameBuffer* previous = set_draw_target(screen.data());
  const MarkTable mark;
  struct Case {
    uint32_t offset;
    int32_t width;
  };
  const Case cases[] = {{0, 10},  {7, 1},    {95, 30}, {1000, 65}, {3, 95},          {50, 96},
                        {50, 97}, {11, 148}, {0, 0},   {20, -5},   {0xFFFFFF00u, 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.offset << " " << c.width);
    std::fill(screen.begin(), screen.end(), 0);
    light_bands(c.offset, c.width, mark.t);
    int wrong = 0;
    for (int y = 0; y < 200; ++y) {
      const long n = long((uint64_t(c.offset) + uint64_t(y / 2)) % 96);
      for (int x = 0; x < 320; ++x) {
        const bool in = c.width >= 96 || ((x - n) % 96 + 96) % 96 < c.width;
        wrong += screen[size_t(y * 320 + x)] != (in ? 1 : 0);
      }
    }
    EXPECT_EQ(wrong, 0);
  }
  // A band wider than the period covers every pixel of every row exactly once.
  std::fill(screen.begin(), screen.end(), 0);
  light_bands(5, 97, mark.t);
  EXPECT_EQ(std::count(screen.begin(), screen.end(), 1), FRAME_BYTES);
  set_draw_target(previous);
}

TEST(WindowBands, NarrowLayerWidensFrom10To65ThenByUpTo80InTheClosing) {
  struct Case {
    uint32_t a;
    ScenePhase phase;
    int progress;
    int32_t width;
  };
  const Case cases[] = {
      {0, ScenePhase::Opening, 0, 10},       {244, ScenePhase::Opening, 995, 15},
      {246, ScenePhase::Main, 0, 15},        {2308, ScenePhase::Main, 999, 64},
      {2310, ScenePhase::Closing, 0, 65},    {2414, ScenePhase::Closing, 495, 57 + 10 + 39},
      {2518, ScenePhase::Closing, 990, 148}, {2519, ScenePhase::Closing, 995, 148},
  };
  for (const Case& c : cases)
    EXPECT_EQ(window_band_width(c.a, c.phase, c.progress), c.width) << c.a;
}

// What one frame of the scene left.
struct Sound {
  int32_t slot, volume, pitch;
  bool operator==(const Sound&) const = default;
};
struct Frame {
  uint32_t elapsed;
  std::vector<uint8_t> palette;
  std::vector<Sound> sounds;  // voices started in this frame, in call order
};
std::vector<Frame> frames;
std::map<uint32_t, std::vector<uint8_t>> pictures;  // of the elapsed times asked for
std::vector<uint32_t> wanted;

void frame_probe(uint32_t elapsed, ScenePhase phase, int progress) {
  const uint32_t seq = sound_voices.voice_sequence;
  scene6_frame(elapsed, phase, progress);
  Frame f{elapsed, shown_palette(), {}};
  for (const Voice* v : voices_started_since(seq))
    f.sounds.push_back({v->slot, v->volume, v->pitch});
  frames.push_back(f);
  if (std::find(wanted.begin(), wanted.end(), elapsed) != wanted.end())
    pictures[elapsed] = drawn_picture();
}
const SceneUnit probe = {.init = scene6_init, .frame = frame_probe, .cleanup = scene6_cleanup};

const Frame& frame_at(uint32_t elapsed) { return frame_in(frames, elapsed); }

class WindowScene : public SceneTest {
 protected:
  WindowScene() : SceneTest(6, probe) {}
  void SetUp() override {
    SceneTest::SetUp();
    show_seed_reset();
    frames.clear();
    pictures.clear();
    wanted.clear();
  }
  void TearDown() override {
    colour_cache_free();
    SceneTest::TearDown();
  }
};

// Taken right after the scene's set-up: the window, the tables and the generator.
std::vector<uint8_t> image_copy;
uint8_t warm_copy[256], soft_copy[256];
Rng rng_after_init;
void keep_set_up() {
  ASSERT_NE(scene6.window_image, nullptr);
  image_copy.assign(scene6.window_image, scene6.window_image + FRAME_BYTES);
  std::memcpy(warm_copy, scene6.warm_tint, 256);
  std::memcpy(soft_copy, scene6.soft_tint, 256);
  rng_after_init = scene6.rng;
}

TEST_F(WindowScene, SetUpDrawsTheCellsInOrderAndTheTracery) {
  scene6_init();
  ASSERT_NE(scene6.window_image, nullptr);
  // Per cell: column, row, base colour, shade, in that order from the scene's own seed.
  const std::vector<WindowCell> want = random_cells(SHOW_SEED ^ 29047u);
  for (int i = 0; i < WINDOW_CELLS; ++i) {
    EXPECT_EQ(scene6.cells[i].cx, want[size_t(i)].cx) << i;
    EXPECT_EQ(scene6.cells[i].cy, want[size_t(i)].cy) << i;
    EXPECT_EQ(scene6.cells[i].base, want[size_t(i)].base) << i;
    EXPECT_EQ(scene6.cells[i].shade, want[size_t(i)].shade) << i;
  }
  EXPECT_EQ(scene6.chime_next, 140u);
  const uint8_t* img = scene6.window_image;
  auto at = [&](int x, int y) { return int(img[y * 320 + x]); };
  struct Probe {
    int x, y, colour;
  };
  const Probe probes[] = {
      {160, 9, 2},
      {160, 44, 2},
      {150, 44, 2},
      {160, 30, 2},  // diamond's lead and cross
      {153, 35, 182},
      {167, 55, 182},  // its glass
      {102, 70, 2},
      {108, 70, 178},
      {118, 70, 148},
      {123, 70, 2},  // left round window
      {218, 70, 2},
      {210, 70, 178},
      {202, 70, 148},
      {197, 70, 2},        // right round window
      {160, 142 - 44, 2},  // the upward spoke
      {194, 142, 2},
      {214, 142, 2},  // the rightward spoke
      {160 + 42, 142 + 11, 150},
      {160 - 11, 142 - 42, 150},  // rose glass between spokes
      {160 + 31, 142 + 9, 2},
      {160 + 55, 142 + 3, 2},  // inner and outer lead
  };
  for (const Probe& p : probes) EXPECT_EQ(at(p.x, p.y), p.colour) << p.x << "," << p.y;
  // Outside the tracery the window is the mosaic.
  const std::vector<uint8_t> mosaic = reference_mosaic(scene6.cells);
  for (int y : {0, 1, 199})
    for (int x = 0; x < 320; ++x) EXPECT_EQ(at(x, y), mosaic[size_t(y * 320 + x)]) << x << "," << y;

  // Tint tables from the unmodified standard palette, entry 0 included.
  Palette standard[PALETTE_BYTES];
  palette_standard(standard);
  auto nearest = [&](int r, int g, int b) {
    r = std::clamp(r, 0, 63), g = std::clamp(g, 0, 63), b = std::clamp(b, 0, 63);
    int best = 0, best_d = 1 << 30;
    for (int i = 0; i < 256; ++i) {
      const int dr = standard[3 * i] - r, dg = standard[3 * i + 1] - g,
                db = standard[3 * i + 2] - b;
      if (dr * dr + dg * dg + db * db < best_d) best = i, best_d = dr * dr + dg * dg + db * db;
    }
    return best;
  };
  for (int i = 0; i < 256; ++i) {
    const int r = standard[3 * i], g = standard[3 * i + 1], b = standard[3 * i + 2];
    EXPECT_EQ(scene6.warm_tint[i], nearest(r + ((110 * (63 - r)) >> 8), g + ((110 * (58 - g)) >> 8),
                                           b + ((110 * (40 - b)) >> 8)))
        << i;
    EXPECT_EQ(scene6.soft_tint[i], nearest(r + ((60 * (63 - r)) >> 8), g + ((60 * (60 - g)) >> 8),
                                           b + ((60 * (48 - b)) >> 8)))
        << i;
  }
  EXPECT_NE(scene6.warm_tint[0], 0);  // black is lit too
  scene6_cleanup();
  EXPECT_EQ(scene6.window_image, nullptr);
}

TEST_F(WindowScene, FramesLayTheSoftThenTheWarmBandsOverTheWindow) {
  // Warm-layer widths by the formula: 10 at the start, 15 when the Main phase starts, 64 at its
  // last frame, 65 when the Closing starts, 148 at the last frame.
  struct Case {
    uint32_t a;
    int32_t width;
  };
  const Case cases[] = {{2, 10}, {246, 15}, {1200, 38}, {2308, 64}, {2310, 65}, {2518, 148}};
  for (const Case& c : cases) wanted.push_back(c.a);
  run_showing(keep_set_up);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a);
    ASSERT_EQ(pictures.count(c.a), 1u);
    const std::vector<uint8_t>& got = pictures[c.a];
    int wrong = 0, lit = 0;
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) {
        auto in_band = [&](uint32_t offset, int32_t width) {
          const long n = long((offset + uint32_t(y / 2)) % 96);
          return width >= 96 || ((x - n) % 96 + 96) % 96 < width;
        };
        uint8_t p = image_copy[size_t(y * 320 + x)];
        if (in_band(c.a / 2, c.width + 8)) p = soft_copy[p];
        if (in_band(c.a / 2 + 4, c.width)) p = warm_copy[p];
        wrong += got[size_t(y * 320 + x)] != p;
        lit += got[size_t(y * 320 + x)] != image_copy[size_t(y * 320 + x)];
      }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(lit, c.width * 150);  // the bands really change the picture
  }
}

TEST_F(WindowScene, ChimesFrom140InDrawOrderThenTheClosingSound) {
  run_showing(keep_set_up);
  ASSERT_EQ(frames.front().elapsed, 2u);
  ASSERT_EQ(frames.back().elapsed, 2518u);
  const Sound closing{instrument_handle(4), 150, pitch_from_semitones(-12)};

  // The expected chimes, replaying the scene's generator: pitch step, volume, coin, second
  // pitch step, gap.
  Rng rng = rng_after_init;
  uint32_t next = 140;
  const int32_t scale[7] = {0, 3, 5, 7, 10, 12, 15};
  int chimes = 0, pairs = 0;
  uint32_t first_chime = 0;
  for (const Frame& f : frames) {
    SCOPED_TRACE(f.elapsed);
    std::vector<Sound> want;
    if (f.elapsed >= next) {
      const uint32_t k = rng_below(rng, 7);
      const int32_t volume = 60 + int32_t(rng_below(rng, 40));
      want.push_back({instrument_handle(4), volume, pitch_from_semitones(scale[k] - 12)});
      if (rng_below(rng, 2) != 0) {
        want.push_back(
            {instrument_handle(11), 70, pitch_from_semitones(scale[rng_below(rng, 7)] - 7)});
        ++pairs;
      }
      const uint32_t gap = 91 + rng_below(rng, 120);
      EXPECT_GE(gap, 91u);
      EXPECT_LE(gap, 210u);
      next = f.elapsed + gap;
      if (chimes++ == 0) first_chime = f.elapsed;
    }
    if (f.elapsed >= 2310 && f.elapsed < 2310 + 9) want.push_back(closing);  // progress < 40
    EXPECT_EQ(f.sounds, want);
  }
  EXPECT_EQ(first_chime, 140u);
  EXPECT_GT(chimes, 10);
  EXPECT_GT(pairs, 2);
  EXPECT_LT(pairs, chimes);
  for (const Frame& f : frames) {
    if (f.elapsed >= 140) continue;
    EXPECT_TRUE(f.sounds.empty()) << f.elapsed;
  }
  int closing_frames = 0;
  for (const Frame& f : frames)
    closing_frames += int(std::count(f.sounds.begin(), f.sounds.end(), closing));
  EXPECT_EQ(closing_frames, 5);  // 2310, 2312, 2314, 2316, 2318
}

TEST_F(WindowScene, RedsShimmerAndTheWindowFadesInAndOut) {
  run_showing();
  Palette standard[PALETTE_BYTES];
  palette_standard(standard);
  // The palette at level L with the bright reds lifted by m (0..32) parts in 40.
  auto expected = [&](int level, int m) {
    std::vector<uint8_t> p(standard, standard + PALETTE_BYTES);
    for (int i = 140; i <= 159; ++i)
      p[size_t(3 * i)] = uint8_t(p[size_t(3 * i)] + (63 - p[size_t(3 * i)]) * m / 40);
    for (uint8_t& v : p) v = uint8_t(v * level >> 8);
    return p;
  };
  // sin(8a) is at its top where 8a = 256 (mod 1024), at its bottom where 8a = 768, and 0 at
  // multiples of 512: the reds' lift m runs over 0..32.
  auto lift = [](uint32_t a) { return (fixed_sin(int32_t(a * 8)) + 65536) >> 12; };
  EXPECT_EQ(lift(288), 32);
  EXPECT_EQ(lift(352), 0);
  EXPECT_EQ(lift(320), 16);
  struct Case {
    uint32_t elapsed;
    int level;
  };
  const Case cases[] = {
      {2, 8 * 225 / 1000},      // Opening, progress 8
      {32, 130 * 225 / 1000},   // Opening, progress 130
      {96, 391 * 225 / 1000},   // Opening, progress 391
      {244, 995 * 225 / 1000},  // Opening, progress 995
      {246, 225},
      {288, 225},
      {320, 225},
      {352, 225},
      {2208, 225},
      {2308, 225},
      {2310, 225},               // Closing, progress 0
      {2336, 877 * 225 / 1000},  // Closing, progress 123
      {2518, 10 * 225 / 1000},   // Closing, progress 990
  };
  for (const Case& c : cases)
    EXPECT_EQ(frame_at(c.elapsed).palette, expected(c.level, lift(c.elapsed))) << c.elapsed;
  // Fully lifted reds are brighter than the still ones.
  EXPECT_GT(frame_at(288).palette[3 * 145], frame_at(352).palette[3 * 145]);
}

TEST_F(WindowScene, WithoutItsBufferTheSceneIsBlackAndSilent) {
  mem_fail_after(1);  // the window's buffer is the set-up's first allocation
  const uint32_t seq = sound_voices.voice_sequence;
  wanted = {2, 140, 1200, 2310};
  run_showing([] { EXPECT_EQ(scene6.window_image, nullptr); });
  alloc_reset();
  for (const auto& [elapsed, pixels] : pictures)
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 0), FRAME_BYTES) << elapsed;
  EXPECT_EQ(sound_voices.voice_sequence, seq);
  // A later showing with memory builds the window again.
  pictures.clear();
  run_showing(keep_set_up);
  EXPECT_NE(pictures[1200], std::vector<uint8_t>(FRAME_BYTES, 0));
}

TEST_F(WindowScene, ASecondShowingIsTheSame) {
  wanted = {2, 700, 2400};
  run_showing();
  const auto first_pictures = pictures;
  std::vector<std::vector<Sound>> first_sounds;
  for (const Frame& f : frames) first_sounds.push_back(f.sounds);
  frames.clear();
  pictures.clear();
  run_showing();
  EXPECT_EQ(pictures, first_pictures);
  ASSERT_EQ(frames.size(), first_sounds.size());
  for (size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(frames[i].sounds, first_sounds[i]) << i;
  EXPECT_EQ(scene6.window_image, nullptr);  // the cleanup freed it
}
}  // namespace
