// Wall objects: everything on the street wall besides plaster and panels, as records with a
// kind, a box and a seed. The panorama build and the zoomed view draw them; each draw reseeds
// the object's private generator, so an object looks the same wherever it is drawn.
#pragma once
#include <cstdint>

#include "render/rng.h"

enum WallObjectKind : int16_t {
  OBJ_STREAK = 0,
  OBJ_PLATE = 1,
  OBJ_POSTER = 2,
  OBJ_PIECE_STYLE2 = 3,
  OBJ_PIECE_STYLE3 = 4,
  OBJ_PIECE_STYLE1 = 5,
  OBJ_PIECE_STYLE0 = 6,
  OBJ_TAG = 7,
  OBJ_THROWUP = 8,
  OBJ_BARE_PATCH = 9,
  OBJ_HOLE = 10,
  OBJ_CRACK = 11,
  OBJ_STAINS = 12,
};

struct WallObject {
  int16_t kind;
  int16_t x;  // left edge, world column
  int16_t y;  // top edge, row
  int16_t w;
  int16_t h;
  uint32_t seed;  // of the object's private generator
};

void wall_object_draw(const WallObject& object, int view_x);
void blob_draw(Rng& rng, int cx, int cy, int rx, int ry, int grow, int bevelled);
void wire_draw(int x0, int y0, int x1, int y1, int sag);
