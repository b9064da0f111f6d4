// The display list: record storage, appends, and the renderer that maps figure units to the
// screen and draws each primitive with the raster and shape routines.
#include "effects/display_list.h"

#include <cstring>

#include "core/alloc.h"
#include "effects/shapes.h"
#include "effects/wrap_math.h"
#include "render/raster.h"

DisplayList display_list = {};

int display_list_alloc() {
  if (!display_list.records) {
    display_list.records =
        static_cast<Primitive*>(mem_calloc(sizeof(Primitive) * DISPLAY_LIST_CAPACITY));
  }
  return display_list.records ? 1 : 0;
}

void display_list_reset() {
  mem_free(display_list.records);
  display_list = {};
}

Primitive* dl_add(int kind, int colour, int width) {
  if (!display_list.records || display_list.count >= DISPLAY_LIST_CAPACITY) return nullptr;
  Primitive* p = &display_list.records[display_list.count++];
  std::memset(p, 0, sizeof *p);
  p->kind = static_cast<uint8_t>(kind);
  p->colour = static_cast<uint8_t>(colour);
  p->width = static_cast<uint8_t>(width);
  p->layer = static_cast<uint8_t>(display_list.layer);
  p->phase = static_cast<uint8_t>(display_list.phase);
  return p;
}

void dl_polygon(int colour, int n, const DlPoint* points) {
  Primitive* p = dl_add(PRIM_POLYGON, colour, 0);
  if (!p) return;
  if (n > PRIMITIVE_MAX_VERTICES) n = PRIMITIVE_MAX_VERTICES;
  if (n < 0) n = 0;
  p->count = static_cast<uint8_t>(n);
  for (int i = 0; i < n; ++i) {
    p->coords[2 * i] = static_cast<int16_t>(points[i].x);
    p->coords[2 * i + 1] = static_cast<int16_t>(points[i].y);
  }
}

void dl_line(int colour, int width, int x0, int y0, int x1, int y1) {
  Primitive* p = dl_add(PRIM_LINE, colour, width);
  if (!p) return;
  p->coords[0] = static_cast<int16_t>(x0);
  p->coords[1] = static_cast<int16_t>(y0);
  p->coords[2] = static_cast<int16_t>(x1);
  p->coords[3] = static_cast<int16_t>(y1);
}

void dl_disc(int colour, int x, int y, int r) {
  Primitive* p = dl_add(PRIM_DISC, colour, 0);
  if (!p) return;
  p->coords[0] = static_cast<int16_t>(x);
  p->coords[1] = static_cast<int16_t>(y);
  p->coords[2] = static_cast<int16_t>(r);
}

void dl_ring(int colour, int x, int y, int inner, int outer) {
  Primitive* p = dl_add(PRIM_RING, colour, 0);
  if (!p) return;
  p->coords[0] = static_cast<int16_t>(x);
  p->coords[1] = static_cast<int16_t>(y);
  p->coords[2] = static_cast<int16_t>(inner);
  p->coords[3] = static_cast<int16_t>(outer);
}

namespace {
// Figure units to screen pixels: the arithmetic shift rounds toward minus infinity, so
// negative coordinates map consistently.
int32_t map_coord(int32_t offset, int32_t v, int32_t scale) {
  return wrap_add(offset, wrap_mul(v, scale) >> 8);
}
// A radius in figure units to pixels, rounded to nearest.
int32_t map_radius(int32_t v, int32_t scale) { return wrap_add(wrap_mul(v, scale), 128) >> 8; }
}  // namespace

void display_list_draw(int first, int last, uint32_t layer_mask, int ox, int oy, int scale) {
  if (!display_list.records) return;
  if (first < 0) first = 0;
  if (last > display_list.count) last = display_list.count;
  for (int i = first; i < last; ++i) {
    const Primitive& p = display_list.records[i];
    if (((layer_mask >> (p.layer & 31)) & 1) == 0) continue;
    const int16_t* c = p.coords;
    switch (p.kind) {
      case PRIM_POLYGON: {
        RasterPoint pts[PRIMITIVE_MAX_VERTICES];
        const int n = p.count <= PRIMITIVE_MAX_VERTICES ? p.count : PRIMITIVE_MAX_VERTICES;
        for (int k = 0; k < n; ++k) {
          pts[k].x = map_coord(ox, c[2 * k], scale);
          pts[k].y = map_coord(oy, c[2 * k + 1], scale);
        }
        raster_polygon(pts, n, p.colour);
        break;
      }
      case PRIM_LINE: {
        const int32_t width = wrap_add(wrap_mul(p.width, scale), 512) >> 10;
        thick_line(map_coord(ox, c[0], scale), map_coord(oy, c[1], scale),
                   map_coord(ox, c[2], scale), map_coord(oy, c[3], scale), width, p.colour);
        break;
      }
      case PRIM_DISC:
        raster_disc(map_coord(ox, c[0], scale), map_coord(oy, c[1], scale), map_radius(c[2], scale),
                    p.colour);
        break;
      case PRIM_RING:
        ring_fill(map_coord(ox, c[0], scale), map_coord(oy, c[1], scale), map_radius(c[2], scale),
                  map_radius(c[3], scale), p.colour);
        break;
      default: break;
    }
  }
}
