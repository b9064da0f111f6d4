// Scene 0, the opening: fixes the show's seed, builds the text styles and the figure, then
// prepares the instruments, the panorama and the shade tables one slice per frame behind a
// progress ring; when all is ready (and not before 7 s) two cues sound, the ring swells and
// the picture fades out.
#pragma once
#include <cstdint>

#include "scenes/scene_driver.h"
#include "video/palette.h"

extern const SceneRow scene0_row;  // the scene's timing and functions, in the scene table

// Scene 0's state, one record with one reset (scene0_reset, for tests). The design's
// scene0_palette, scene0_shade_palette, scene0_done, scene0_ready_tick, scene0_shade_started and
// scene0_shade_progress are scene0.palette, scene0.shade_palette, scene0.done, scene0.ready_tick,
// scene0.shade_started and scene0.shade_progress.
struct Scene0State {
  Palette palette[PALETTE_BYTES];        // standard, shown throughout
  Palette shade_palette[PALETTE_BYTES];  // standard, the shade tables are built for it
  bool done;                             // the closing animation is over: the driver ends the scene
  uint32_t ready_tick;                   // elapsed when everything was ready, 0 = not yet
  bool shade_started;                    // never reset: a second showing builds nothing again
  int shade_progress;                    // never reset
};
extern Scene0State scene0;

// The shown value of the ring (0..1000) at `elapsed` for preparation target `b`.
uint32_t opening_ring_value(uint32_t elapsed, uint32_t b);

void scene0_reset();  // tests: the state at program start
