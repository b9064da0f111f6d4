// Scene 1, the night pan: after a dark pause a torch switches on with a click, flickers, and
// wanders over the street wall while the view pans from its left end to its right end, rain
// falling through the light; at the end the light settles and grows on the wall where the
// figure will be painted, and the rain stops. Low murmurs sound now and then.
#pragma once
#include <cstdint>

#include "effects/panorama.h"
#include "render/rng.h"
#include "scenes/scene_driver.h"
#include "video/palette.h"

extern const SceneRow scene1_row;  // the scene's timing and functions, in the scene table

constexpr int PAN_LAST_COLUMN = 2588;  // the pan's last window: the mural in the middle
constexpr int PAN_TABLE_SIZE = PAN_LAST_COLUMN + 1;

// Scene 1's state, one record with one reset (scene1_reset, for tests). The design's
// scene1_palette, scene1_rng and scene1_panorama are scene1.palette, scene1.rng and
// scene1.panorama; the other fields keep the design's names.
struct Scene1State {
  Palette palette[PALETTE_BYTES];
  Rng rng;
  const Panorama* panorama;            // null when the wall could not be built
  uint32_t* pan_table;                 // PAN_TABLE_SIZE running weights, null when not allocated
  int light_target_x, light_target_y;  // where the light settles at the end
  int32_t light_x16, light_y16;        // the smoothed light, in sixteenths of a pixel
  int torch_on;
  uint32_t next_murmur;  // elapsed Tick of the next random sound
};
extern Scene1State scene1;

// The semitones of the murmurs, before the octave down.
extern const int murmur_pitch[6];

// The pan's weight at column i (1..2588): large where the pan lingers, at both ends.
int pan_weight(int i);
// The pan's column (0..2588) at `elapsed`: through pan_table, or ease curve 6 without it.
int scene1_pan_column(uint32_t elapsed);

void scene1_init();
void scene1_frame(uint32_t elapsed, ScenePhase phase, int progress);
void scene1_cleanup();

void scene1_reset();  // tests: frees the table and forgets everything
