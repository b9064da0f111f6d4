// The figure builder: appends the show's one character (hair, head, face, torso with emblem,
// legs, arms and held object, shadow) to the display list in painting phases and layers.
// The opening scene builds it once from show_seed; the helpers are exposed for tests.
#pragma once
#include <cstdint>

#include "effects/display_list.h"
#include "render/rng.h"

// Layers: the bit of the display list's draw mask that each group of primitives answers to
// (a scene that draws the mouth itself leaves out bit LAYER_MOUTH).
enum FigureLayer {
  LAYER_HAIR = 0,
  LAYER_HEAD = 1,
  LAYER_EYES = 2,
  LAYER_FOREHEAD = 3,
  LAYER_MOUTH = 4,
  LAYER_NECK = 5,
  LAYER_TORSO = 6,
  LAYER_EMBLEM = 7,
  LAYER_ARMS = 8,
  LAYER_HELD_OBJECT = 9,
  LAYER_HIP = 10,
  LAYER_LEGS = 11,
  LAYER_SHADOW = 12,
};

// The builder's generator; every random draw of a build comes from it, in a fixed order.
extern Rng figure_rng;

// 1 when built, 0 when the display list storage cannot be allocated.
int figure_build(uint32_t seed);

void figure_outline(int colour, int n, const DlPoint* points, int grow);
int point_in_polygon(int n, const DlPoint* points, int x, int y);
void scatter_strokes(int n, const DlPoint* points, int count, int angle, int spread, int len_min,
                     int len_max, int colour, int colour_range, int width);
void taper_quad(int x0, int y0, int x1, int y1, int w0, int w1, int grow, DlPoint out[4]);
void figure_limb(int x0, int y0, int x1, int y1, int w0, int w1, int colour_offset);
void radial_strokes(int cx, int cy, int radius, int count, int colour, int colour_range, int width);
void ellipse_points(int cx, int cy, int rx, int ry, int n, DlPoint* out);
// Angle of the vector (x, y) in 1024ths of a turn, 0..1023; 256 points along +y.
int vector_angle(int y, int x);
