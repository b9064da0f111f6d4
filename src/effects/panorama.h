// The street wall panorama: a 3156 x 200 picture of sky, broken wall top, panels, plaster,
// wall objects, the mural band and gravel, laid out from show_seed and rendered in 13 slices
// so that the opening scene can show progress. Built once, kept until exit; the wall views
// copy from it and redraw its description when zoomed.
#pragma once
#include <cstdint>

#include "effects/wall_objects.h"
#include "video/frame_buffer.h"

constexpr int PANORAMA_WIDTH = 3156;
constexpr int PANORAMA_HEIGHT = 200;
constexpr int PANORAMA_BYTES = PANORAMA_WIDTH * PANORAMA_HEIGHT;
constexpr int PANORAMA_STEPS = 13;
constexpr int PANORAMA_SLICE_WIDTH = 256;
constexpr int PANORAMA_SLICE_MARGIN = 32;  // columns drawn on either side of a slice
constexpr int WALL_OBJECT_CAPACITY = 900;
static_assert(PANORAMA_STEPS * PANORAMA_SLICE_WIDTH >= PANORAMA_WIDTH, "slices cover the wall");
static_assert(PANORAMA_SLICE_WIDTH + 2 * PANORAMA_SLICE_MARGIN == SCREEN_WIDTH);

// A Panorama is PANORAMA_BYTES palette indices, row-major with a stride of PANORAMA_WIDTH.
using Panorama = uint8_t;

struct WallRect {
  int left, top, right, bottom;
};
struct WallPoint {
  int x, y;
};

struct PanoramaState {
  Panorama* pixels;                  // null until the first step
  FrameBuffer* work;                 // draw target of the build steps, freed after the last
  int step;                          // -1 before the first step, then 0..13
  uint8_t wall_top[PANORAMA_WIDTH];  // sky rows above the wall per world column
  WallObject objects[WALL_OBJECT_CAPACITY];
  int object_count;
};

extern PanoramaState panorama;

// Tests: frees everything and returns to the state before the first step.
void panorama_reset();

int panorama_build_step();
const Panorama* panorama_get();
WallRect mural_rect();
WallPoint mural_anchor();
int wall_top_at(int x);

// The build's internal steps, exposed for tests.
void panorama_layout(uint32_t seed);
void place_objects(Rng& rng, int kind, int count, int wmin, int wmax, int hmin, int hmax, int ymin,
                   int ymax, int avoid);
void add_object(Rng& rng, int kind, int x, int y, int w, int h);
void render_slice(int step);
