// The figure's display list: vector primitives in figure units, appended by the figure builder
// and drawn by the painting, close-up, mid-shot, dawn and storm scenes at any offset and scale,
// in part (a range of records) or by layer (a bit mask).
#pragma once
#include <cstdint>

constexpr int DISPLAY_LIST_CAPACITY = 1600;
constexpr int PRIMITIVE_MAX_VERTICES = 8;

enum PrimitiveKind : uint8_t {
  PRIM_POLYGON = 0,
  PRIM_LINE = 1,
  PRIM_DISC = 2,
  PRIM_RING = 3,
};

struct Primitive {
  uint8_t kind;    // PrimitiveKind
  uint8_t colour;  // palette index
  uint8_t width;   // line width in quarter pixels (lines only)
  uint8_t layer;   // 0..31, one bit of the draw mask
  uint8_t phase;   // painting phase 0..5
  uint8_t count;   // polygon vertex count 1..8
  int16_t coords[16];
};
static_assert(sizeof(Primitive) == 38, "six bytes of fields and sixteen coordinate words");

// A point in figure units as the builder hands it over; only the low 16 bits are stored.
struct DlPoint {
  int32_t x;
  int32_t y;
};

struct DisplayList {
  Primitive* records;  // DISPLAY_LIST_CAPACITY records, or null before the first build
  int count;
  int layer;  // copied into every appended record
  int phase;  // likewise
};

extern DisplayList display_list;

// Allocates the storage if absent (kept until the program ends): 1 when present.
int display_list_alloc();
// Tests: frees the storage and clears the list.
void display_list_reset();

Primitive* dl_add(int kind, int colour, int width);
void dl_polygon(int colour, int n, const DlPoint* points);
void dl_line(int colour, int width, int x0, int y0, int x1, int y1);
void dl_disc(int colour, int x, int y, int r);
void dl_ring(int colour, int x, int y, int inner, int outer);

// Draws records first <= i < last whose layer bit is set in layer_mask, figure coordinate v
// landing at offset + ((v * scale) >> 8); scale 256 is one screen pixel per figure unit.
void display_list_draw(int first, int last, uint32_t layer_mask, int ox, int oy, int scale);
