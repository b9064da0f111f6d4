// Value noise and wall textures: noise1d, the corner lattice, plaster and the pale band. The
// long fills call sound_pump at fixed intervals so that the sound ring keeps flowing.
#include "effects/wall_texture.h"

#include <cstring>

#include "render/rng.h"
#include "sound/mix_ring.h"
#include "video/frame_buffer.h"

int32_t texture_origin_x = 0;
WallTextureState wall_texture = {};

void wall_texture_reset() {
  texture_origin_x = 0;
  wall_texture = {};
}

int noise1d(int32_t x, int32_t period, uint32_t seed) {
  int32_t q = x / period;
  if (x % period != 0 && (x < 0) != (period < 0)) --q;  // floor division
  const int32_t r = x - q * period;
  const uint32_t uq = static_cast<uint32_t>(q);
  const int lo = static_cast<int>(hash32(uq * 0x9E3779B1u + seed) & 255);
  const int hi = static_cast<int>(hash32((uq + 1) * 0x9E3779B1u + seed) & 255);
  return lo + (hi - lo) * r / period;
}

void lattice_fill(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t cell, uint32_t seed) {
  NoiseLattice& lat = wall_texture.lattice;
  lat.cell = cell;
  lat.gx0 = x0 / cell;
  lat.gy0 = y0 / cell;
  lat.w = x1 / cell - lat.gx0 + 2;
  lat.h = y1 / cell - lat.gy0 + 2;
  if (lat.w < 1 || lat.h < 1) {
    lat.w = lat.w < 1 ? 1 : lat.w;
    lat.h = 0;
    return;
  }
  if (lat.w * lat.h > LATTICE_MAX_CORNERS) lat.h = LATTICE_MAX_CORNERS / lat.w;
  for (int32_t i = 0; i < lat.h; ++i) {
    for (int32_t j = 0; j < lat.w; ++j) {
      lat.corner[i * lat.w + j] =
          static_cast<uint16_t>(hash_lattice(lat.gx0 + j, lat.gy0 + i, seed) & 255);
    }
  }
}

namespace {
// A corner relative to the lattice origin, clamped to the corners the last fill prepared.
int corner_at(const NoiseLattice& lat, int32_t j, int32_t i) {
  if (lat.h < 1) return 0;
  if (j < 0) j = 0;
  if (j >= lat.w) j = lat.w - 1;
  if (i < 0) i = 0;
  if (i >= lat.h) i = lat.h - 1;
  const int32_t index = i * lat.w + j;
  return index < LATTICE_MAX_CORNERS ? lat.corner[index] : 0;
}
}  // namespace

int lattice_noise(int32_t x, int32_t y) {
  const NoiseLattice& lat = wall_texture.lattice;
  if (lat.cell < 1) return 0;
  const int32_t gx = x / lat.cell - lat.gx0, gy = y / lat.cell - lat.gy0;
  const int32_t fx = x % lat.cell, fy = y % lat.cell;
  const int tl = corner_at(lat, gx, gy), tr = corner_at(lat, gx + 1, gy);
  const int bl = corner_at(lat, gx, gy + 1), br = corner_at(lat, gx + 1, gy + 1);
  const int top = tl + (tr - tl) * fx / lat.cell;
  const int bottom = bl + (br - bl) * fx / lat.cell;
  return top + (bottom - top) * fy / lat.cell;
}

namespace {
constexpr int32_t PLASTER_CELL = 23;

int32_t clamp_index(int32_t v, int32_t n) { return v < 0 ? 0 : v >= n ? n - 1 : v; }

// Where a column meets the lattice: its two corner columns (clamped as lattice_noise clamps)
// and its offset within the cell.
struct LatticeColumn {
  int32_t j0, j1, fx;
};
}  // namespace

void plaster_fill(int x0, int y0, int x1, int y1, uint32_t seed, int base) {
  if (x0 < 0) x0 = 0;
  if (y0 < 0) y0 = 0;
  if (x1 > SCREEN_WIDTH - 1) x1 = SCREEN_WIDTH - 1;
  if (y1 > SCREEN_HEIGHT - 1) y1 = SCREEN_HEIGHT - 1;
  int8_t* shade = wall_texture.shade;
  for (int x = x0; x <= x1; ++x) {
    shade[x] = static_cast<int8_t>(((noise1d(x + texture_origin_x, 9, seed + 77) - 128) * 3) >> 7);
  }
  lattice_fill(x0 + texture_origin_x, y0, x1 + texture_origin_x, y1, PLASTER_CELL, seed + 5);
  // lattice_noise with the column and row parts of the lookup taken out of the pixel loop and
  // the cell size a constant: the same corners and the same truncating interpolation.
  const NoiseLattice& lat = wall_texture.lattice;
  LatticeColumn columns[SCREEN_WIDTH];
  for (int x = x0; x <= x1; ++x) {
    const int32_t wx = x + texture_origin_x;
    const int32_t gx = wx / PLASTER_CELL - lat.gx0;
    columns[x] = {clamp_index(gx, lat.w), clamp_index(gx + 1, lat.w), wx % PLASTER_CELL};
  }
  for (int y = y0; y <= y1; ++y) {
    uint8_t* row = draw_target + y * SCREEN_WIDTH;
    const int32_t gy = y / PLASTER_CELL - lat.gy0, fy = y % PLASTER_CELL;
    const uint16_t* upper = lat.h > 0 ? lat.corner + clamp_index(gy, lat.h) * lat.w : nullptr;
    const uint16_t* lower = lat.h > 0 ? lat.corner + clamp_index(gy + 1, lat.h) * lat.w : nullptr;
    for (int x = x0; x <= x1; ++x) {
      const int32_t wx = x + texture_origin_x;
      int noise = 0;
      if (upper) {
        const LatticeColumn& c = columns[x];
        const int top = upper[c.j0] + (upper[c.j1] - upper[c.j0]) * c.fx / PLASTER_CELL;
        const int bottom = lower[c.j0] + (lower[c.j1] - lower[c.j0]) * c.fx / PLASTER_CELL;
        noise = top + (bottom - top) * fy / PLASTER_CELL;
      }
      const uint32_t h = hash_lattice(wx, y, seed);
      int n = static_cast<int>(h & 3) + base - 1 + shade[x] + (((noise - 128) * 5) >> 7);
      if (((h >> 8) & 63) == 0) n -= 4;  // a dark speck, one pixel in 64
      if (n < 0) n = 0;
      if (n > 31) n = 31;
      row[x] = static_cast<uint8_t>(64 + n);
    }
    if ((y & 7) == 7) sound_pump();
  }
  sound_pump();
}

void pale_band_fill(int x0, int top, int x1, int bottom, uint32_t seed) {
  for (int x = x0; x <= x1; ++x) {
    if ((x & 15) == 0) sound_pump();
    if (x < 0 || x >= SCREEN_WIDTH) continue;
    const int32_t wx = x + texture_origin_x;
    const int y_start =
        top + (noise1d(wx, 7, seed) - 128) / 40 + static_cast<int>(hash_lattice(wx, 1, seed) & 1);
    const int y_end = bottom + (noise1d(wx, 9, seed + 3) - 128) / 36;
    const int tone = (noise1d(wx, 23, seed + 5) - 128) >> 6;
    for (int y = y_start; y <= y_end; ++y) {
      if (y < 0 || y >= SCREEN_HEIGHT) continue;
      const int k = y - y_start, n = y_end - y;
      const uint32_t m = hash_lattice(wx >> 1, y, seed + 9);
      if ((k < 3 || n < 3) && (m & 3) == 0) continue;  // frayed edges
      const int s = noise1d(3 * y + 40 * (wx >> 4), 5, seed + 21) & 255;
      if (s < 18 && (m & 1) == 1) continue;  // slanted streaks
      int level = static_cast<int>((m >> 4) & 3) + 27 + tone;
      if (level > 31) level = 31;
      draw_target[y * SCREEN_WIDTH + x] = static_cast<uint8_t>(96 + level);
    }
  }
}
