// Scene 9, the credits, run through its driver on a hand-moved clock: the chord cue, the ring,
// the centred lines, the fades and the silence at the end.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "scenes/scene9_credits.h"
#include "scenes/scene_driver.h"
#include "scenes/sequencer.h"
#include "sound/blaster.h"
#include "sound/capture.h"
#include "sound/instruments/instrument_table.h"
#include "sound/voices.h"
#include "support/scene_fixture.h"
#include "text/text_draw.h"
#include "timer/tick_clock.h"
#include "video/frame_buffer.h"
#include "video/palette.h"

namespace {

// What one frame of the scene left: its elapsed time, the picture, the colours and the voices.
struct Frame {
  uint32_t elapsed;
  std::vector<uint8_t> pixels;
  std::vector<uint8_t> palette;
  uint32_t voices_started;  // voice starts up to and including this frame
};
std::vector<Frame> frames;

void frame_probe(uint32_t elapsed, ScenePhase phase, int progress) {
  scene9_frame(elapsed, phase, progress);
  frames.push_back({elapsed, drawn_picture(), shown_palette(), sound_voices.voice_sequence});
}
const SceneUnit probe = {.init = scene9_init, .frame = frame_probe, .cleanup = scene9_cleanup};

const Frame& frame_at(uint32_t elapsed) { return frame_in(frames, elapsed); }

class CreditsTest : public SceneTest {
 protected:
  CreditsTest() : SceneTest(9, probe) {}
  static void TearDownTestSuite() {
    SceneTest::TearDownTestSuite();
    text_reset();
  }
  void SetUp() override {
    SceneTest::SetUp();
    frames.clear();
  }
};

// The bounding box of the pixels of one colour.
struct Box {
  int left = 320, right = -1, top = 200, bottom = -1;
};
Box box_of(const std::vector<uint8_t>& pixels, int colour) {
  Box b;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      if (pixels[size_t(y * 320 + x)] != colour) continue;
      b.left = std::min(b.left, x);
      b.right = std::max(b.right, x);
      b.top = std::min(b.top, y);
      b.bottom = std::max(b.bottom, y);
    }
  }
  return b;
}

TEST_F(CreditsTest, ChordOncePerShowingAtTheFirstFrameFrom84) {
  for (int showing = 0; showing < 2; ++showing) {
    SCOPED_TRACE(showing);
    frames.clear();
    const uint32_t started_before = sound_voices.voice_sequence;
    run_showing();
    // Frames come every second Tick from elapsed 2; the chord's two voices start at 84.
    for (const Frame& f : frames) {
      const uint32_t started = f.voices_started - started_before;
      EXPECT_EQ(started, f.elapsed >= 84 ? 2u : 0u) << f.elapsed;
    }
    EXPECT_EQ(frames.front().elapsed, 2u);
    EXPECT_EQ(frames.back().elapsed, 1188u);
    // The scene's cleanup silenced every voice.
    for (const Voice& v : sound_voices.voices) EXPECT_FALSE(v.active);
  }
}

TEST_F(CreditsTest, ChordVoicesAreTheToneAndTheShimmerAnOctaveDown) {
  scene9.chord_done = 0;
  scene9_init();
  scene9_frame(84, ScenePhase::Main, 0);
  int found = 0;
  for (const Voice& v : sound_voices.voices) {
    if (!v.active) continue;
    EXPECT_EQ(v.pitch, pitch_from_semitones(-12));
    if (v.slot == instrument_handle(4)) {
      EXPECT_EQ(v.volume, 140);
      ++found;
    }
    if (v.slot == instrument_handle(11)) {
      EXPECT_EQ(v.volume, 60);
      ++found;
    }
  }
  EXPECT_EQ(found, 2);
  scene9_frame(86, ScenePhase::Main, 0);  // no second chord
  int active = 0;
  for (const Voice& v : sound_voices.voices) active += v.active;
  EXPECT_EQ(active, 2);
  scene9_cleanup();
  for (const Voice& v : sound_voices.voices) EXPECT_FALSE(v.active);
}

TEST_F(CreditsTest, RingUnwindsAndIsGoneAtTick1050) {
  EXPECT_EQ(credits_ring_extent(0), 1024);
  EXPECT_EQ(credits_ring_extent(525), 512);
  EXPECT_EQ(credits_ring_extent(1049), 1);
  EXPECT_EQ(credits_ring_extent(1050), 0);
  EXPECT_EQ(credits_ring_extent(0xFFFFFFFFu), 0);
  run_showing();

  // At the start every ring pixel lies on a circle of radius 11 round (160, 36), the dots
  // reaching from the top all the way round.
  const Frame& first = frame_at(2);
  int ring_pixels = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const int c = first.pixels[size_t(y * 320 + x)];
      if (c != 150 && c != 144) continue;
      ++ring_pixels;
      const double d = std::hypot(x - 160.0, y - 36.0);
      EXPECT_LT(std::fabs(d - 11.0), 2.0) << x << "," << y;
    }
  }
  EXPECT_GT(ring_pixels, 60);
  EXPECT_EQ(first.pixels[25 * 320 + 160], 150);  // the first dot, at the top
  EXPECT_EQ(first.pixels[25 * 320 + 161], 150);
  const Box full = box_of(first.pixels, 150);
  EXPECT_EQ(full.left, 149);
  EXPECT_EQ(full.top, 25);

  // Half way only the right half of the circle is left; from Tick 1050 nothing.
  const Box half = box_of(frame_at(526).pixels, 150);
  EXPECT_GE(half.left, 160);
  EXPECT_GE(box_of(frame_at(1048).pixels, 150).right, 0);
  for (uint32_t e : {1050u, 1100u, 1188u}) {
    EXPECT_EQ(box_of(frame_at(e).pixels, 150).right, -1) << e;
    EXPECT_EQ(box_of(frame_at(e).pixels, 144).right, -1) << e;
  }
}

TEST_F(CreditsTest, LinesAreCentredInTheirRows) {
  run_showing();
  const Frame& f = frame_at(400);
  struct Line {
    int colour, first_row, last_row;
  };
  // Title: double size 8x16 from row 64; author: 8x16 from row 112, the accent of the leading
  // É two rows above; date: 8x8 from row 186.
  const Line lines[] = {{125, 64, 64 + 32 - 1}, {120, 110, 112 + 15}, {111, 186, 186 + 7}};
  for (const Line& line : lines) {
    SCOPED_TRACE(line.colour);
    const Box b = box_of(f.pixels, line.colour);
    EXPECT_GE(b.top, line.first_row);
    EXPECT_LE(b.bottom, line.last_row);
    const int sum = b.left + b.right;  // centred: equal margins, or one more on the right
    EXPECT_TRUE(sum == 318 || sum == 319) << b.left << ".." << b.right;
  }
  EXPECT_EQ(box_of(f.pixels, 120).top, 110);
  EXPECT_EQ(box_of(f.pixels, 125).right - box_of(f.pixels, 125).left + 1,
            text_width(&scene9.title_style, "CORVANDEL"));
  EXPECT_STREQ(scene9.date_line, build_date_text());
  EXPECT_EQ(scene9.title_style.scale, 512);
  EXPECT_EQ(scene9.title_style.spacing, 4);
}

TEST_F(CreditsTest, FadesInAndOut) {
  run_showing();
  Palette standard[PALETTE_BYTES];
  palette_standard(standard);
  auto faded = [&](int level) {
    std::vector<uint8_t> p(PALETTE_BYTES);
    for (int i = 0; i < PALETTE_BYTES; ++i) p[size_t(i)] = uint8_t(standard[i] * level >> 8);
    return p;
  };
  struct Case {
    uint32_t elapsed;
    int level;
  };
  const Case cases[] = {
      {2, 11 * 256 / 1000},    // Opening: progress 11
      {88, 502 * 256 / 1000},  // Opening: progress 502
      {174, 994 * 256 / 1000},
      {176, 256},  // Main
      {944, 256},
      {946, 996 * 256 / 1000},   // Closing: progress 4
      {1068, 498 * 256 / 1000},  // Closing: progress 502
      {1188, 9 * 256 / 1000},    // Closing: progress 991
  };
  for (const Case& c : cases) EXPECT_EQ(frame_at(c.elapsed).palette, faded(c.level)) << c.elapsed;
}

TEST(CreditsText, AuthorLineIsFrenchAccentedAndCut) {
  text_reset();
  char line[CREDITS_AUTHOR_MAX + 1];
  credits_author_line(line, CREDITS_AUTHOR_TEXT);
  const std::string author = line;
  EXPECT_LE(author.size(), 47u);
  EXPECT_EQ(author[0], '\x90');                       // a leading É, composed when drawn
  EXPECT_NE(author.find('\x82'), std::string::npos);  // é
  EXPECT_EQ(author.find('?'), std::string::npos);     // nothing the fonts lack

  const std::string long_text(60, 'x');
  credits_author_line(line, (long_text + "\xC3\xA9").c_str());
  EXPECT_EQ(std::string(line), std::string(47, 'x'));
}
}  // namespace
