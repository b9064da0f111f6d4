// Nearest-colour cache, tint tables and shade tables.
#include "effects/shade_tables.h"

#include <cstring>

#include "core/alloc.h"

// Finds the palette index nearest to an RGB colour and uses that to fill tables that brighten or
// darken pixels by index. A build starts at counter 0 by hashing the palette and copying it into
// the cache, then fills one level per call until counter reaches SHADE_LEVELS. The searches read
// that copy rather than the caller's palette, so colour_cache_begin has to come before useful
// lookups. The stored hash decides whether finished tables can be kept.
ShadeTables shade_tables = {};
int spotlight_cached_radius = -1;

namespace {
constexpr int CUBE_SIDE = 64;
constexpr int CUBE_ENTRIES = CUBE_SIDE * CUBE_SIDE * CUBE_SIDE;  // 262144 answers
static_assert(CUBE_ENTRIES % 8 == 0);

// An answer in cube means something only while its bit in known is set. The palette copy outlives
// the two buffers, so searching still works after they are freed.
struct ColourCache {
  uint8_t match[PALETTE_BYTES] = {};  // the palette every search uses
  uint8_t* cube = nullptr;            // answers by r*4096 + g*64 + b
  uint8_t* known = nullptr;           // one bit per answer
};
ColourCache cache;

// The colours the brighter levels move toward, and the darker ones.
constexpr int LIGHT_R = 63, LIGHT_G = 63, LIGHT_B = 60;
constexpr int DARK_R = 0, DARK_G = 0, DARK_B = 1;

int clamp63(int v) { return v < 0 ? 0 : v > 63 ? 63 : v; }

// Level 0 moves 80/256 of the way to the light colour and level 3 moves 20/256; level 5 moves
// 8/256 towards the dark one and level 31 moves 236/256.
void build_table(int level) {
  uint8_t* out = shade_tables.table[level];
  if (level < SHADE_IDENTITY) {
    tint_table(out, LIGHT_R, LIGHT_G, LIGHT_B, (SHADE_IDENTITY - level) * 20);
  } else if (level == SHADE_IDENTITY) {
    // Written directly, since a search would send duplicate palette colours to their lowest index.
    for (int i = 0; i < 256; ++i) out[i] = uint8_t(i);
  } else {
    tint_table(out, DARK_R, DARK_G, DARK_B, (level - SHADE_IDENTITY) * 236 / 27);
  }
}
}  // namespace

int colour_cache_begin(const Palette* palette) {
  std::memcpy(cache.match, palette, PALETTE_BYTES);
  if (!cache.cube) cache.cube = static_cast<uint8_t*>(mem_alloc(CUBE_ENTRIES));
  if (!cache.known) cache.known = static_cast<uint8_t*>(mem_alloc(CUBE_ENTRIES / 8));
  if (!cache.cube || !cache.known) {
    // The cache needs both buffers; if either is lacking, the other goes too and nearest_colour
    // searches each time.
    colour_cache_free();
    return 0;
  }
  // Clearing the bits alone drops every answer found for the previous palette.
  std::memset(cache.known, 0, CUBE_ENTRIES / 8);
  return 1;
}

void colour_cache_free() {
  mem_free(cache.cube);
  mem_free(cache.known);
  cache.cube = nullptr;
  cache.known = nullptr;
}

uint8_t nearest_colour_search(int r, int g, int b) {
  int best = 0;
  int best_distance = 0x7FFFFFFF;
  for (int i = 0; i < 256; ++i) {
    int dr = cache.match[3 * i] - r;
    int dg = cache.match[3 * i + 1] - g;
    int db = cache.match[3 * i + 2] - b;
    int distance = dr * dr + dg * dg + db * db;
    // The strict comparison lets the lowest index win a tie.
    if (distance < best_distance) {
      best = i;
      best_distance = distance;
      if (distance == 0) break;
    }
  }
  return uint8_t(best);
}

uint8_t nearest_colour(int r, int g, int b) {
  r = clamp63(r);
  g = clamp63(g);
  b = clamp63(b);
  if (!cache.cube) return nearest_colour_search(r, g, b);
  // Clamping to 0..63 keeps the key inside the cube. (1, 2, 3) gives 4227: byte 528, bit 3.
  int key = r * 4096 + g * 64 + b;
  uint8_t bit = uint8_t(1u << (key & 7));
  if (!(cache.known[key >> 3] & bit)) {
    cache.cube[key] = nearest_colour_search(r, g, b);
    cache.known[key >> 3] |= bit;
  }
  return cache.cube[key];
}

void tint_table(uint8_t* out, int r, int g, int b, int amount) {
  for (int i = 0; i < 256; ++i) {
    int pr = cache.match[3 * i], pg = cache.match[3 * i + 1], pb = cache.match[3 * i + 2];
    // Amount 0 keeps the colour and 256 reaches the target. The shift rounds down: 63 towards 0 by
    // 8 gives 63 - 2 = 61.
    out[i] = nearest_colour(pr + ((amount * (r - pr)) >> 8), pg + ((amount * (g - pg)) >> 8),
                            pb + ((amount * (b - pb)) >> 8));
  }
}

uint32_t palette_hash(const Palette* palette) {
  uint32_t h = 0;
  for (int i = 0; i < 256; ++i) {
    h = h * 31u + uint32_t(palette[3 * i]) * 4096u + uint32_t(palette[3 * i + 1]) * 64u +
        palette[3 * i + 2];
  }
  return h;
}

int shade_tables_build_step(const Palette* palette) {
  if (shade_tables.counter == 0) {
    uint32_t h = palette_hash(palette);
    // A build that stopped half-way leaves stale tables: only a completed one is reused.
    if (h == shade_tables.hash && h != 0 && shade_tables.complete) {
      shade_tables.counter = SHADE_LEVELS;
      spotlight_cached_radius = -1;
      return 1000;
    }
    shade_tables.hash = h;
    shade_tables.complete = 0;
    // A failed allocation needs no handling here, as lookups fall back to the plain search.
    colour_cache_begin(palette);
  }
  if (shade_tables.counter < SHADE_LEVELS) {
    build_table(shade_tables.counter++);
    if (shade_tables.counter == SHADE_LEVELS) shade_tables.complete = 1;
  }
  spotlight_cached_radius = -1;
  // Progress in thousandths: 31 after the first table, 968 after 31, and 1000 only when all are
  // built.
  return shade_tables.counter * 1000 / SHADE_LEVELS;
}

void shade_tables_prepare(const Palette* palette) {
  uint32_t h = palette_hash(palette);
  if (shade_tables.counter == SHADE_LEVELS && h == shade_tables.hash && h != 0) {
    spotlight_cached_radius = -1;
    return;
  }
  shade_tables.counter = 0;
  // The loop ends because each call either builds one more level or jumps straight to the full
  // count.
  while (shade_tables_build_step(palette) != 1000) {
  }
}

uint8_t shade(int level, uint8_t index) {
  if (level < 0) level = 0;
  if (level >= SHADE_LEVELS) return 0;
  return shade_tables.table[level][index];
}

void shade_tables_reset() {
  // The buffers must be freed before the next line overwrites their pointers.
  colour_cache_free();
  cache = ColourCache{};
  shade_tables = ShadeTables{};
  spotlight_cached_radius = -1;
}
