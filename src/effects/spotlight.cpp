// The torch: its light profile by squared distance, the remap of a frame through the shade
// tables (outside spans as one fill or table remap, inside pixels by profile with the squared
// distance kept by adding odd numbers), the light level query, the wandering path and the rain.
#include "effects/spotlight.h"

#include <algorithm>
#include <cstring>

#include "effects/shade_tables.h"
#include "effects/wrap_math.h"
#include "render/fixed.h"
#include "render/raster.h"
#include "video/frame_buffer.h"

Spotlight spotlight = {};

namespace {
constexpr int HOT_SPOT_END = 40;  // b in 1/256 of the radius: level 0 below this
constexpr int RISE_END = 80;      // 0 rising to 3
constexpr int RING_START = 96;    // 4, then 3 from 88: the ring brightens
constexpr int RING_END = 112;     // 2 (the ring at its brightest), then 3
constexpr int DARKEST_INSIDE = 31;
constexpr uint8_t RAIN_COLOUR = 92;
constexpr int RAIN_DARK_LEVEL = 30;  // streaks at this level or darker are not drawn
constexpr uint32_t RAIN_COLUMNS = SCREEN_WIDTH + 10;

// The level at b (the distance as a fraction of the radius, 0..255).
int level_at_fraction(int b) {
  int level;
  if (b < HOT_SPOT_END) {
    level = 0;
  } else if (b < RISE_END) {
    level = (4 * b - 160) / 40;
  } else if (b < RING_START) {
    level = 4 - (2 * b - 160) / 16;
  } else if (b < RING_END) {
    level = (2 * b - 192) / 16 + 2;
  } else {
    level = (b - 112) * 27 / 143 + 4;
  }
  return std::min(level, DARKEST_INSIDE);
}

// The remap for a level: its shade table, or all black from level 32 on.
// The torch of a dropped picture takes its radius as the cached one without making the profile
// (a pure function of the radius): it is made when something reads it.
bool profile_owed = false;

const uint8_t BLACK_TABLE[256] = {};
const uint8_t* table_for(int level) {
  return level >= SPOTLIGHT_BLACK ? BLACK_TABLE : shade_tables.table[std::max(level, 0)];
}

// Lights `count` pixels from `p` on, stepping `step` (1 or -1) away from the centre, the first
// j columns from it: d^2 = dy^2 + j^2 grows by the odd number 2j + 1 per step.
void light_run(uint8_t* p, int step, int count, uint32_t j, uint32_t dy2,
               const uint8_t* const* remap, int shift) {
  uint32_t d2 = dy2 + j * j;
  for (int k = 0; k < count; ++k, p += step, ++j) {
    *p = remap[d2 >> shift][*p];
    d2 += 2 * j + 1;
  }
}

void remap_span(uint8_t* row, int from, int to, int cap) {
  if (from > to) return;
  if (cap >= SPOTLIGHT_BLACK) {
    std::memset(row + from, 0, size_t(to - from + 1));
    return;
  }
  const uint8_t* table = shade_tables.table[cap];
  for (int x = from; x <= to; ++x) row[x] = table[row[x]];
}
}  // namespace

void spotlight_profile(int radius) {
  if (radius == spotlight_cached_radius && !profile_owed) return;
  spotlight_cached_radius = radius;
  profile_owed = false;
  // A radius of 0 or less lights nothing: every level black, no row inside.
  const int64_t r2 = radius > 0 ? int64_t(radius) * radius : 0;
  int shift = 0;
  while ((r2 >> shift) >= SPOTLIGHT_PROFILE_SIZE) ++shift;
  spotlight.shift = shift;
  for (int i = 0; i < SPOTLIGHT_PROFILE_SIZE; ++i) {
    const int64_t d2 = (int64_t(i) << shift) + ((int64_t(1) << shift) >> 1);
    if (d2 >= r2) {
      spotlight.profile[i] = SPOTLIGHT_BLACK;
      continue;
    }
    const int b = int(isqrt_bits<uint64_t>(uint64_t(d2) * 65536u) / uint64_t(radius));
    spotlight.profile[i] = uint8_t(level_at_fraction(b));
  }
  for (int i = 0; i < SPOTLIGHT_HALF_WIDTHS; ++i) {
    spotlight.half_width[i] =
        i < radius ? int16_t(isqrt_bits<uint64_t>(uint64_t(r2 - int64_t(i) * i))) : int16_t(-1);
  }
}

void spotlight_draw(int cx, int cy, int radius, int cap) {
  radius = std::clamp(radius, SPOTLIGHT_MIN_RADIUS, SPOTLIGHT_MAX_RADIUS);
  cap = std::clamp(cap, 0, SPOTLIGHT_BLACK);
  if (shade_tables.counter != SHADE_LEVELS) return;
  spotlight.cx = cx;
  spotlight.cy = cy;
  spotlight.cap = cap;
  // A picture that running forward drops is left unlit: the light is a remap of the finished
  // picture, and every lit scene draws its next frame whole, so nothing reads it again. The
  // torch's place and cap stay exact for the rain and the light level, and its profile is
  // owed until they read it.
  if (picture_dropped()) {
    if (radius != spotlight_cached_radius) {
      spotlight_cached_radius = radius;
      profile_owed = true;
    }
    return;
  }
  spotlight_profile(radius);

  // Per profile entry, the remap it calls for once capped.
  const uint8_t* remap[SPOTLIGHT_PROFILE_SIZE];
  for (int i = 0; i < SPOTLIGHT_PROFILE_SIZE; ++i) {
    remap[i] = table_for(std::min(int(spotlight.profile[i]), cap));
  }
  const int shift = spotlight.shift;
  // Centres far off the screen are outside every row; 64-bit keeps the sums exact.
  const int64_t cx64 = cx;
  for (int y = 0; y < SCREEN_HEIGHT; ++y) {
    uint8_t* row = draw_target + y * SCREEN_WIDTH;
    const int64_t dy = y > cy ? int64_t(y) - cy : int64_t(cy) - y;
    const int hw = dy < radius ? spotlight.half_width[dy] : -1;
    if (hw < 0 || cx64 + hw < 0 || cx64 - hw > SCREEN_WIDTH - 1) {
      remap_span(row, 0, SCREEN_WIDTH - 1, cap);
      continue;
    }
    const int left = int(std::max<int64_t>(cx64 - hw, 0));
    const int right = int(std::min<int64_t>(cx64 + hw, SCREEN_WIDTH - 1));
    remap_span(row, 0, left - 1, cap);
    remap_span(row, right + 1, SCREEN_WIDTH - 1, cap);

    // Inside: the right half from the centre column (or the screen's edge) outward, then the
    // left half from the column left of the centre outward. Here the centre lies within 180
    // columns of the screen.
    const int c = int(cx64);
    const uint32_t dy2 = uint32_t(dy * dy);
    const int right_first = std::max(c, left);
    if (right_first <= right) {
      light_run(row + right_first, 1, right - right_first + 1, uint32_t(right_first - c), dy2,
                remap, shift);
    }
    const int left_first = std::min(c - 1, right);
    if (left_first >= left) {
      light_run(row + left_first, -1, left_first - left + 1, uint32_t(c - left_first), dy2, remap,
                shift);
    }
  }
}

int light_level_at(int x, int y) {
  const int64_t dx = int64_t(x) - spotlight.cx;
  const int64_t dy = int64_t(y) - spotlight.cy;
  const int64_t d2 = dx * dx + dy * dy;
  const int radius = spotlight_cached_radius;
  if (profile_owed && radius > 0) spotlight_profile(radius);
  int level = SPOTLIGHT_BLACK;
  if (radius > 0 && d2 < int64_t(radius) * radius) level = spotlight.profile[d2 >> spotlight.shift];
  return std::min(level, spotlight.cap);
}

WanderPoint wander(uint32_t t, int x0, int y0, int ax, int ay) {
  const uint32_t f = 1024u * t;
  auto S = [](uint32_t a) { return fixed_sin(int32_t(a & 1023u)); };
  // (a * b) >> 16 with the product wrapping at 32 bits and the shift arithmetic.
  auto term = [](int32_t a, int32_t b) { return wrap_mul(a, b) >> 16; };
  int32_t x = x0;
  x = wrap_add(x, term(ax, S(f / 770)));
  x = wrap_add(x, term(S(f / 301 + 300), ax / 3));
  x = wrap_add(x, term(2, S(f / 23)));
  int32_t y = y0;
  y = wrap_add(y, term(ay, S(f / 539 + 100)));
  y = wrap_add(y, term(S(f / 217), ay / 3));
  y = wrap_add(y, term(2, S(f / 31 + 77)));
  return {x, y};
}

void rain_draw(Rng& rng, int count, int length, int slant) {
  // A picture that will be dropped gets no rain, but the drops are drawn from the generator all
  // the same, so that it goes on as in every picture.
  const bool dropped = picture_dropped();
  for (int i = 0; i < count; ++i) {
    const int x = int(rng_below(rng, RAIN_COLUMNS));
    const int y = int(rng_below(rng, SCREEN_HEIGHT));
    if (dropped) continue;
    const int level = light_level_at(x, y - length);
    if (level >= RAIN_DARK_LEVEL) continue;
    raster_line(x, y - length, x - slant, y, shade(level + 1, RAIN_COLOUR));
  }
}

void spotlight_reset() {
  spotlight = Spotlight{};
  profile_owed = false;
  spotlight.cap = SPOTLIGHT_BLACK;
  spotlight_cached_radius = -1;
}
