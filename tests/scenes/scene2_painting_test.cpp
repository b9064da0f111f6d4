// Scene 2, the painting, run through its driver on a hand-moved clock: the pace of the painting
// with the show's figure, the finished wall, the cue pair, the glow, the spray sounds and their
// rests, batches of records in one frame, an empty figure and the failure paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/alloc.h"
#include "effects/display_list.h"
#include "effects/figure.h"
#include "effects/panorama.h"
#include "effects/shade_tables.h"
#include "effects/spotlight.h"
#include "render/raster.h"
#include "render/rng.h"
#include "scenes/scene2_painting.h"
#include "scenes/scene_driver.h"
#include "scenes/sequencer.h"
#include "sound/blaster.h"
#include "sound/capture.h"
#include "sound/instruments/instrument_table.h"
#include "sound/voices.h"
#include "support/scene_fixture.h"
#include "timer/tick_clock.h"
#include "video/frame_buffer.h"
#include "video/palette.h"

namespace {
const SceneTiming& PAINTING_TIMING = scene2_row.timing;

// What one frame of the scene did.
struct Frame {
  uint32_t elapsed;
  int painted_before, painted_after;
  int marker_x, marker_y;
  int torch_x, torch_y;  // where the torch was drawn
  int light_x16, light_y16;
  std::vector<VoiceStart> starts;
  std::vector<uint8_t> palette;
};
std::vector<Frame> frames;
std::vector<uint8_t> last_canvas;  // the canvas after the last frame

void frame_probe(uint32_t elapsed, ScenePhase phase, int progress) {
  Frame f;
  f.elapsed = elapsed;
  f.painted_before = scene2.painted_count;
  const uint32_t seq = sound_voices.voice_sequence;
  scene2_frame(elapsed, phase, progress);
  f.painted_after = scene2.painted_count;
  f.marker_x = scene2.marker_x;
  f.marker_y = scene2.marker_y;
  f.torch_x = spotlight.cx;
  f.torch_y = spotlight.cy;
  f.light_x16 = scene2.light_x16;
  f.light_y16 = scene2.light_y16;
  f.starts = started_since(seq);
  f.palette = shown_palette();
  if (scene2.canvas) last_canvas.assign(scene2.canvas, scene2.canvas + FRAME_BYTES);
  frames.push_back(std::move(f));
}
const SceneUnit probe = {.init = scene2_init, .frame = frame_probe, .cleanup = scene2_cleanup};

// The window at the wall's right end, copied straight from the panorama.
std::vector<uint8_t> wall_window() {
  const Panorama* pano = panorama_get();
  std::vector<uint8_t> out(FRAME_BYTES);
  for (int y = 0; y < SCREEN_HEIGHT; ++y) {
    std::memcpy(&out[size_t(y * SCREEN_WIDTH)], pano + y * PANORAMA_WIDTH + PAINT_WALL_COLUMN,
                SCREEN_WIDTH);
  }
  return out;
}

// `base` with records first..last - 1 of the display list drawn at the wall's anchor.
std::vector<uint8_t> with_figure(std::vector<uint8_t> base, int first, int last) {
  FrameBuffer* previous = set_draw_target(base.data());
  display_list_draw(first, last, 0xFFFF, 160, 14, 100);
  set_draw_target(previous);
  return base;
}

const Frame& frame_at(uint32_t elapsed) { return frame_in(frames, elapsed); }

// The wall and the figure built, as after the opening scene.
class PaintingTest : public SceneTest {
 protected:
  PaintingTest() : SceneTest(2, probe) {}
  void SetUp() override {
    SceneTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(scene_wall_and_figure_ready());
    frames.clear();
    last_canvas.clear();
  }
  void TearDown() override { SceneTest::TearDown(); }
  // Elapsed Ticks of every start of `instrument`.
  std::vector<uint32_t> starts_of(int instrument) {
    std::vector<uint32_t> out;
    for (const Frame& f : frames) {
      for (const VoiceStart& s : f.starts) {
        if (s.instrument == instrument) out.push_back(f.elapsed);
      }
    }
    return out;
  }
};

TEST_F(PaintingTest, ShowsFigureIsPaintedFrom252To1910IntoTheWallWindow) {
  const int count = display_list.count;
  ASSERT_GT(count, 100);
  run_showing();
  ASSERT_EQ(frames.front().elapsed, 2u);
  EXPECT_EQ(frames.back().elapsed, 2798u);
  uint32_t first = 0, complete = 0;
  for (const Frame& f : frames) {
    if (first == 0 && f.painted_after > 0) first = f.elapsed;
    if (complete == 0 && f.painted_after == count) complete = f.elapsed;
    EXPECT_GE(f.painted_after, f.painted_before);
  }
  EXPECT_EQ(first, 252u);
  EXPECT_EQ(complete, 1910u);
  EXPECT_LT(frame_at(1908).painted_after, count);
  // Painted record by record, the canvas ends as the whole figure drawn at once on the wall.
  EXPECT_TRUE(last_canvas == with_figure(wall_window(), 0, count));
}

TEST_F(PaintingTest, CuePairOnTheFramesFrom1939To1942Only) {
  run_showing();
  for (const Frame& f : frames) {
    std::vector<VoiceStart> cues;
    for (const VoiceStart& s : f.starts) {
      if (s.instrument == 4 || s.instrument == 5) cues.push_back(s);
    }
    if (f.elapsed == 1940 || f.elapsed == 1942) {
      ASSERT_EQ(cues.size(), 2u) << f.elapsed;
      EXPECT_EQ(cues[0].instrument + cues[1].instrument, 9);
      for (const VoiceStart& c : cues) {
        EXPECT_EQ(c.volume, c.instrument == 4 ? 130 : 160);
        EXPECT_EQ(c.pitch, pitch_from_semitones(c.instrument == 4 ? -12 : 0));
      }
    } else {
      EXPECT_TRUE(cues.empty()) << f.elapsed;
    }
  }
}

TEST_F(PaintingTest, PaletteHoldsWhilePaintingAndTheRedsAndBluesPulseOnceDone) {
  run_showing();
  constexpr int ENTRY = 150;  // (63, 17, 13), a bright red
  for (const Frame& f : frames) {
    if (f.elapsed < 1910) {
      ASSERT_TRUE(f.palette == frames.front().palette) << f.elapsed;
    }
  }
  // Night: green 17 -> 15 by the level 240, then 14 by the tint; red 63 -> 59 -> 55.
  EXPECT_EQ(frames.front().palette[3 * ENTRY + 1], 14);
  EXPECT_EQ(frames.front().palette[3 * ENTRY], 55);
  // At 1958 the pulse is near its top (B = 63): green 17 + 7 = 24 -> 22 -> 21.
  EXPECT_EQ(frame_at(1958).palette[3 * ENTRY + 1], 21);
  EXPECT_EQ(frame_at(1958).palette[3 * ENTRY], 55);
  // The pulse comes and goes: the green of the red entry takes several values after 1910.
  int low = 64, high = -1;
  for (const Frame& f : frames) {
    if (f.elapsed < 1910) continue;
    low = std::min(low, int(f.palette[3 * ENTRY + 1]));
    high = std::max(high, int(f.palette[3 * ENTRY + 1]));
  }
  EXPECT_EQ(low, 14);
  EXPECT_EQ(high, 21);
  // A blue brightens: entry 172 (8, 21, 40).
  EXPECT_GT(frame_at(1958).palette[3 * 172 + 2], frames.front().palette[3 * 172 + 2]);
}

TEST_F(PaintingTest, SpraySoundsOnlyFromNewRecordsAtMostOnePerFrameWithinTheirRanges) {
  run_showing();
  int sprays = 0;
  for (const Frame& f : frames) {
    int here = 0;
    for (const VoiceStart& s : f.starts) {
      if (s.instrument == 4 || s.instrument == 5) continue;
      ++here;
      switch (s.instrument) {
        case 11:
          EXPECT_EQ(s.volume, 70);
          EXPECT_GE(s.pitch, pitch_from_semitones(-7));
          EXPECT_LE(s.pitch, pitch_from_semitones(5));
          break;
        case 8:
          EXPECT_GE(s.volume, 70);
          EXPECT_LE(s.volume, 109);
          EXPECT_GE(s.pitch, pitch_from_semitones(-2));
          EXPECT_LE(s.pitch, pitch_from_semitones(4));
          break;
        case 7:
          EXPECT_GE(s.volume, 80);
          EXPECT_LE(s.volume, 149);
          EXPECT_GE(s.pitch, pitch_from_semitones(-6));
          EXPECT_LE(s.pitch, pitch_from_semitones(4));
          break;
        default: ADD_FAILURE() << "instrument " << s.instrument << " at " << f.elapsed;
      }
    }
    EXPECT_LE(here, 1) << f.elapsed;
    if (here) {
      EXPECT_GT(f.painted_after, f.painted_before) << f.elapsed;
    }
    sprays += here;
  }
  EXPECT_GT(sprays, 50);
  for (int n : {7, 8, 11}) EXPECT_FALSE(starts_of(n).empty()) << n;
}

// Each kind of spray rests after it sounds; the chain falls through to the next kind while the
// first rests.
TEST_F(PaintingTest, EachSpraySoundRestsAfterItSounds) {
  struct Case {
    const char* name;
    int kind;   // PrimitiveKind of every record
    int phase;  // painting phase of every record
    int instrument;
    uint32_t min_gap, max_gap;  // between starts while records come every frame
    int fallback;               // the instrument sounding while it rests, or 0
  } cases[] = {
      {"lines", PRIM_LINE, 1, 7, 7, 21, 0},
      {"discs", PRIM_DISC, 2, 8, 49, 79, 0},
      {"phase-4 lines", PRIM_LINE, 4, 11, 64, 64, 7},
      {"phase-4 polygons", PRIM_POLYGON, 4, 11, 64, 64, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    display_list.count = 0;
    display_list.phase = c.phase;
    for (int j = 0; j < DISPLAY_LIST_CAPACITY; ++j) {
      const int x = j % 40 - 20, y = j / 40 * 4 - 60;
      if (c.kind == PRIM_LINE) dl_line(140, 8, x, y, x + 3, y + 5);
      if (c.kind == PRIM_DISC) dl_disc(175, x, y, 3);
      if (c.kind == PRIM_POLYGON) {
        const DlPoint pts[3] = {{x, y}, {x + 4, y}, {x, y + 4}};
        dl_polygon(145, 3, pts);
      }
    }
    ASSERT_EQ(display_list.count, DISPLAY_LIST_CAPACITY);
    scene2_reset();
    frames.clear();
    finished = 0;
    run_showing();

    const std::vector<uint32_t> times = starts_of(c.instrument);
    ASSERT_GT(times.size(), 10u);
    std::vector<uint32_t> dense;  // gaps inside the busy middle of the painting
    for (size_t i = 1; i < times.size(); ++i) {
      EXPECT_GE(times[i] - times[i - 1], c.min_gap) << times[i];
      if (times[i - 1] >= 600 && times[i] <= 1300) dense.push_back(times[i] - times[i - 1]);
    }
    ASSERT_FALSE(dense.empty());
    EXPECT_LE(*std::max_element(dense.begin(), dense.end()), c.max_gap);
    for (int other : {7, 8, 11}) {
      if (other == c.instrument) continue;
      if (other == c.fallback) {
        // It sounds only while the first kind rests, never on the same frame.
        const std::vector<uint32_t> fb = starts_of(other);
        EXPECT_GT(fb.size(), 10u);
        for (uint32_t t : fb) EXPECT_EQ(std::count(times.begin(), times.end(), t), 0) << t;
      } else {
        EXPECT_TRUE(starts_of(other).empty()) << other;
      }
    }
  }
}

TEST_F(PaintingTest, FrameThatPaintsSeveralRecordsMarksTheLastAndSoundsAtMostOnce) {
  // Lines and triangles by turns, each with its own points, in phases 1 to 4.
  display_list.count = 0;
  for (int j = 0; j < DISPLAY_LIST_CAPACITY; ++j) {
    display_list.phase = 1 + j % 4;
    const int x = j % 50 * 3 - 75, y = j / 50 * 6 - 40;
    if (j % 2 == 0) {
      dl_line(140, 8, x, y, x + 2, y + 3);
    } else {
      const DlPoint pts[3] = {{x, y + 1}, {x + 5, y - 2}, {x - 3, y + 4}};
      dl_polygon(150, 3, pts);
    }
  }
  run_showing();
  auto screen = [](int v, int anchor) { return anchor + ((v * 100) >> 8); };
  int batches = 0;
  for (const Frame& f : frames) {
    int sprays = 0;
    for (const VoiceStart& s : f.starts)
      sprays += (s.instrument == 7 || s.instrument == 8 || s.instrument == 11);
    EXPECT_LE(sprays, 1) << f.elapsed;
    if (f.painted_after - f.painted_before < 2) continue;
    ++batches;
    const Primitive& last = display_list.records[f.painted_after - 1];
    if (last.kind == PRIM_LINE) {
      EXPECT_EQ(f.marker_x, screen(last.coords[2], 160)) << f.elapsed;
      EXPECT_EQ(f.marker_y, screen(last.coords[3], 14)) << f.elapsed;
    } else {
      bool vertex = false;
      for (int k = 0; k < last.count; ++k) {
        vertex |= f.marker_x == screen(last.coords[2 * k], 160) &&
                  f.marker_y == screen(last.coords[2 * k + 1], 14);
      }
      EXPECT_TRUE(vertex) << f.elapsed;
    }
  }
  EXPECT_GT(batches, 100);
}

TEST_F(PaintingTest, EmptyFigureLeavesTheWallBareAndGlowsAtOnce) {
  for (bool storage : {true, false}) {
    SCOPED_TRACE(storage ? "no records" : "no storage");
    if (storage) {
      display_list.count = 0;
    } else {
      display_list_reset();
    }
    scene2_reset();
    frames.clear();
    finished = 0;
    run_showing();
    EXPECT_TRUE(last_canvas == wall_window());
    // The glow pulses from the first frame; the cue pair still waits for 1939.
    EXPECT_NE(frame_at(2).palette, frame_at(20).palette);
    for (const Frame& f : frames) {
      EXPECT_EQ(f.painted_after, 0);
      // Without a mark the torch rests on the mural's middle, its wander coming in over the
      // first 140 Ticks.
      const WanderPoint w = wander(f.elapsed, 160, 102, 5, 4);
      const int k = int(std::min(f.elapsed, 140u));
      EXPECT_EQ(f.torch_x, 160 + (w.x - 160) * k / 140) << f.elapsed;
      EXPECT_EQ(f.torch_y, 102 + (w.y - 102) * k / 140) << f.elapsed;
      const size_t expected = (f.elapsed == 1940 || f.elapsed == 1942) ? 2 : 0;
      EXPECT_EQ(f.starts.size(), expected) << f.elapsed;
    }
  }
}

TEST_F(PaintingTest, TorchLeansAThirdOfTheWayTowardTheMarkOver24Steps) {
  // Two lines of weight 1: the first is painted when the eased clock is half way (Tick 994),
  // its mark at figure (300, 200), screen (277, 92), stays until the second at 1910.
  display_list.count = 0;
  display_list.phase = 1;
  dl_line(140, 8, 0, 0, 300, 200);
  dl_line(140, 8, 0, 0, -10, 10);
  run_showing();
  const Frame& first = frame_at(994);
  ASSERT_EQ(first.painted_after, 1);
  EXPECT_EQ(frame_at(992).painted_after, 0);
  EXPECT_EQ(first.marker_x, 277);
  EXPECT_EQ(first.marker_y, 92);
  // Aim (160 + 117/3, 102 - 10/3) = (199, 99); one 24th of the way there from (160, 102).
  EXPECT_EQ(first.light_x16, 2560 + (199 * 16 - 2560) / 24);
  EXPECT_EQ(first.light_y16, 1632 + (99 * 16 - 1632) / 24);
  // Settled within two pixels of the aim (the 24th of a difference below 24 sixteenths is 0), the
  // wander on top of it.
  const Frame& settled = frame_at(1900);
  const WanderPoint off = wander(1900, 0, 0, 5, 4);
  EXPECT_NEAR(settled.torch_x - off.x, 199, 2);
  EXPECT_NEAR(settled.torch_y - off.y, 99, 2);
  // Once the figure is complete the mark hides and the torch goes back to the middle.
  const Frame& back = frames.back();
  const WanderPoint off_end = wander(back.elapsed, 0, 0, 5, 4);
  EXPECT_NEAR(back.torch_x - off_end.x, 160, 2);
  EXPECT_NEAR(back.torch_y - off_end.y, 102, 2);
}

// The picture of a frame, rebuilt pixel by pixel: the canvas, the mark, the torch's levels and
// the night sky put back above the wall.
TEST_F(PaintingTest, FrameIsCanvasMarkTorchAndRestoredSky) {
  const int count = display_list.count;
  state = SceneDriverState{};
  while (frames.empty() || frames.back().elapsed < 1000) {
    scene_drive(PAINTING_TIMING, probe, state);
    fixed_time_advance();
  }
  ASSERT_GT(frames.back().painted_after, 0);
  ASSERT_LT(frames.back().painted_after, count);
  std::vector<uint8_t> expected = last_canvas;
  {
    FrameBuffer* previous = set_draw_target(expected.data());
    const int x = frames.back().marker_x, y = frames.back().marker_y;
    raster_line(x + 1, y + 1, x + 7, y - 9, 3);
    raster_pixel(x, y, 1);
    raster_pixel(x + 1, y, 124);
    set_draw_target(previous);
  }
  const Panorama* pano = panorama_get();
  for (int y = 0; y < SCREEN_HEIGHT; ++y) {
    for (int x = 0; x < SCREEN_WIDTH; ++x) {
      uint8_t& p = expected[size_t(y * SCREEN_WIDTH + x)];
      p = shade(light_level_at(x, y), p);
      const int sky = 162 + y / 12;
      if (y < wall_top_at(PAINT_WALL_COLUMN + x) &&
          pano[y * PANORAMA_WIDTH + PAINT_WALL_COLUMN + x] == sky) {
        p = shade(31, uint8_t(sky));
      }
    }
  }
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), draw_target));
  EXPECT_EQ(spotlight.cap, SPOTLIGHT_BLACK);
  scene2_cleanup();
}

TEST_F(PaintingTest, WithoutCanvasTheSceneRunsBlackAndSilent) {
  mem_fail_after(1);  // the canvas, the scene's first allocation
  run_showing();
  ASSERT_FALSE(frames.empty());
  for (const Frame& f : frames) EXPECT_TRUE(f.starts.empty()) << f.elapsed;
  EXPECT_TRUE(drawn_black());
  EXPECT_EQ(scene2.canvas, nullptr);
  EXPECT_EQ(scene2.paint_times, nullptr);
}

TEST_F(PaintingTest, WithoutPanoramaTheFigureIsPaintedOnPlainColour74) {
  panorama_reset();
  mem_fail_after(3);  // canvas, paint times, then the panorama's storage
  scene2_init();
  alloc_reset();
  ASSERT_NE(scene2.canvas, nullptr);
  EXPECT_EQ(panorama.pixels, nullptr);
  EXPECT_TRUE(
      std::all_of(scene2.canvas, scene2.canvas + FRAME_BYTES, [](uint8_t p) { return p == 74; }));
  scene2_cleanup();
}

TEST(PaintingPace, WeightsAndTheEasedTarget) {
  EXPECT_EQ(paint_weight(PRIM_LINE, 0), 4);
  EXPECT_EQ(paint_weight(PRIM_POLYGON, 0), 4);
  EXPECT_EQ(paint_weight(PRIM_LINE, 3), 1);
  EXPECT_EQ(paint_weight(PRIM_DISC, 4), 5);
  EXPECT_EQ(paint_weight(PRIM_RING, 5), 5);
  EXPECT_EQ(paint_weight(PRIM_POLYGON, 1), 5);
  // Nothing before Tick 49; half way (f = 32768, ease 32768) at 49 + 945; all at 1939.
  EXPECT_EQ(paint_target(0, 8000), 0);
  EXPECT_EQ(paint_target(49, 8000), 0);
  EXPECT_EQ(paint_target(994, 8000), 4000);
  EXPECT_EQ(paint_target(1939, 8000), 8000);
  EXPECT_EQ(paint_target(2799, 8000), 8000);
  // The eased fraction reaches 1 before f does: the last weight is due from Tick 1910.
  EXPECT_LT(paint_target(1909, 8000), 8000);
  EXPECT_EQ(paint_target(1910, 8000), 8000);
  int32_t prev = 0;
  for (uint32_t a = 0; a < 2800; ++a) {
    const int32_t t = paint_target(a, 8000);
    ASSERT_GE(t, prev) << a;
    prev = t;
  }
}
}  // namespace
