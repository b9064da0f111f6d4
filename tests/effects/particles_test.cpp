// Particles: the set's defaults and failure, emission into a full set, the step rule (delay,
// life, drag, jitter, floor, bounds, wrap), removal of the dead checked against particles
// stepped one by one, and drawing checked against a slow per-pixel reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <tuple>
#include <vector>

#include "core/alloc.h"
#include "effects/particles.h"
#include "render/rng.h"
#include "support/fx_canvas.h"
#include "support/render_canvas.h"

namespace {

constexpr Fixed16 PX = FIXED_ONE;  // one pixel

class Particles : public ::testing::Test {
 protected:
  // Every test starts from a set of 16 particles with default rules; ASSERT stops the test here if
  // the allocation fails, because the tests write straight into the particle array.
  void SetUp() override { ASSERT_EQ(particles_init(set, 16), 0); }
  // alloc_reset undoes any allocation failure a test has forced, so that it cannot reach the next
  // test's SetUp.
  void TearDown() override {
    particles_free(set);
    alloc_reset();
  }
  // A particle emitted at rest at pixel (x, y) with life 0.
  Particle& at_rest(int32_t x, int32_t y) {
    // The result refers to a slot inside the set's own array. It needs a free slot, and a later
    // particles_step may put another particle there when it closes gaps.
    Particle* p = particle_emit(set, x * PX, y * PX, 0, 0, 0, 7, 0);
    EXPECT_NE(p, nullptr);
    return *p;
  }
  ParticleSet set{};
};

TEST_F(Particles, InitSetsTheDefaults) {
  EXPECT_EQ(set.capacity, 16);
  EXPECT_EQ(set.count, 0);
  EXPECT_EQ(set.ay, 0);
  EXPECT_EQ(set.ax, 0);
  EXPECT_EQ(set.ay2, 0);
  EXPECT_EQ(set.drag, 256);
  EXPECT_EQ(set.jitter, 0);
  EXPECT_EQ(set.floor, -1);
  EXPECT_EQ(set.bounce, 0);
  EXPECT_EQ(set.remap, nullptr);
  // The default bounds reach 32 pixels past the 320 by 200 screen on each side, so a particle can
  // leave the picture and come back without dying.
  EXPECT_EQ(std::tie(set.x0, set.y0, set.x1, set.y1, set.wrap),
            std::make_tuple(-32, -32, 352, 232, 0));
  Rng one;
  rng_seed(one, 1);
  EXPECT_TRUE(fx_same_rng(set.rng, one));
}

TEST_F(Particles, FailedAllocationLeavesAnEmptySetThatTakesNothing) {
  // SetUp has already allocated, so that memory is released before a second init overwrites the
  // pointer.
  particles_free(set);
  EXPECT_EQ(set.capacity, 0);
  mem_fail_after(1);
  EXPECT_EQ(particles_init(set, 360), 1);
  EXPECT_EQ(set.capacity, 0);
  EXPECT_EQ(set.particles, nullptr);
  EXPECT_EQ(particle_emit(set, 0, 0, 0, 0, 10, 1, 0), nullptr);
  EXPECT_EQ(set.count, 0);
  // Stepping and drawing must cope with a null array. The canvas is filled with 3, so a single
  // drawn pixel of another colour would be counted.
  particles_step(set, 2);  // nothing to step, nothing to draw
  FxCanvas canvas(3);
  particles_draw(set);
  EXPECT_EQ(canvas.count_not(3), 0);
  // Allocation works again from here, so the next two refusals come from the capacities 0 and -5
  // themselves.
  alloc_reset();
  EXPECT_EQ(particles_init(set, 0), 1);
  EXPECT_EQ(particles_init(set, -5), 1);
  EXPECT_EQ(set.capacity, 0);
}

TEST_F(Particles, EmitClampsLifeAndShiftAndAFullSetRefuses) {
  struct Case {
    int32_t life, shift;
    uint16_t want_life;
    int8_t want_shift;
  };
  // Life is held to 0..65535 and shift to -128..127. A life of -1 becomes 0, which means a
  // particle that never ages rather than one that dies at once.
  constexpr Case cases[] = {
      {10, -26, 10, -26},
      {-1, 200, 0, 127},
      {0, -129, 0, -128},
      {70000, 0, 65535, 0},
  };
  for (const Case& c : cases) {
    const Particle* p = particle_emit(set, 5, 6, 7, 8, c.life, 0x1DC, c.shift);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->life, c.want_life) << c.life;
    EXPECT_EQ(p->shift, c.want_shift) << c.shift;
    EXPECT_EQ(std::tie(p->x, p->y, p->vx, p->vy), std::make_tuple(5, 6, 7, 8));
    EXPECT_EQ(std::tie(p->age, p->delay, p->size), std::make_tuple(0, 0, 1));
    // The colour keeps its low byte only: 0x1DC is stored as 0xDC.
    EXPECT_EQ(p->colour, 0xDC);
  }
  while (set.count < set.capacity) ASSERT_NE(particle_emit(set, 0, 0, 0, 0, 1, 2, 3), nullptr);
  // The four cases and the loop have filled all 16 slots. This copy lets the refused emission be
  // checked byte for byte, so a write to any slot before the refusal would show.
  const std::vector<Particle> before(set.particles, set.particles + set.count);
  EXPECT_EQ(particle_emit(set, 1, 1, 1, 1, 1, 1, 1), nullptr);
  EXPECT_EQ(set.count, 16);
  EXPECT_EQ(std::memcmp(before.data(), set.particles, sizeof(Particle) * 16), 0);
}

TEST_F(Particles, DelayHoldsAParticleBeforeItAgesAndMoves) {
  // With delay 3 the first three steps only count the delay down, reporting the particle alive.
  // The fourth is its first real step: it moves from (10, 20) to (11, 19) and its age becomes 1.
  Particle& p = *particle_emit(set, 10 * PX, 20 * PX, PX, -PX, 5, 7, 0);
  p.delay = 3;
  for (int step = 1; step <= 3; ++step) {
    EXPECT_EQ(particle_step(set, p), 1);
    EXPECT_EQ(std::tie(p.x, p.y, p.age), std::make_tuple(10 * PX, 20 * PX, 0)) << step;
  }
  EXPECT_EQ(p.delay, 0);
  EXPECT_EQ(particle_step(set, p), 1);
  EXPECT_EQ(std::tie(p.x, p.y, p.age), std::make_tuple(11 * PX, 19 * PX, 1));
}

TEST_F(Particles, LifeOfTenIsDeadOnTheEleventhStep) {
  // A step kills when the age has already reached the life, before counting further. So the age
  // climbs to 10 over ten living steps, and the eleventh returns 0.
  Particle& p = *particle_emit(set, 0, 0, 0, 0, 10, 7, 0);
  for (int step = 1; step <= 10; ++step) {
    ASSERT_EQ(particle_step(set, p), 1) << step;
    EXPECT_EQ(p.age, step);
  }
  EXPECT_EQ(particle_step(set, p), 0);
  // Life 0 lives on and never ages.
  Particle& forever = at_rest(5, 5);
  // 70000 steps go past 65535, so the particle also outlasts the longest life that can be given.
  for (int step = 0; step < 70000; ++step) ASSERT_EQ(particle_step(set, forever), 1);
  EXPECT_EQ(forever.age, 0);
}

TEST_F(Particles, DragScalesVelocityBeforeTheMove) {
  // Drag 256 without accelerations: a straight line, exactly.
  Particle& line = *particle_emit(set, 3 * PX, 100 * PX, 70001, -12345, 0, 7, 0);
  for (int step = 1; step <= 50; ++step) {
    ASSERT_EQ(particle_step(set, line), 1);
    // The velocities are not whole pixels, so any rounding in the drag or the move would build up
    // over the 50 steps and break this equality.
    EXPECT_EQ(line.x, 3 * PX + step * 70001);
    EXPECT_EQ(line.y, 100 * PX - step * 12345);
  }
  // Drag 0 zeroes the velocity before every move, even under acceleration.
  set.drag = 0;
  // Acceleration is added before the drag scales the velocity. The other order would leave vy at
  // 5000 after each step and the particle would sink.
  set.ay = 5000;
  Particle& still = *particle_emit(set, 50 * PX, 50 * PX, 3 * PX, -2 * PX, 0, 7, 0);
  for (int step = 0; step < 5; ++step) ASSERT_EQ(particle_step(set, still), 1);
  EXPECT_EQ(std::tie(still.x, still.y, still.vx, still.vy),
            std::make_tuple(50 * PX, 50 * PX, 0, 0));
  // Any other drag: v * d / 256 rounded down, checked in 64 bits.
  set.ay = 0;
  for (int32_t d : {252, 128, 1, 300}) {
    // The list ends at INT32_MIN + 1 because the test also uses -v, and the negative of INT32_MIN
    // does not fit in 32 bits.
    for (int32_t v : {0, 1, 255, 256, -1, -255, -257, 13107, -29491, 0x7FFFFFF0, INT32_MIN + 1}) {
      set.drag = d;
      // This particle lives outside the set, with life 0 and no delay. The large speeds carry it
      // out of bounds, so the step's result is ignored and only the velocity is looked at.
      Particle p{};
      p.vx = v;
      p.vy = -v;
      particle_step(set, p);
      // C++ division rounds towards zero, so negative values need the second branch. For v = -255
      // and d = 128 the product is -32640: plain division gives -127, this gives -128. The cast
      // keeps the low 32 bits where drag 300 overflows: 0x7FFFFFF0 scales to 2516582381, which is
      // stored as -1778384915.
      auto floor_div = [](int64_t n) {
        return static_cast<int32_t>(n >= 0 ? n / 256 : -((-n + 255) / 256));
      };
      EXPECT_EQ(p.vx, floor_div(int64_t{v} * d)) << v << " " << d;
      EXPECT_EQ(p.vy, floor_div(-int64_t{v} * d)) << v << " " << d;
    }
  }
}

TEST_F(Particles, AccelerationsAndJitterInTheirOrder) {
  set.ax = 100;
  set.ay = -72;
  set.ay2 = 30;
  set.jitter = 2520;
  rng_seed(set.rng, 99);
  // A second generator with the same seed replays the draws, so the expected path can be worked
  // out beside the real one.
  Rng mirror;
  rng_seed(mirror, 99);
  Particle& p = *particle_emit(set, 0, 0, 1000, 2000, 0, 7, 0);
  Fixed16 vx = 1000, vy = 2000, x = 0, y = 0;
  for (int step = 0; step < 20; ++step) {
    vx += 100;
    vy += -72 + 30;
    // The order of the two draws is part of the rule: x takes the first number and y the second.
    // Separate statements fix that order here.
    const int32_t jx = rng_range(mirror, -2520, 2520);
    const int32_t jy = rng_range(mirror, -2520, 2520);
    vx += jx;
    vy += jy;
    x += vx;
    y += vy;
    ASSERT_EQ(particle_step(set, p), 1);
    EXPECT_EQ(std::tie(p.vx, p.vy, p.x, p.y), std::tie(vx, vy, x, y)) << step;
  }
  // Equal states at the end show that each step took exactly two draws. An extra draw would shift
  // every later use of the set's generator.
  EXPECT_TRUE(fx_same_rng(set.rng, mirror));
}

TEST_F(Particles, DefaultBoundsKillByTheIntegerPosition) {
  struct Case {
    Fixed16 x, y;
    int alive;
  };
  // The low bounds are inclusive and the high ones exclusive, and the position is rounded down to
  // a pixel first. So 352 * PX - 1 is still column 351 and lives, while -32 * PX - 1 is column -33
  // and dies; rounding towards zero would have kept it at -32.
  const Case cases[] = {
      {-32 * PX, 0, 1},     {-32 * PX - 1, 0, 0}, {352 * PX - 1, 0, 1},
      {352 * PX, 0, 0},     {0, -32 * PX, 1},     {0, -32 * PX - 1, 0},
      {0, 232 * PX - 1, 1}, {0, 232 * PX, 0},     {351 * PX, 231 * PX, 1},
  };
  for (const Case& c : cases) {
    Particle p{};
    p.x = c.x;
    p.y = c.y;
    EXPECT_EQ(particle_step(set, p), c.alive) << c.x / 65536.0 << ", " << c.y / 65536.0;
  }
}

TEST_F(Particles, WrapBringsParticlesBackInsideTheBounds) {
  // These bounds are 320 wide but only 190 high, and start at row 10, so a wrap that used the
  // screen's size or forgot the offset would fail.
  particles_set_bounds(set, 0, 10, 320, 200, 1);
  struct Case {
    Fixed16 x, y, vx, vy;
    Fixed16 want_x, want_y;
  };
  // Wrapping adds or takes away whole widths and heights after the move, keeping the fraction. At
  // the right edge 319.5 + 1 = 320.5 becomes 0.5. Far out, 1000 - 3 * 320 = 40, -700 + 3 * 320 =
  // 260 and -400 + 3 * 190 = 170, so a single correction would not be enough.
  const Case cases[] = {
      {319 * PX + PX / 2, 50 * PX, PX, 0, PX / 2, 50 * PX},       // right edge
      {PX / 4, 50 * PX, -PX / 2, 0, 320 * PX - PX / 4, 50 * PX},  // left edge
      {100 * PX, 10 * PX, 0, -1, 100 * PX, 200 * PX - 1},         // top edge
      {100 * PX, 199 * PX, 0, PX, 100 * PX, 10 * PX},             // bottom edge
      {1000 * PX + 7, 50 * PX, 0, 0, 40 * PX + 7, 50 * PX},       // three widths out
      {-700 * PX, -400 * PX, 0, 0, 260 * PX, 170 * PX},           // far up and left
  };
  for (const Case& c : cases) {
    Particle p{};
    p.x = c.x;
    p.y = c.y;
    p.vx = c.vx;
    p.vy = c.vy;
    EXPECT_EQ(particle_step(set, p), 1);
    EXPECT_EQ(p.x, c.want_x) << c.x / 65536.0;
    EXPECT_EQ(p.y, c.want_y) << c.y / 65536.0;
    EXPECT_EQ(std::tie(p.vx, p.vy), std::tie(c.vx, c.vy));
  }
  // Empty bounds kill even with wrap.
  for (auto b : {std::make_tuple(5, 0, 5, 10), std::make_tuple(0, 9, 10, 3)}) {
    // The first box has no width and the second ends above its start, so there is no distance to
    // wrap by and the particle has to die instead.
    particles_set_bounds(set, std::get<0>(b), std::get<1>(b), std::get<2>(b), std::get<3>(b), 1);
    Particle p{};
    p.x = 50 * PX;
    EXPECT_EQ(particle_step(set, p), 0);
  }
}

TEST_F(Particles, FloorBouncesAFallingParticleOnly) {
  set.floor = 100;
  set.bounce = 128;
  Particle p{};
  p.x = 10 * PX;
  p.y = 99 * PX + PX / 2;
  p.vx = PX;
  p.vy = PX;
  ASSERT_EQ(particle_step(set, p), 1);
  EXPECT_EQ(p.y, 100 * PX);
  // The particle falls from 99.5 to 100.5, is put back on row 100 and leaves upwards at 32768,
  // half its speed.
  EXPECT_EQ(p.vy, -(256 * 128));           // -((vy >> 8) * bounce)
  // The sideways speed loses less than the vertical: (64 + 128) * 256 = 49152, three quarters of a
  // pixel per step.
  EXPECT_EQ(p.vx, (128 / 2 + 128) * 256);  // (bounce / 2 + 128) * (vx >> 8)
  EXPECT_EQ(p.x, 11 * PX);                 // the move came before the bounce
  // Rising below the floor, or resting on it, is left alone.
  Particle rising{};
  rising.y = 120 * PX;
  // The floor acts only on a downward speed. Without that condition this particle would be snapped
  // from row 119 up to row 100.
  rising.vy = -PX;
  ASSERT_EQ(particle_step(set, rising), 1);
  EXPECT_EQ(rising.y, 119 * PX);
  EXPECT_EQ(rising.vy, -PX);
  // No floor: it falls through.
  set.floor = -1;
  Particle falling{};
  falling.y = 99 * PX + PX / 2;
  falling.vy = PX;
  ASSERT_EQ(particle_step(set, falling), 1);
  EXPECT_EQ(falling.y, 100 * PX + PX / 2);
}

// Survivors identified by colour; each survivor's age counts its steps.
std::vector<std::pair<int, int>> colours_and_ages(const ParticleSet& set) {
  std::vector<std::pair<int, int>> out;
  for (int i = 0; i < set.count; ++i)
    out.emplace_back(set.particles[i].colour, set.particles[i].age);
  return out;
}

TEST_F(Particles, RemovingTheDeadStepsEveryParticleOncePerPass) {
  struct Case {
    const char* name;
    std::vector<int> dying;  // colours of the particles that die in the pass
    std::vector<std::pair<int, int>> want;
  };
  // The order shows how gaps close: the last particle moves into the dead one's slot, and that
  // slot is stepped before going on. With 1, 2 and 3 dying, 5 fills slot 1, then 4 fills slot 2,
  // and 3 is last and just drops off. An age of 0 would betray a moved particle that was skipped,
  // an age of 2 one stepped twice. In the second case the particle moved in is itself dead, so the
  // slot is filled again.
  const Case cases[] = {
      {"three dead neighbours", {1, 2, 3}, {{0, 1}, {5, 1}, {4, 1}}},
      {"the last one dead too", {1, 2, 3, 5}, {{0, 1}, {4, 1}}},
      {"the first one", {0}, {{5, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}}},
      {"all", {0, 1, 2, 3, 4, 5}, {}},
  };
  for (const Case& c : cases) {
    set.count = 0;
    for (int colour = 0; colour < 6; ++colour) {
      const bool dies = std::count(c.dying.begin(), c.dying.end(), colour) > 0;
      Particle* p = particle_emit(set, 0, 0, 0, 0, dies ? 1 : 100, colour, 0);
      // Age equal to life makes the particle die in the very next step.
      if (dies) p->age = 1;
    }
    particles_step(set, 1);
    EXPECT_EQ(colours_and_ages(set), c.want) << c.name;
  }
}

TEST_F(Particles, SetStepsAgreeWithParticlesSteppedOneByOne) {
  particles_free(set);
  ASSERT_EQ(particles_init(set, 300), 0);
  set.ay = -72;
  set.drag = 252;
  Rng rng;
  rng_seed(rng, 4242);
  std::vector<Particle> alone;
  for (int i = 0; i < 300; ++i) {
    // C++ leaves open the order in which these arguments draw their numbers, so the layout may
    // differ between compilers. The comparison does not depend on it, since it starts from copies
    // of what was emitted.
    Particle* p =
        particle_emit(set, (100 + rng_range(rng, -20, 20)) * PX,
                      (100 + rng_range(rng, -20, 20)) * PX, rng_range(rng, -PX, PX),
                      rng_range(rng, -3 * PX, PX), int32_t(rng_below(rng, 60)), i & 255, 0);
    p->delay = uint16_t(rng_below(rng, 4));
    // The copy is taken after the delay is set, or the two sides would start differently.
    alone.push_back(*p);
  }
  // Without jitter a particle's fate does not depend on the others: step copies alone.
  ParticleSet single{};
  // This set holds no particles; it only carries the rules for particle_step. Any rule changed on
  // the main set has to be repeated here.
  ASSERT_EQ(particles_init(single, 1), 0);
  single.ay = set.ay;
  single.drag = set.drag;
  std::vector<std::vector<uint8_t>> want;
  for (int passes = 1; passes <= 40; ++passes) {
    std::vector<Particle> next;
    for (Particle& p : alone) {
      if (particle_step(single, p)) next.push_back(p);
    }
    alone = next;
    particles_step(set, 1);
    // Colours repeat after 256 particles, so the colour alone does not identify one; the key takes
    // in the whole moving state.
    auto key = [](const Particle& p) {
      return std::make_tuple(p.colour, p.x, p.y, p.vx, p.vy, p.age, p.delay);
    };
    std::vector<decltype(key(alone[0]))> a, b;
    for (const Particle& p : alone) a.push_back(key(p));
    for (int i = 0; i < set.count; ++i) b.push_back(key(set.particles[i]));
    // Removal changes the order in the set but not in the separate list, so both are sorted before
    // comparing.
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    ASSERT_EQ(a, b) << "after pass " << passes;
  }
  // These two checks keep the test meaningful: without deaths no removal would be tried, and with
  // no survivors the last passes would compare empty lists.
  EXPECT_LT(set.count, 300);  // some did die
  EXPECT_GT(set.count, 0);
  particles_free(single);
}

TEST_F(Particles, ColourShiftsOverTheLifeTruncating) {
  struct Case {
    int colour, shift, life, age, want;
  };
  // The colour is colour + shift * age / life, rounded towards zero. At age 99 that is -2574 / 100
  // = -25, giving 195 where rounding down would give 194. Life 0 returns the plain colour, as
  // there is nothing to divide by.
  constexpr Case cases[] = {
      {220, -26, 100, 0, 220},   {220, -26, 100, 50, 207}, {220, -26, 100, 99, 195},
      {220, -26, 100, 100, 194}, {10, 127, 3, 2, 94},      {10, 127, 0, 0, 10},
      {250, 20, 10, 10, 270},  // past 255: drawing keeps the low byte
  };
  for (const Case& c : cases) {
    Particle p{};
    p.colour = uint8_t(c.colour);
    p.shift = int8_t(c.shift);
    p.life = uint16_t(c.life);
    p.age = uint16_t(c.age);
    EXPECT_EQ(particle_colour(p), c.want) << c.colour << " " << c.shift << " " << c.age;
  }
}

// The slow reference: every screen pixel tested against the square.
std::vector<uint8_t> plotted(std::vector<uint8_t> picture, int x, int y, int size, int colour,
                             ParticleRemap remap) {
  // Only the low byte of the size counts, so 257 draws a single pixel, as do 0 and 1.
  const int side = size & 255;
  for (int py = 0; py < SCREEN_HEIGHT; ++py) {
    for (int px = 0; px < SCREEN_WIDTH; ++px) {
      // An even side reaches one pixel further left and up: side 4 at column 10 covers 8..11, side
      // 3 covers 9..11. The sums are 64-bit because left + side passes the 32-bit limit for x =
      // INT32_MAX.
      const int64_t left = int64_t{x} - side / 2;
      const int64_t top = int64_t{y} - side / 2;
      const bool inside = side > 1
                              ? (px >= left && px < left + side && py >= top && py < top + side)
                              : (px == x && py == y);
      if (!inside) continue;
      uint8_t& pixel = picture[size_t(py * SCREEN_WIDTH + px)];
      pixel = remap ? remap[colour & 255][pixel] : uint8_t(colour);
    }
  }
  return picture;
}

TEST_F(Particles, PlotDrawsPixelsAndClippedSquaresDirectOrRemapped) {
  // Static storage keeps these 64 KB off the stack. Each entry depends on both indices, so
  // swapping colour and background would show.
  static uint8_t remap[256][256];
  for (int c = 0; c < 256; ++c) {
    for (int p = 0; p < 256; ++p) remap[c][p] = uint8_t(c ^ (p * 3));
  }
  struct Case {
    int x, y, size, colour;
  };
  // Among the edges, size 6 at (-2, -2) spans -5..0 and leaves just the corner pixel, and colour
  // 0x1A0 must be cut to 0xA0 before it selects a remap row.
  constexpr Case cases[] = {
      {10, 10, 1, 9},    {10, 10, 0, 9},       {10, 10, 2, 9},     {10, 10, 3, 9},
      {10, 10, 4, 9},    {1, 1, 5, 9},         {319, 199, 4, 9},   {-1, 5, 1, 9},
      {320, 5, 1, 9},    {-2, -2, 6, 9},       {160, 100, 257, 9}, {160, 100, 255, 0x1A0},
      {-300, 50, 40, 9}, {INT32_MAX, 5, 9, 9},
  };
  for (ParticleRemap table : {ParticleRemap{nullptr}, ParticleRemap{remap}}) {
    set.remap = table;
    for (const Case& c : cases) {
      FxCanvas canvas;
      // A varied background is needed because remapping reads the pixel it replaces; on a plain
      // one, a read from the wrong place could go unseen.
      for (int i = 0; i < FRAME_BYTES; ++i) canvas.data()[i] = uint8_t(i * 7);
      const std::vector<uint8_t> before = canvas.pixels();
      particle_plot(set, c.x, c.y, c.size, c.colour);
      EXPECT_TRUE(
          same_picture(canvas.data(), plotted(before, c.x, c.y, c.size, c.colour, table).data()))
          << c.x << "," << c.y << " size " << c.size << (table ? " remapped" : "");
    }
  }
}

TEST_F(Particles, DrawPlotsInIndexOrderAtTheIntegerPosition) {
  FxCanvas canvas;
  // One unit short of column 21 still counts as column 20, so the square covers columns 19..21 and
  // rows 29..31.
  Particle* a = particle_emit(set, 20 * PX + PX - 1, 30 * PX + 5, 0, 0, 10, 100, 20);
  a->size = 3;
  a->age = 5;  // colour 110
  Particle* b = particle_emit(set, 21 * PX, 31 * PX, 0, 0, 0, 50, 0);
  // Half a pixel left of the edge rounds down to -1. Rounding towards zero would put a pixel of
  // colour 60 at the top left corner.
  Particle* c = particle_emit(set, -PX / 2, 0, 0, 0, 0, 60, 0);  // column -1: off the screen
  (void)c;
  std::vector<uint8_t> want(FRAME_BYTES, 0);
  want = plotted(want, 20, 30, 3, 110, nullptr);
  want = plotted(want, 21, 31, 1, 50, nullptr);
  (void)b;
  particles_draw(set);
  EXPECT_TRUE(same_picture(canvas.data(), want.data()));
  EXPECT_EQ(canvas.at(21, 31), 50);  // the later particle over the earlier square
  EXPECT_EQ(canvas.at(19, 29), 110);
}

}  // namespace
