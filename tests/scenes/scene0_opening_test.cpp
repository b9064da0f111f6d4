// The opening scene through its driver, with the show's time moved one Tick per call: the
// ring's pace, the ready cues, the swell and fade, the second showing and the time limit.
#include <gtest/gtest.h>

#include <vector>

#include "effects/panorama.h"
#include "effects/shade_tables.h"
#include "render/rng.h"
#include "scenes/scene0_opening.h"
#include "scenes/scene_driver.h"
#include "scenes/sequencer.h"
#include "sound/blaster.h"
#include "sound/capture.h"
#include "sound/instruments/instrument_table.h"
#include "sound/voices.h"
#include "support/test_platform.h"
#include "text/text_draw.h"
#include "timer/tick_clock.h"
#include "video/frame_buffer.h"

namespace {
int handovers;

struct Showing {
  uint32_t ended_at = 0;  // elapsed of the call that handed over
  uint32_t ready_at = 0;
  std::vector<int> cue_slots;  // slots of the voices started at the ready frame
  std::vector<int> levels;     // the palette's white entry, frame by frame, after ready
};

class OpeningTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test_platform_install();
    sound_reset();
    instruments_reset();
    panorama_reset();
    shade_tables_reset();
    text_reset();
    scene0_reset();
    rng_reset();
    test_platform().audio_available = false;  // the no-card recording mode
    ASSERT_EQ(framebuffer_alloc(), 1);
    timer_install();
    sound_start_recording();
    fixed_time_set(1);
    next_scene_callback = [](int) { ++handovers; };
    handovers = 0;
  }
  void TearDown() override {
    fixed_time_set(0);
    sound_stop();
    timer_remove();
    framebuffer_free();
    panorama_reset();
    shade_tables_reset();
    text_reset();
  }

  // Drives scene 0 from its start until it hands over (or `limit` Ticks); `each_tick` runs
  // before every call.
  Showing show(uint32_t limit, void (*each_tick)() = nullptr) {
    Showing s;
    SceneDriverState& state = scene_driver_state(0);
    int before = handovers;
    Tick start = time_now();
    for (uint32_t i = 0; i <= limit && handovers == before; ++i) {
      if (each_tick) each_tick();
      uint32_t seq = sound_voices.voice_sequence;
      scene_drive(scene0_row.timing, scene0_row.unit, state);
      if (s.ready_at == 0 && scene0.ready_tick != 0) {
        s.ready_at = scene0.ready_tick;
        for (const Voice& v : sound_voices.voices)
          if (v.active && v.sequence >= seq) s.cue_slots.push_back(v.slot);
      }
      if (s.ready_at != 0) s.levels.push_back(palette_shadow[3 * 1]);
      fixed_time_advance();
    }
    if (handovers != before) s.ended_at = time_now() - 1 - start;
    return s;
  }
};

TEST_F(OpeningTest, RingTakes490TicksThenCuesSwellAndFade) {
  Showing s = show(6400);
  EXPECT_TRUE(instruments_ready());
  EXPECT_NE(panorama_get(), nullptr);
  EXPECT_EQ(scene0.shade_progress, 1000);
  EXPECT_EQ(s.ready_at, 490u);  // preparation took far less: the ring sets the pace
  EXPECT_EQ(s.cue_slots, (std::vector<int>{instrument_handle(4), instrument_handle(5)}));
  EXPECT_EQ(s.ended_at, 490u + 224u + 1u);  // done at t = 224, handed over at the next call
  // The white entry holds for 112 Ticks after ready, then falls linearly to black.
  ASSERT_GE(s.levels.size(), 225u);
  EXPECT_EQ(s.levels[0], 63);
  EXPECT_EQ(s.levels[112], 63);
  EXPECT_EQ(s.levels[114], (63 * (256 - 2 * 512 / 224)) >> 8);
  EXPECT_EQ(s.levels[224], 0);
  EXPECT_EQ(show_seed, 99289629u);
}

TEST_F(OpeningTest, SecondShowingPreparesNothingAgain) {
  show(6400);
  const int32_t work = instrument_creation().work_done;
  shade_tables.table[10][20] ^= 0xFF;  // a marker any rebuild of the tables would overwrite
  const uint8_t marked = shade_tables.table[10][20];
  Showing again = show(6400);
  EXPECT_EQ(again.ready_at, 490u);
  EXPECT_EQ(again.ended_at, 715u);
  EXPECT_EQ(instrument_creation().work_done, work);
  EXPECT_EQ(shade_tables.table[10][20], marked);
}

TEST_F(OpeningTest, EndsAt6300WhenPreparationNeverFinishes) {
  // Instrument creation starting over before every frame never gets done.
  Showing s = show(6400, [] { instruments_reset(); });
  EXPECT_EQ(s.ready_at, 0u);
  EXPECT_EQ(s.ended_at, 6300u);
}

TEST(OpeningRing, ShownValueFollowsTimeAndPreparation) {
  struct Case {
    uint32_t a, b, v;
  } cases[] = {{0, 1000, 0},      {245, 1000, 500}, {489, 1000, 997}, {490, 1000, 1000},
               {900, 1000, 1000}, {245, 300, 300},  {490, 999, 999},  {2000, 5000, 1000}};
  for (const Case& c : cases) EXPECT_EQ(opening_ring_value(c.a, c.b), c.v) << c.a << " " << c.b;
}
}  // namespace
