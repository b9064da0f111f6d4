// Lighting on palette indices: the nearest-colour search with its cache over the 6-bit RGB
// cube, tint tables, and the 32 shade tables the torch remaps pixels through. Built by the
// opening scene one table per frame; rebuilt only when the palette really changed.
#pragma once
#include <cstdint>

#include "video/palette.h"

constexpr int SHADE_LEVELS = 32;
constexpr int SHADE_IDENTITY = 4;  // levels 0..3 are brighter, 5..31 darker

struct ShadeTables {
  uint8_t table[SHADE_LEVELS][256];
  int counter;    // tables built so far, 0..32
  uint32_t hash;  // of the palette they are being or were built for
  int complete;   // all 32 were built for `hash`
};

extern ShadeTables shade_tables;

// The torch's cached profile radius: set to -1 whenever the tables are confirmed or rebuilt,
// so that the torch recomputes its profile.
extern int spotlight_cached_radius;

int colour_cache_begin(const Palette* palette);  // 1 with the cache, 0 searching uncached
void colour_cache_free();
uint8_t nearest_colour_search(int r, int g, int b);
uint8_t nearest_colour(int r, int g, int b);
void tint_table(uint8_t* out, int r, int g, int b, int amount);
uint32_t palette_hash(const Palette* palette);
int shade_tables_build_step(const Palette* palette);
void shade_tables_prepare(const Palette* palette);
uint8_t shade(int level, uint8_t index);

void shade_tables_reset();  // tests: no tables, no cache
