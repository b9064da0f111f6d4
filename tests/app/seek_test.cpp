// Seeking on the test double: a straight fixed-time run of the whole show is the reference, then
// the show is played and sought through a table of targets, forward and backward, playing and
// paused, each compared picture, palette and sound with the straight run from the target on.
// Also the show map against the straight run, and where the keys' requests lead.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/seek.h"
#include "app/seek_queue.h"
#include "app/subsystems.h"
#include "effects/shade_tables.h"
#include "effects/spotlight.h"
#include "scenes/playlist.h"
#include "scenes/sequencer.h"
#include "sound/capture.h"
#include "sound/mix_ring.h"
#include "support/sound_double.h"
#include "support/test_platform.h"
#include "timer/quit_and_idle.h"
#include "timer/tick_clock.h"
#include "video/frame_buffer.h"
#include "video/palette.h"

namespace {
constexpr uint32_t SAMPLES = 315;  // one Tick of sound
constexpr uint32_t AFTER = 8;      // Ticks compared after each seek, the target's own included

uint64_t fnv(const uint8_t* bytes, size_t n, uint64_t h = 1469598103934665603ull) {
  for (size_t i = 0; i < n; ++i) h = (h ^ bytes[i]) * 1099511628211ull;
  return h;
}

// What a Tick shows and sounds: the picture in video memory, the palette, the Tick's samples.
struct TickPrint {
  uint64_t picture = 0, palette = 0, sound = 0;
  bool operator==(const TickPrint&) const = default;
};

uint64_t picture_print() { return fnv(video_memory(), FRAME_BYTES); }
uint64_t palette_print() { return fnv(palette_shadow, PALETTE_BYTES); }
uint64_t sound_print() {
  int16_t samples[SAMPLES];
  sound_capture(samples, SAMPLES);
  return fnv(reinterpret_cast<const uint8_t*>(samples), sizeof samples);
}

// The machine as the program sets it up for playback (window, retrace-locked clock with the
// palette upload at the Tick), with the sound made as a recording makes it, without a card, so
// that every Tick's samples can be taken.
void machine_up() {
  sound_double_install("");
  framebuffer_alloc();
  video_set_mode(0x13);
  palette_read_dac();
  timer_install();
  set_tick_hook(palette_upload_pending);
  sound_start_recording();
  pre_present_hook = sound_pump;
  next_scene_callback = show_advance;
  seek_reset();
}

void machine_down() {
  sound_reset();
  pre_present_hook = nullptr;
  set_tick_hook(nullptr);
  timer_remove();
  framebuffer_free();
}

// One pass of the main loop in playback, the Tick stepped as the real clock would.
void playback_pass() {
  uint32_t noted = tick_count.load();
  scene_run();
  if (tick_count.load() == noted) wait_tick_change(noted);
}

struct Target {
  const char* what;
  uint32_t tick;
  bool paused;
};

class Seek : public ::testing::Test {
 protected:
  // The straight run starts from the program's own start (every row reset), against which
  // every seek's putting back is checked, whichever tests ran before.
  void SetUp() override {
    subsystems_reset();
    machine_up();
  }
  void TearDown() override { machine_down(); }

  // The straight fixed-time run from the start through `ticks` passes; the prints of the Ticks
  // in `wanted` and the scene at the top of every pass.
  void straight_run(uint32_t ticks, const std::set<uint32_t>& wanted) {
    fixed_time_run(1, 0);
    show_start(0);
    seek_origin_set();
    for (uint32_t k = 0; k < ticks; ++k) {
      scenes.push_back(scene_current);
      scene_run();
      const bool keep = wanted.count(k) != 0;
      if (keep) reference[k] = {picture_print(), palette_print(), 0};
      uint64_t s = sound_print();
      if (keep) reference[k].sound = s;
      fixed_time_advance();
    }
  }

  // After a seek to `t` (its pass already run): that Tick and the next as playback shows them.
  void expect_straight_from(uint32_t t, const std::string& label) {
    for (uint32_t k = t; k < t + AFTER; ++k) {
      if (k > t) playback_pass();
      TickPrint now{picture_print(), palette_print(), sound_print()};
      ASSERT_EQ(now, reference[k]) << label << ": Tick " << k << " (" << k - t << " after)";
    }
    // What the window shows is that picture, in the colours of that palette.
    const TestPlatform& tp = test_platform();
    EXPECT_EQ(fnv(tp.last_pixels.data(), tp.last_pixels.size()), picture_print()) << label;
  }

  std::map<uint32_t, TickPrint> reference;
  std::vector<int8_t> scenes;
};

TEST_F(Seek, TheMapIsWhereAStraightRunChangesEntries) {
  const uint32_t length = show_map_length();
  straight_run(length + 2, {});
  EXPECT_EQ(show_map_count(), 10);
  for (int e = 0; e < show_map_count(); ++e) {
    const uint32_t start = show_map_start(e);
    EXPECT_EQ(scenes[start], show_map_scene(e)) << "entry " << e;
    if (e > 0) {
      EXPECT_EQ(scenes[start - 1], show_map_scene(e - 1)) << "entry " << e;
    }
    EXPECT_EQ(show_map_entry_at(start), e);
  }
  EXPECT_EQ(scenes[length - 1], 9);
  EXPECT_EQ(scenes[length], 0) << "the show loops after one pass through the playlist";
}

TEST_F(Seek, EveryTargetShowsAndSoundsAsTheStraightRun) {
  auto start = [](int entry) { return show_map_start(entry); };
  auto middle = [](int entry) { return (show_map_start(entry) + show_map_start(entry + 1)) / 2; };
  const uint32_t length = show_map_length();
  // In visiting order: each one forward or backward from the one before.
  const Target targets[] = {
      {"the last frame", length - AFTER, false},
      {"the start", 0, false},
      {"scene 4: sparks (particles)", middle(4) + 1, false},
      {"scene 1: rain", middle(1), true},
      {"scene 8: melting in the storm", middle(8), false},
      {"scene 4: inside its closing fade", start(5) - 100, true},
      {"scene 2's first Tick", start(2), false},
      {"scene 3's first Tick", start(3), true},
      {"scene 7's first Tick", start(7), false},
      {"scene 5's first Tick", start(5), false},
      {"scene 9's first Tick", start(9), true},
      {"scene 6's first Tick", start(6), false},
      {"scene 8's first Tick", start(8), false},
      {"scene 1's first Tick", start(1), false},
  };
  std::set<uint32_t> wanted;
  for (const Target& t : targets) {
    for (uint32_t k = 0; k < AFTER; ++k) wanted.insert(t.tick + k);
  }
  straight_run(length, wanted);

  // Playback from where the straight run ended: the show plays on, then seeks.
  fixed_time_run(0, time_now());
  for (int i = 0; i < 20; ++i) playback_pass();
  for (const Target& t : targets) {
    SCOPED_TRACE(t.what);
    for (int i = 0; i < 5; ++i) playback_pass();  // playing a little before each seek
    if (t.paused) platform_pause_set(true);
    seek_queue_post({ViewerAsk::SeekTick, int32_t(t.tick)});
    ASSERT_TRUE(seek_poll());
    EXPECT_EQ(seek_show_tick(), t.tick);
    if (t.paused) {
      // The picture is shown, the colours with it, and the show stays paused.
      EXPECT_TRUE(platform_paused());
      EXPECT_EQ(fnv(test_platform().last_pixels.data(), FRAME_BYTES), reference[t.tick].picture);
      EXPECT_EQ(test_platform().last_dac,
                std::vector<uint8_t>(palette_shadow, palette_shadow + PALETTE_BYTES));
      wait_tick_change(tick_count.load());  // paused: no Tick comes
      EXPECT_EQ(seek_show_tick(), t.tick);
      platform_pause_set(false);
    }
    wait_tick_change(tick_count.load());  // as the main loop does after a seek
    expect_straight_from(t.tick, t.what);
  }
}

// Running forward leaves the pictures it drops unlit (the torch's remap is the costliest part of
// the run). That is exact only if no frame ever reads what a lit frame left on the screen. Over
// the whole show, the frames of every other pair of passes are dropped, and every frame shown in
// the other passes must equal the straight run's; the second round drops the other half.
uint32_t presents_seen = 0;

TEST_F(Seek, NoFrameReadsTheUnlitPictureOfADroppedFrame) {
  post_present_hook = [] { ++presents_seen; };
  constexpr uint64_t NOT_SHOWN = 0;
  // Per pass: the picture it presented, or NOT_SHOWN.
  auto run = [](int dropped_half) {
    std::vector<uint64_t> prints;
    fixed_time_run(1, 0);
    show_rewind();
    for (uint32_t k = 0; k < show_map_length(); ++k) {
      const bool drop = int(k / 2 % 2) == dropped_half;
      present_quiet(drop ? PRESENT_DROPPED : PRESENT_SHOWN);
      const uint32_t before = presents_seen;
      scene_run();
      prints.push_back(presents_seen != before ? picture_print() : NOT_SHOWN);
      sound_print();  // the Tick's sound, taken as a recording takes it
      fixed_time_advance();
    }
    present_quiet(PRESENT_SHOWN);
    return prints;
  };
  const std::vector<uint64_t> straight = run(-1);
  for (int half = 0; half < 2; ++half) {
    const std::vector<uint64_t> prints = run(half);
    ASSERT_EQ(prints.size(), straight.size());
    size_t compared = 0;
    for (size_t k = 0; k < prints.size(); ++k) {
      if (prints[k] == NOT_SHOWN) continue;
      ++compared;
      ASSERT_EQ(prints[k], straight[k]) << "half " << half << ", pass " << k;
    }
    EXPECT_GT(compared, straight.size() / 5) << "half " << half;
  }
  post_present_hook = nullptr;
}

// A dropped picture's torch leaves its profile owed: whatever reads the light next (the rain's
// light level, the next torch drawn, tables confirmed meanwhile) must see what it would have seen
// had every torch been drawn. Each case is a run of torches, all but the last dropped, against
// the same run drawn in full.
TEST_F(Seek, AnOwedTorchProfileReadsAsADrawnOne) {
  Palette palette[PALETTE_BYTES];
  palette_standard(palette);
  struct Torch {
    int radius;
    bool confirm_tables_after;  // the shade tables confirmed after it (the cache forgotten)
  };
  struct Case {
    const char* what;
    std::vector<Torch> torches;
  } cases[] = {
      {"one radius throughout", {{60, false}, {60, false}, {60, false}}},
      {"a new radius each picture", {{40, false}, {55, false}, {71, false}, {30, false}}},
      {"back to a radius made before", {{50, false}, {64, false}, {50, false}}},
      {"tables confirmed after a dropped torch", {{45, false}, {80, true}, {80, false}}},
      {"tables confirmed, then the light read", {{45, false}, {52, true}}},
      {"a radius below the least", {{1, false}, {90, false}, {2, false}}},
  };
  auto light_print = [] {
    uint64_t h = 1469598103934665603ull;
    for (int y = -20; y < 220; y += 7) {
      for (int x = -30; x < 350; x += 5)
        h = (h ^ uint64_t(light_level_at(x, y))) * 1099511628211ull;
    }
    return h;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    uint64_t prints[2][3] = {};  // [dropped][after the torches, one more, one more drawn]
    for (int dropped = 0; dropped < 2; ++dropped) {
      shade_tables_reset();
      spotlight_reset();
      shade_tables_prepare(palette);
      present_quiet(dropped ? PRESENT_DROPPED : PRESENT_KEPT);
      for (size_t i = 0; i < c.torches.size(); ++i) {
        spotlight_draw(150 + int(i) * 3, 90, c.torches[i].radius, 20);
        if (c.torches[i].confirm_tables_after) shade_tables_prepare(palette);
      }
      prints[dropped][0] = light_print();  // the light level, as the rain reads it
      spotlight_draw(140, 95, c.torches.back().radius + 5, 12);
      prints[dropped][1] = light_print();
      // A torch drawn in full after them: its pixels come from the profile it finds.
      present_quiet(PRESENT_KEPT);
      std::memset(draw_target, 100, FRAME_BYTES);
      spotlight_draw(170, 80, c.torches.back().radius + 5, 25);
      prints[dropped][2] = fnv(draw_target, FRAME_BYTES);
      present_quiet(PRESENT_SHOWN);
    }
    for (int k = 0; k < 3; ++k) EXPECT_EQ(prints[1][k], prints[0][k]) << k;
  }
  shade_tables_reset();
  spotlight_reset();
}

TEST_F(Seek, TheLatestTargetWinsAndPressesDoNotPileUp) {
  straight_run(1, {});
  fixed_time_run(0, time_now());
  const uint32_t far = show_map_start(2);
  seek_queue_post({ViewerAsk::SeekTick, int32_t(show_map_start(6))});
  seek_queue_post({ViewerAsk::SeekTick, int32_t(far)});
  seek_queue_post({ViewerAsk::SeekSeconds, 10});
  seek_queue_post({ViewerAsk::SeekSeconds, -10});
  ASSERT_TRUE(seek_poll());
  EXPECT_EQ(seek_show_tick(), far);
  EXPECT_EQ(seek_last_passes(), far) << "only the way to the last target is run";
  EXPECT_FALSE(seek_poll()) << "nothing is left waiting";
}

TEST(SeekTarget, KeysLeadWhereAPlayerWould) {
  playlist_reset();
  const uint32_t length = show_map_length();
  const uint32_t s3 = show_map_start(3), s4 = show_map_start(4);
  struct Case {
    const char* what;
    uint32_t here;
    std::vector<ViewerRequest> requests;
    uint32_t target;
  } cases[] = {
      {"Right", 1000, {{ViewerAsk::SeekSeconds, 10}}, 1700},
      {"Right three times, Left once",
       1000,
       {{ViewerAsk::SeekSeconds, 10},
        {ViewerAsk::SeekSeconds, 10},
        {ViewerAsk::SeekSeconds, 10},
        {ViewerAsk::SeekSeconds, -10}},
       2400},
      {"Left near the start stops at it", 300, {{ViewerAsk::SeekSeconds, -10}}, 0},
      {"Right near the end goes on into the loop",
       length - 100,
       {{ViewerAsk::SeekSeconds, 10}},
       600},
      {"Page Down", s3 + 500, {{ViewerAsk::SeekEntries, 1}}, s4},
      {"Page Up well into an entry: its start", s3 + 500, {{ViewerAsk::SeekEntries, -1}}, s3},
      {"Page Up at an entry's start: the entry before",
       s3 + 20,
       {{ViewerAsk::SeekEntries, -1}},
       show_map_start(2)},
      {"Page Up twice well into an entry",
       s3 + 500,
       {{ViewerAsk::SeekEntries, -1}, {ViewerAsk::SeekEntries, -1}},
       show_map_start(2)},
      {"Page Up in the first entry", 30, {{ViewerAsk::SeekEntries, -1}}, 0},
      {"Page Down in the last entry: the loop's start",
       length - 5,
       {{ViewerAsk::SeekEntries, 1}},
       0},
      {"Home", s4 + 7, {{ViewerAsk::SeekTick, 0}}, 0},
      {"the bar past the end: the last frame",
       5,
       {{ViewerAsk::SeekTick, int32_t(length + 9)}},
       length - 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(seek_target(c.here, c.requests.data(), int(c.requests.size())), c.target) << c.what;
  }
}
}  // namespace

// The windows' seek keys, as a backend reports them through the hooks: each posts its own
// request, in the order pressed, and a request waiting ends an idle wait.
TEST(SeekKeys, EachWindowKeyPostsItsRequest) {
  ViewerRequest drained[SEEK_QUEUE];
  seek_queue_take(drained, SEEK_QUEUE);
  platform_viewer_install(nullptr);
  EXPECT_FALSE(platform_viewer_key(ViewerKey::Home)) << "no hooks: the key means nothing";
  EXPECT_FALSE(platform_viewer_waiting());
  seek_queue_install();
  EXPECT_FALSE(platform_viewer_waiting());
  for (ViewerKey key : {ViewerKey::Home, ViewerKey::PageDown, ViewerKey::PageUp, ViewerKey::Right,
                        ViewerKey::Left}) {
    EXPECT_TRUE(platform_viewer_key(key));
  }
  EXPECT_TRUE(platform_viewer_waiting());
  const std::atomic<uint32_t> never_changes{7};
  clock_thread_wait(never_changes, 7, false);  // returns at once: a request waits
  ViewerRequest taken[8];
  ASSERT_EQ(seek_queue_take(taken, 8), 5);
  const ViewerRequest expected[5] = {{ViewerAsk::SeekTick, 0},
                                     {ViewerAsk::SeekEntries, 1},
                                     {ViewerAsk::SeekEntries, -1},
                                     {ViewerAsk::SeekSeconds, 10},
                                     {ViewerAsk::SeekSeconds, -10}};
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(taken[i] == expected[i]) << i;
  EXPECT_FALSE(platform_viewer_waiting());
}

// The queue keeps the newest requests when more come than it holds, hands them over oldest
// first across several takes, and drops the kinds the show does not take.
TEST(SeekQueue, KeepsTheNewestInOrderAndOnlySeeks) {
  ViewerRequest drained[SEEK_QUEUE];
  seek_queue_take(drained, SEEK_QUEUE);
  seek_queue_install();
  platform_viewer_ask({ViewerAsk::VolumeStep, 1});
  platform_viewer_ask({ViewerAsk::MuteToggle, 0});
  EXPECT_FALSE(seek_queue_waiting()) << "kinds the show does not take are not queued";
  const int posted = SEEK_QUEUE + 5;
  for (int i = 0; i < posted; ++i) platform_viewer_ask({ViewerAsk::SeekTick, i});
  ViewerRequest taken[SEEK_QUEUE + 8];
  const int first = seek_queue_take(taken, 10);
  const int rest = seek_queue_take(taken + first, SEEK_QUEUE + 8 - first);
  ASSERT_EQ(first, 10);
  ASSERT_EQ(first + rest, SEEK_QUEUE);
  for (int i = 0; i < SEEK_QUEUE; ++i) {
    EXPECT_EQ(taken[i].amount, posted - SEEK_QUEUE + i) << i;
  }
  EXPECT_EQ(seek_queue_take(taken, 8), 0);
}

// The map a seek bar reads: one line per entry, then the length alone.
TEST(SeekMap, TheBackendGetsEveryEntryAndTheLength) {
  const uint32_t starts[3] = {0, 716, 2000};
  const char* const titles[3] = {"Ouverture", "Nuit", nullptr};
  platform_show_map_set(starts, titles, 3, 2600);
  EXPECT_STREQ(platform_show_map(), "0 Ouverture\n716 Nuit\n2000 \n2600\n");
  platform_show_map_set(starts, titles, 0, 0);
  EXPECT_STREQ(platform_show_map(), "0\n");
}
