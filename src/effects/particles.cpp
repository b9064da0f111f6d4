// Point particles: emission, the step rule, removal of the dead and drawing.
#include "effects/particles.h"

#include <algorithm>

#include "core/alloc.h"
#include "effects/wrap_math.h"
#include "video/frame_buffer.h"

namespace {
// Keeps a pool of moving points whose live records fill the front of one array, slots 0 to count -
// 1. Emission appends at the end, stepping closes a gap with the last record, and drawing walks
// the same range and passes each record's position and current colour to the plot routine. A set
// has to go through particles_init first, since stepping reads the bounds, drag and random state
// it fills in. Sums of positions and velocities go through the wrapping helpers, so extreme values
// wrap.
constexpr int32_t DRAG_NONE = 256;
constexpr int32_t DEFAULT_X0 = -32;
constexpr int32_t DEFAULT_Y0 = -32;
constexpr int32_t DEFAULT_X1 = 352;
constexpr int32_t DEFAULT_Y1 = 232;
constexpr uint32_t JITTER_SEED = 1;
constexpr int32_t LIFE_MAX = 65535;

// v * d / 256 in two halves, so that the product never needs more than 32 bits of v.
Fixed16 apply_drag(Fixed16 v, int32_t d) {
  // Both halves round down, so negative speeds work too: v = -300, d = 128 splits into -2 and 212,
  // giving -256 + 106 = -150.
  const int32_t whole = wrap_mul(v >> 8, d);
  const int64_t part = (int64_t{v & 255} * d) >> 8;
  return wrap_add(whole, static_cast<int32_t>(part));
}

// The value congruent to v modulo the span (hi - lo) that lies in lo..hi - 1.
Fixed16 wrap_into(Fixed16 v, int64_t lo, int64_t span) {
  int64_t off = (int64_t{v} - lo) % span;
  // The remainder takes the sign of the dividend, so a point below lo needs one span added: with
  // bounds 0..320, pixel -5 lands on 315.
  if (off < 0) off += span;
  return static_cast<Fixed16>(lo + off);
}

void set_pixel(const ParticleSet& set, int32_t x, int32_t y, uint8_t colour) {
  // There is no range check here; particle_plot clips before calling.
  uint8_t& pixel = draw_target[y * SCREEN_WIDTH + x];
  pixel = set.remap ? set.remap[colour][pixel] : colour;
}
}  // namespace

int particles_init(ParticleSet& set, int capacity) {
  set = ParticleSet{};
  set.drag = DRAG_NONE;
  set.floor = -1;
  particles_set_bounds(set, DEFAULT_X0, DEFAULT_Y0, DEFAULT_X1, DEFAULT_Y1, 0);
  rng_seed(set.rng, JITTER_SEED);
  // The defaults are in place before either failure return, and count and capacity stay 0, so
  // emission gives null and the step and draw loops do nothing.
  if (capacity <= 0) return 1;
  set.particles = static_cast<Particle*>(mem_alloc(sizeof(Particle) * size_t(capacity)));
  if (!set.particles) return 1;
  set.capacity = capacity;
  return 0;
}

void particles_free(ParticleSet& set) {
  mem_free(set.particles);
  // The null pointer and zero counts make later emissions fail cleanly; bounds, accelerations and
  // random state are kept.
  set.particles = nullptr;
  set.capacity = 0;
  set.count = 0;
}

void particles_set_bounds(ParticleSet& set, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                          int wrap) {
  set.x0 = x0;
  set.y0 = y0;
  set.x1 = x1;
  set.y1 = y1;
  set.wrap = wrap;
}

Particle* particle_emit(ParticleSet& set, Fixed16 x, Fixed16 y, Fixed16 vx, Fixed16 vy,
                        int32_t life, int32_t colour, int32_t shift) {
  if (!set.particles || set.count >= set.capacity) return nullptr;
  Particle& p = set.particles[set.count++];
  p.x = x;
  p.y = y;
  p.vx = vx;
  p.vy = vy;
  // Clamping comes before narrowing: 70000 would otherwise be stored as 4464.
  p.life = static_cast<uint16_t>(std::clamp(life, 0, LIFE_MAX));
  p.age = 0;
  p.delay = 0;
  p.colour = static_cast<uint8_t>(colour);
  p.shift = static_cast<int8_t>(std::clamp(shift, -128, 127));
  p.size = 1;
  // The pointer serves for adjusting delay or size right away. A later particles_step may move
  // another record into this slot or move this one elsewhere.
  return &p;
}

int particle_step(ParticleSet& set, Particle& p) {
  // Waiting steps leave age, position and the random sequence alone; a delay of 3 means the first
  // move comes on the fourth step.
  if (p.delay > 0) {
    --p.delay;
    return 1;
  }
  if (p.life > 0) {
    // Tested before ageing, so a life of 5 gives five moves and death on the sixth step.
    if (p.age >= p.life) return 0;
    ++p.age;
  }
  p.vx = wrap_add(p.vx, set.ax);
  p.vy = wrap_add(p.vy, wrap_add(set.ay, set.ay2));
  if (set.jitter != 0) {
    const int32_t j = set.jitter;
    const int32_t minus_j = wrap_mul(j, -1);
    p.vx = wrap_add(p.vx, rng_range(set.rng, minus_j, j));
    p.vy = wrap_add(p.vy, rng_range(set.rng, minus_j, j));
  }
  if (set.drag != DRAG_NONE) {
    p.vx = apply_drag(p.vx, set.drag);
    p.vy = apply_drag(p.vy, set.drag);
  }
  p.x = wrap_add(p.x, p.vx);
  p.y = wrap_add(p.y, p.vy);

  if (set.floor >= 0) {
    const int64_t floor_y = int64_t{set.floor} * FIXED_ONE;
    // Only a falling particle bounces; one already moving up is left to rise. With bounce 128, vy
    // 65536 becomes -32768 and vx keeps 192/256, three quarters.
    if (p.y > floor_y && p.vy > 0) {
      p.y = static_cast<Fixed16>(floor_y);
      p.vy = wrap_mul(wrap_mul(p.vy >> 8, set.bounce), -1);
      p.vx = wrap_mul(set.bounce / 2 + 128, p.vx >> 8);
    }
  }

  // The arithmetic shift rounds down, so a position of -0.5 counts as column -1, not 0.
  const int32_t col = p.x >> 16;
  const int32_t row = p.y >> 16;
  if (set.x0 <= col && col < set.x1 && set.y0 <= row && row < set.y1) return 1;
  if (!set.wrap) return 0;
  const int64_t width = (int64_t{set.x1} - set.x0) * FIXED_ONE;
  const int64_t height = (int64_t{set.y1} - set.y0) * FIXED_ONE;
  // Empty or reversed bounds kill even with wrap set, because the span is the divisor in
  // wrap_into.
  if (width <= 0 || height <= 0) return 0;
  p.x = wrap_into(p.x, int64_t{set.x0} * FIXED_ONE, width);
  p.y = wrap_into(p.y, int64_t{set.y0} * FIXED_ONE, height);
  return 1;
}

void particles_step(ParticleSet& set, int passes) {
  for (int pass = 0; pass < passes; ++pass) {
    int i = 0;
    while (i < set.count) {
      if (particle_step(set, set.particles[i])) {
        ++i;
      } else {
        // The last particle takes the dead one's slot and is stepped there in this pass.
        set.particles[i] = set.particles[--set.count];
      }
    }
  }
}

int particle_colour(const Particle& p) {
  if (p.life == 0) return p.colour;
  // Life 0 has returned already, so the division is defined. Colour 100, shift -10, age 3, life 4
  // gives 100 - 7 = 93.
  return p.colour + p.shift * p.age / p.life;
}

void particle_plot(const ParticleSet& set, int32_t x, int32_t y, int size, int colour) {
  const int side = size & 255;
  const uint8_t c = static_cast<uint8_t>(colour);
  if (side > 1) {
    // Worked in 64 bits so that positions near the 32-bit limits don't overflow. An even side
    // leans up and left: side 4 at x = 10 covers 8..11. A square wholly off the screen leaves an
    // empty loop range.
    const int64_t left = int64_t{x} - side / 2;
    const int64_t top = int64_t{y} - side / 2;
    const auto col_begin = static_cast<int32_t>(std::max<int64_t>(left, 0));
    const auto col_end = static_cast<int32_t>(std::min<int64_t>(left + side, SCREEN_WIDTH));
    const auto row_begin = static_cast<int32_t>(std::max<int64_t>(top, 0));
    const auto row_end = static_cast<int32_t>(std::min<int64_t>(top + side, SCREEN_HEIGHT));
    for (int32_t row = row_begin; row < row_end; ++row) {
      for (int32_t col = col_begin; col < col_end; ++col) set_pixel(set, col, row, c);
    }
    return;
  }
  if (x >= 0 && x < SCREEN_WIDTH && y >= 0 && y < SCREEN_HEIGHT) set_pixel(set, x, y, c);
}

void particles_draw(const ParticleSet& set) {
  // Particles still waiting out their delay are drawn too, standing still.
  for (int i = 0; i < set.count; ++i) {
    const Particle& p = set.particles[i];
    particle_plot(set, p.x >> 16, p.y >> 16, p.size, particle_colour(p));
  }
}
