// Scene 6, the stained-glass window: a mosaic of 56 cells with lead lines, a diamond, two round
// windows and a rose window, built once at the scene's start into an off-screen picture; each
// frame copies it, lays two slanted bands of light over it, makes its reds shimmer and plays
// chimes at random intervals. The scene table runs it through the driver protocol.
#pragma once
#include <cstdint>

#include "render/rng.h"
#include "scenes/scene_driver.h"
#include "video/frame_buffer.h"
#include "video/palette.h"

constexpr int WINDOW_CELLS = 56;
constexpr int MOSAIC_WIDTH = SCREEN_WIDTH / 2;  // the mosaic is computed at half resolution
constexpr int MOSAIC_HEIGHT = SCREEN_HEIGHT / 2;
constexpr int LEAD_COLOUR = 2;
constexpr int LIGHT_BAND_PERIOD = 96;  // columns from one band to the next

// One cell of the mosaic, on the half-resolution grid.
struct WindowCell {
  int32_t cx;     // 0..159
  int32_t cy;     // 0..99
  int32_t base;   // 128, 160 or 192
  int32_t shade;  // 13..22
};

// Scene 6's state, one record with one reset (scene6_reset, for tests). The design's scene6_palette
// and scene6_rng are scene6.palette and scene6.rng; the other fields keep the design's names.
struct Scene6State {
  Palette palette[PALETTE_BYTES];  // the standard palette, never changed
  Rng rng;
  FrameBuffer* window_image;  // the finished window; null when it could not be allocated
  WindowCell cells[WINDOW_CELLS];
  uint8_t warm_tint[256];
  uint8_t soft_tint[256];
  uint32_t chime_next;  // elapsed Tick of the next chime
};
extern Scene6State scene6;

// The five base colours a cell draws one of, and the chime's pitch steps.
constexpr int32_t window_base[5] = {128, 160, 192, 160, 128};
constexpr int32_t chime_scale[7] = {0, 3, 5, 7, 10, 12, 15};

void scene6_init();
void scene6_frame(uint32_t elapsed, ScenePhase phase, int progress);
void scene6_cleanup();

extern const SceneRow scene6_row;  // the scene's timing and functions, in the scene table

// The mosaic of `cells` with its lead lines into `out` (a whole FrameBuffer), each
// half-resolution pixel written as a 2x2 block; the sound is pumped after every row.
void window_mosaic(FrameBuffer* out, const WindowCell* cells);

// Remaps through `table` the pixels of draw_target inside the slanted bands of width `width`
// at offset `offset`: on row y the bands start at ((offset + y / 2) mod 96) - 96 and every 96
// columns after that. Nothing when width <= 0; from 96 on a band covers the whole row.
void light_bands(uint32_t offset, int32_t width, const uint8_t* table);

// The width of the narrower (warm) band layer at `elapsed`.
int32_t window_band_width(uint32_t elapsed, ScenePhase phase, int progress);

void scene6_reset();  // tests: the scene's state as at program start (frees the window)
