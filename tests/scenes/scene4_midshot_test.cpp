// Scene 4, the mid shot, run through its driver on a hand-moved clock: the heartbeat's times
// and sounds, the shock waves, the sparks' draws and emission, and the scene without its view
// or without its sparks.
#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <algorithm>
#include <cstring>
#include <tuple>
#include <vector>

#include "core/alloc.h"
#include "effects/display_list.h"
#include "effects/figure.h"
#include "effects/particles.h"
#include "effects/shade_tables.h"
#include "render/fixed.h"
#include "render/rng.h"
#include "scenes/scene4_midshot.h"
#include "scenes/scene_driver.h"
#include "scenes/sequencer.h"
#include "sound/blaster.h"
#include "sound/capture.h"
#include "sound/instruments/instrument_table.h"
#include "sound/voices.h"
#include "support/scene_fixture.h"
#include "support/test_platform.h"
#include "timer/tick_clock.h"
#include "video/frame_buffer.h"
#include "video/palette.h"

namespace {
const SceneTiming& MIDSHOT_TIMING = scene4_row.timing;
constexpr uint32_t CLOSING_START = 2940 - 315;

struct Sound {
  int32_t slot, volume, pitch;
};

// What one frame of the scene left behind.
struct Frame {
  uint32_t elapsed;
  ScenePhase phase;
  std::vector<Sound> sounds;  // voices started in this frame
  ShockWave waves[MIDSHOT_WAVES];
  uint32_t beat_next;
  int sparks;
  std::vector<uint8_t> pixels;  // while keep_pixels is set, every tenth frame
  std::vector<uint8_t> palette;
};
std::vector<Frame> frames;
bool keep_pixels = false;

// The voices started since voice_sequence was `sequence`, in the order they started.
std::vector<Sound> sounds_since(uint32_t sequence) {
  std::vector<Sound> out;
  for (const Voice* v : voices_started_since(sequence))
    out.push_back({v->slot, v->volume, v->pitch});
  return out;
}

void frame_probe(uint32_t elapsed, ScenePhase phase, int progress) {
  const uint32_t before = sound_voices.voice_sequence;
  scene4_frame(elapsed, phase, progress);
  Frame f{elapsed, phase, sounds_since(before), {}, scene4.beat_next, scene4.sparks.count, {}, {}};
  sound_stop_all();  // nothing mixes the voices here: free them for the next frame's sounds
  std::copy(std::begin(scene4.waves), std::end(scene4.waves), f.waves);
  if (keep_pixels && elapsed % 20 == 2) f.pixels = drawn_picture();
  f.palette = shown_palette();
  frames.push_back(std::move(f));
}
const SceneUnit probe = {.init = scene4_init, .frame = frame_probe, .cleanup = scene4_cleanup};

bool is_kick(const Sound& s) {
  return s.slot == instrument_handle(5) && s.volume == 225 && s.pitch == pitch_from_semitones(0);
}

// The figure built, as after the opening scene (the wall itself is not needed: a zoom without
// it is plain).
class MidshotTest : public SceneTest {
 protected:
  MidshotTest() : SceneTest(4, probe) {}
  static void SetUpTestSuite() {
    SceneTest::SetUpTestSuite();
    show_seed_reset();
    ASSERT_EQ(figure_build(show_seed), 1);
  }
  void SetUp() override {
    SceneTest::SetUp();
    ASSERT_GT(display_list.count, 0);
    frames.clear();
    keep_pixels = false;
  }
  void TearDown() override {
    scene4_cleanup();
    SceneTest::TearDown();
  }
};

TEST_F(MidshotTest, BeatsSlowFrom74TicksAndEveryFourthHasASecondLowerSound) {
  run_showing();
  ASSERT_EQ(frames.size(), 1469u);  // elapsed 2, 4, ..., 2938
  // The schedule, worked out from the first beat at 105: a beat on the first drawn frame at or
  // after its time, the next one a + a * 32 / 2940 + 74 later, none in the Closing.
  std::vector<uint32_t> want;
  uint32_t next = 105;
  for (uint32_t a = 2; a < CLOSING_START; a += 2) {
    if (a < next) continue;
    want.push_back(a);
    next = a + a * 32 / 2940 + 74;
  }
  std::vector<uint32_t> beats;
  uint32_t last_interval = 0;
  for (const Frame& f : frames) {
    if (f.sounds.empty()) continue;
    SCOPED_TRACE(f.elapsed);
    beats.push_back(f.elapsed);
    ASSERT_GE(f.sounds.size(), 1u);
    EXPECT_TRUE(is_kick(f.sounds[0]));
    const uint32_t interval = f.beat_next - f.elapsed;
    EXPECT_GE(interval, last_interval);
    last_interval = interval;
    if (beats.size() % 4 == 0) {
      ASSERT_EQ(f.sounds.size(), 2u);
      const Sound& echo = f.sounds[1];
      EXPECT_EQ(echo.slot, instrument_handle(4));
      EXPECT_GE(echo.volume, 55);
      EXPECT_LT(echo.volume, 85);
      EXPECT_TRUE(echo.pitch == pitch_from_semitones(-12) ||
                  echo.pitch == pitch_from_semitones(-7) || echo.pitch == pitch_from_semitones(-2));
    } else {
      EXPECT_EQ(f.sounds.size(), 1u);
    }
  }
  EXPECT_EQ(beats, want);
  ASSERT_GE(beats.size(), 8u);
  EXPECT_EQ(beats.front(), 106u);
  EXPECT_EQ(frames[52].beat_next - 106, 75u);  // the frame at 106: 74 + 106 * 32 / 2940
  EXPECT_GE(last_interval, 100u);
  EXPECT_LE(last_interval, 106u);
  EXPECT_LT(beats.back(), CLOSING_START);
}

TEST_F(MidshotTest, NoBeatInTheClosingWhileTheLastWavesRunOut) {
  run_showing();
  const Frame* first_closing = nullptr;
  for (const Frame& f : frames) {
    if (f.phase != ScenePhase::Closing) continue;
    if (!first_closing) first_closing = &f;
    EXPECT_TRUE(f.sounds.empty()) << f.elapsed;
  }
  ASSERT_NE(first_closing, nullptr);
  EXPECT_EQ(first_closing->elapsed, CLOSING_START + 1);
  // A wave still runs when the Closing starts, grows frame by frame, and is gone by the end.
  int running = 0;
  for (const ShockWave& w : first_closing->waves) running += w.active;
  EXPECT_GE(running, 1);
  for (size_t i = size_t(first_closing - frames.data()) + 1; i < frames.size(); ++i) {
    for (int w = 0; w < MIDSHOT_WAVES; ++w) {
      const ShockWave& now = frames[i].waves[w];
      const ShockWave& before = frames[i - 1].waves[w];
      EXPECT_FALSE(now.active && !before.active) << "a wave started at " << frames[i].elapsed;
      if (now.active) {
        EXPECT_EQ(now.radius, before.radius + before.radius / 40 + 2);
      }
    }
  }
  for (const ShockWave& w : frames.back().waves) EXPECT_FALSE(w.active);
}

TEST_F(MidshotTest, ASeventhWaveIsRefusedButTheBeatSounds) {
  scene4_init();
  struct Case {
    const char* name;
    unsigned inactive;  // bits of the waves not running before the beat
    int started;        // the wave the beat starts, -1 for none
  };
  for (const Case& c : {Case{"all six running", 0u, -1}, Case{"the third free", 1u << 2, 2},
                        Case{"the last free", 1u << 5, 5}, Case{"two free", 0b010010u, 1}}) {
    SCOPED_TRACE(c.name);
    for (int i = 0; i < MIDSHOT_WAVES; ++i) {
      scene4.waves[i] = {(c.inactive >> i & 1) ? 0 : 1, 40 + 10 * i};
    }
    const uint32_t a = scene4.beat_next;
    const uint32_t before = sound_voices.voice_sequence;
    scene4_frame(a, ScenePhase::Main, 500);
    const std::vector<Sound> sounds = sounds_since(before);
    ASSERT_GE(sounds.size(), 1u);
    EXPECT_TRUE(is_kick(sounds[0]));
    EXPECT_EQ(scene4.beat_glow, 224);
    for (int i = 0; i < MIDSHOT_WAVES; ++i) {
      const bool running = i == c.started || !(c.inactive >> i & 1);
      EXPECT_EQ(scene4.waves[i].active, running ? 1 : 0) << i;
      if (!running) continue;
      const int32_t r = i == c.started ? 30 : 40 + 10 * i;
      EXPECT_EQ(scene4.waves[i].radius, r + r / 40 + 2) << i;
    }
    sound_stop_all();
  }
}

// The scene's draws for one spark, as the sparks take them, and the spark itself.
void mirror_spark(Rng& rng, ParticleSet& set) {
  const int32_t s = int32_t(rng_below(rng, 4));
  const int32_t l = int32_t(rng_below(rng, 120));
  const int32_t m = rng_range(rng, 0, 16384);
  const int32_t v = rng_range(rng, -10922, 10922);
  const int32_t y = rng_range(rng, 0, 30);
  const int32_t x = rng_range(rng, -5, 5);
  Particle* p =
      particle_emit(set, (160 + x) * 65536, (98 + y) * 65536, v, -13107 - m, 90 + l, 220 + s, -26);
  if (p && rng_below(rng, 3) == 0) p->size = 2;
}

TEST_F(MidshotTest, SparksRiseFromTheChestWithTheirDrawsInOrder) {
  scene4_init();
  ASSERT_TRUE(scene4.sparks_ok);
  Rng rng;
  rng_seed(rng, show_seed ^ 631269);
  ParticleSet mirror{};
  ASSERT_EQ(particles_init(mirror, 360), 0);
  mirror.ay = -72;
  mirror.jitter = 2520;
  mirror.drag = 252;
  rng_seed(mirror.rng, show_seed + 55);
  struct Step {
    uint32_t a;
    ScenePhase phase;
    int emitted;
  };
  // No glow: 3 a frame; after a beat's decay to 224: 5; the decay goes on (196: 5, 171: 5,
  // 149: 4); the Closing: 8 (and no beat).
  const Step steps[] = {{2, ScenePhase::Opening, 3},   {4, ScenePhase::Opening, 3},
                        {106, ScenePhase::Opening, 5}, {108, ScenePhase::Opening, 5},
                        {110, ScenePhase::Opening, 5}, {112, ScenePhase::Opening, 4},
                        {2700, ScenePhase::Closing, 8}};
  for (const Step& st : steps) {
    SCOPED_TRACE(st.a);
    const int before = scene4.sparks.count;
    scene4_frame(st.a, st.phase, 100);
    for (int i = 0; i < st.emitted; ++i) mirror_spark(rng, mirror);
    particles_step(mirror, 2);
    ASSERT_EQ(scene4.sparks.count, mirror.count);
    EXPECT_EQ(scene4.sparks.count, before + st.emitted);  // none old enough to die yet
    for (int i = 0; i < mirror.count; ++i) {
      const Particle& p = scene4.sparks.particles[i];
      const Particle& q = mirror.particles[i];
      ASSERT_EQ(std::tie(p.x, p.y, p.vx, p.vy, p.life, p.age, p.delay, p.colour, p.shift, p.size),
                std::tie(q.x, q.y, q.vx, q.vy, q.life, q.age, q.delay, q.colour, q.shift, q.size))
          << i;
    }
    EXPECT_EQ(std::memcmp(&scene4.rng, &rng, sizeof(Rng)), 0);
    EXPECT_EQ(std::memcmp(&scene4.sparks.rng, &mirror.rng, sizeof(Rng)), 0);
  }
  int big = 0;
  for (int i = 0; i < mirror.count; ++i) big += mirror.particles[i].size == 2;
  EXPECT_GT(big, 0);
  EXPECT_LT(big, mirror.count);

  // A full set takes the six draws of each spark but no size draw.
  while (particle_emit(scene4.sparks, 160 << 16, 100 << 16, 0, 0, 0, 1, 0)) {
  }
  scene4_frame(2702, ScenePhase::Closing, 200);
  for (int i = 0; i < 8; ++i) {
    rng_below(rng, 4);
    rng_below(rng, 120);
    rng_range(rng, 0, 16384);
    rng_range(rng, -10922, 10922);
    rng_range(rng, 0, 30);
    rng_range(rng, -5, 5);
  }
  EXPECT_EQ(std::memcmp(&scene4.rng, &rng, sizeof(Rng)), 0);
  particles_free(mirror);
}

TEST_F(MidshotTest, WithoutItsSparkSetTheSceneRunsOn) {
  // A normal showing, for comparison.
  keep_pixels = true;
  run_showing();
  const std::vector<Frame> normal = std::move(frames);
  frames.clear();
  int normal_sparks = 0;
  for (const Frame& f : normal) normal_sparks = std::max(normal_sparks, f.sparks);
  EXPECT_GT(normal_sparks, 100);

  // Find the allocation of the spark set: the one whose failure leaves the view but no sparks.
  int fail_at = 0;
  for (int k = 1; k <= 8 && fail_at == 0; ++k) {
    mem_fail_after(k);
    scene4_init();
    alloc_reset();
    if (scene4.midshot_view && !scene4.sparks_ok) fail_at = k;
    scene4_cleanup();
  }
  ASSERT_NE(fail_at, 0);

  // The showing itself, with that allocation failing: its set-up runs on the driver's first call.
  mem_fail_after(fail_at);
  scene_drive(MIDSHOT_TIMING, probe, state);
  alloc_reset();
  ASSERT_NE(scene4.midshot_view, nullptr);
  ASSERT_FALSE(scene4.sparks_ok);
  fixed_time_advance();
  run_showing();
  ASSERT_EQ(frames.size(), normal.size());
  for (size_t i = 0; i < frames.size(); ++i) {
    const Frame& f = frames[i];
    const Frame& n = normal[i];
    SCOPED_TRACE(f.elapsed);
    EXPECT_EQ(f.sparks, 0);
    // Same beats, same waves; the pictures differ only where a spark was drawn (its colours
    // run from 194 to 223).
    EXPECT_EQ(f.sounds.size(), n.sounds.size());
    EXPECT_EQ(f.beat_next, n.beat_next);
    EXPECT_EQ(std::memcmp(f.waves, n.waves, sizeof(f.waves)), 0);
    int differ = 0;
    for (size_t p = 0; p < f.pixels.size(); ++p) {
      if (f.pixels[p] == n.pixels[p]) continue;
      ++differ;
      ASSERT_GE(n.pixels[p], 194) << p;
      ASSERT_LE(n.pixels[p], 223) << p;
    }
    if (!f.pixels.empty()) {
      EXPECT_GT(differ, 0);
    }
  }
}

TEST_F(MidshotTest, WithoutItsViewTheSceneIsBlackAndSilent) {
  // The view is the first allocation after the colour search's cache (if that is made at all).
  scene4_init();
  scene4_cleanup();
  int fail_at = 0;
  for (int k = 1; k <= 8 && fail_at == 0; ++k) {
    mem_fail_after(k);
    scene4_init();
    alloc_reset();
    if (!scene4.midshot_view)
      fail_at = k;
    else
      scene4_cleanup();
  }
  ASSERT_NE(fail_at, 0);
  std::memset(draw_target, 7, FRAME_BYTES);
  const uint32_t before = sound_voices.voice_sequence;
  const int shows = test_platform().shows;
  scene4_frame(200, ScenePhase::Main, 0);
  EXPECT_EQ(std::count(draw_target, draw_target + FRAME_BYTES, 0), FRAME_BYTES);
  EXPECT_EQ(test_platform().shows, shows + 1);
  EXPECT_EQ(sound_voices.voice_sequence, before);
  scene4_cleanup();
  EXPECT_EQ(scene4.midshot_view, nullptr);
  EXPECT_EQ(scene4.sparks.particles, nullptr);
}

// The reset after a set-up frees the view and the spark set, as every scene's reset frees what
// its record holds: under AddressSanitizer nothing is left unreachable.
TEST_F(MidshotTest, ResetAfterSetUpFreesTheViewAndTheSparks) {
  scene4_init();
  ASSERT_NE(scene4.midshot_view, nullptr);
  ASSERT_TRUE(scene4.sparks_ok);
  scene4_reset();
  EXPECT_EQ(scene4.midshot_view, nullptr);
  EXPECT_EQ(scene4.sparks.particles, nullptr);
#if defined(__SANITIZE_ADDRESS__)
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#endif
}

TEST_F(MidshotTest, FadesInAndOutUnderTheWarmTintWithThePulseAndTheGlow) {
  run_showing();
  Palette standard[PALETTE_BYTES];
  palette_standard(standard);
  // The standard colours at `level`, each moved 40/256 of the way to the warm tint
  // (63, 56, 40) at that level; entry 0 stays black.
  auto warm = [&](int level) {
    const int tint[3] = {63 * level / 256, 56 * level / 256, 40 * level / 256};
    std::vector<uint8_t> p(PALETTE_BYTES);
    for (int i = 0; i < PALETTE_BYTES; ++i) {
      int v = standard[i] * level / 256;
      if (i >= 3) v += (tint[i % 3] - v) * 40 / 256 - ((tint[i % 3] - v) * 40 % 256 < 0);
      p[size_t(i)] = uint8_t(std::clamp(v, 0, 63));
    }
    return p;
  };
  struct Case {
    uint32_t elapsed;
    int level;
  };
  // Level: 222 + 16 sin(4a) (angle in 1024ths, truncated) + glow / 24, with the glow after its
  // decay, scaled by the Opening's or the Closing's progress.
  const Case cases[] = {
      {2, 9 * 222 / 1000},  // Opening, progress 9, sin(8) under 1/16
      {106, 504 * (222 + ((fixed_sin(424) * 16) >> 16) + 224 / 24) / 1000},  // the first beat
      {256, 222},       // Main: sin(1024) = 0 and the glow gone
      {320, 222 + 16},  // sin(1280) = sin(256) = 1
      {2938, (1000 - 993) * (222 + ((fixed_sin(2938 * 4) * 16) >> 16)) / 1000},  // Closing
  };
  for (const Case& c : cases) {
    const auto it = std::find_if(frames.begin(), frames.end(),
                                 [&](const Frame& f) { return f.elapsed == c.elapsed; });
    ASSERT_NE(it, frames.end());
    EXPECT_EQ(it->palette, warm(c.level)) << c.elapsed << " level " << c.level;
  }
}
}  // namespace
