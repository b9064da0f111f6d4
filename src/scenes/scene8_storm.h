// Scene 8, the storm: the close-up of the figure in heavy rain, changed in place every frame
// as its paint runs (runs all over that grow in number, tears under the eyes, bleached rows),
// with lightning and thunder from time to time and the torch wandering over the face. The
// scene table runs it through the driver protocol.
#pragma once
#include <cstdint>

#include "render/rng.h"
#include "scenes/scene_driver.h"
#include "video/frame_buffer.h"
#include "video/palette.h"

// Scene 8's state, one record with one reset (scene8_reset, for tests). The design's scene8_palette
// and scene8_rng are scene8.palette and scene8.rng; the other fields keep the design's names.
struct Scene8State {
  Palette palette[PALETTE_BYTES];
  Rng rng;
  FrameBuffer* melting_view;  // the close-up, changed in place; null when it could not be made
  int tear_x[2];              // the eyes in the close-up
  int tear_y;
  uint8_t bleach_tint[256];  // remap toward a washed-out pale
  uint32_t flash_until;      // elapsed Tick up to which the current lightning lasts
  uint32_t next_flash;       // elapsed Tick of the next lightning
};
extern Scene8State scene8;

// Slides the column x of the melting view below row y down by n pixels (rows y + n .. 199 take
// the pixel n rows above). Nothing for x outside 0..319, y < 0, n < 1, y + n beyond row 199, or
// without a view.
void paint_run(int x, int y, int n);

void scene8_init();
void scene8_frame(uint32_t elapsed, ScenePhase phase, int progress);
void scene8_cleanup();

extern const SceneRow scene8_row;  // the scene's timing and functions, in the scene table

void scene8_reset();  // tests: the scene's state as at program start (frees the view)
