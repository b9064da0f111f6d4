// Scene 2, the painting: the figure is sprayed onto the right end of the wall record by record
// in display-list order, paced by an eased clock, with a spray-can mark the torch leans toward
// and three kinds of spray sound; once complete, two cues sound and its reds and blues glow.
// The scene table runs it through the driver protocol.
#pragma once
#include <cstdint>

#include "render/rng.h"
#include "scenes/scene_driver.h"
#include "video/frame_buffer.h"
#include "video/palette.h"

constexpr uint32_t PAINT_START_TICK = 49;  // the painting clock starts here
constexpr uint32_t PAINT_TICKS = 1890;     // and its fraction reaches 1 at 49 + 1890
constexpr uint32_t PAINT_END_TICK = PAINT_START_TICK + PAINT_TICKS;  // 1939
constexpr int PAINT_WALL_COLUMN = 2588;      // the wall window: the right end, the mural
constexpr int PAINT_EMPTY_WALL_COLOUR = 74;  // the wall without a panorama
constexpr int PAINT_SCALE = 100;             // the figure's size on the wall
constexpr int PAINT_TORCH_RADIUS = 132;

// Scene 2's state, one record with one reset (scene2_reset, for tests). The design's
// scene2_palette, scene2_rng and scene2_canvas are scene2.palette, scene2.rng and scene2.canvas;
// the other fields keep the design's names.
struct Scene2State {
  Palette palette[PALETTE_BYTES];
  Palette glow_palette[PALETTE_BYTES];  // the palette with the reds and blues glowing
  Rng rng;
  FrameBuffer* canvas;                           // the wall with the painting so far, or null
  int32_t* paint_times;                          // paint_count + 1 cumulative weights, or null
  int paint_count;                               // display-list records when the scene started
  int painted_count;                             // records painted so far
  int marker_x, marker_y;                        // the spray-can mark
  int figure_anchor_x, figure_anchor_y;          // where figure point (0, 0) lies on the screen
  int light_target_x, light_target_y;            // the middle of the mural
  int light_x16, light_y16;                      // the smoothed torch, in sixteenths of a pixel
  uint32_t next_tone11, next_tone8, next_tone7;  // each spray sound waits until then
};
extern Scene2State scene2;

void scene2_init();
void scene2_frame(uint32_t elapsed, ScenePhase phase, int progress);
void scene2_cleanup();

extern const SceneRow scene2_row;  // the scene's timing and functions, in the scene table

// The painting's weight of one record: 4 for the first phase, else 1 for a line and 5 for any
// other kind.
int32_t paint_weight(uint8_t kind, uint8_t phase);

// How far the painting has got at `elapsed`, in the units of the cumulative weights: the
// eased fraction of `total` (the last weight sum).
int32_t paint_target(uint32_t elapsed, int32_t total);

void scene2_reset();  // tests: the scene's state as at program start
