// The torch: a disc of light applied after a scene has drawn its frame, as a per-pixel remap
// through the shade tables (a hot spot, a faint bright ring, darkness toward the rim, the cap
// outside), the light level it left at a point, the wandering path it follows, and rain
// streaks drawn only where it shines.
#pragma once
#include <cstdint>

#include "render/rng.h"

constexpr int SPOTLIGHT_PROFILE_SIZE = 1024;
constexpr int SPOTLIGHT_HALF_WIDTHS = 184;
constexpr int SPOTLIGHT_MIN_RADIUS = 8;
constexpr int SPOTLIGHT_MAX_RADIUS = 180;
constexpr int SPOTLIGHT_BLACK = 32;  // the level that turns a pixel black

struct Spotlight {
  int cx, cy;  // centre of the last torch drawn
  int cap;     // level outside the disc and upper bound inside it, 0..32
  int shift;   // profile index = d^2 >> shift
  uint8_t profile[SPOTLIGHT_PROFILE_SIZE];    // shade level by squared distance
  int16_t half_width[SPOTLIGHT_HALF_WIDTHS];  // disc half width on row |dy|, -1 outside
};
// The cached profile's radius is spotlight_cached_radius (shade_tables.h): the shade tables
// set it to -1 whenever they are confirmed or rebuilt.
extern Spotlight spotlight;

struct WanderPoint {
  int x, y;
};

void spotlight_profile(int radius);
void spotlight_draw(int cx, int cy, int radius, int cap);
int light_level_at(int x, int y);
WanderPoint wander(uint32_t t, int x0, int y0, int ax, int ay);
void rain_draw(Rng& rng, int count, int length, int slant);

void spotlight_reset();  // tests: no profile, centre (0, 0), cap 32
