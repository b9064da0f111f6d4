// Value noise and the wall's textures: one-dimensional noise, a cached two-dimensional noise
// lattice, the grey plaster and the pale paint band. Both textures are keyed to world columns
// through texture_origin_x, which the wall drawers set while they draw.
#pragma once
#include <cstdint>

constexpr int LATTICE_MAX_CORNERS = 400;

// World x of screen column 0 while a wall drawer draws; 0 otherwise.
extern int32_t texture_origin_x;

struct NoiseLattice {
  int32_t cell;  // pixels per cell
  int32_t gx0;   // lattice column and row of the first corner
  int32_t gy0;
  int32_t w;                             // corners per row
  int32_t h;                             // rows actually filled
  uint16_t corner[LATTICE_MAX_CORNERS];  // each 0..255, row-major
};

struct WallTextureState {
  NoiseLattice lattice;
  int8_t shade[320];  // column shading of the last plaster fill
};

extern WallTextureState wall_texture;

void wall_texture_reset();

int noise1d(int32_t x, int32_t period, uint32_t seed);
void lattice_fill(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t cell, uint32_t seed);
int lattice_noise(int32_t x, int32_t y);
void plaster_fill(int x0, int y0, int x1, int y1, uint32_t seed, int base);
void pale_band_fill(int x0, int top, int x1, int bottom, uint32_t seed);
