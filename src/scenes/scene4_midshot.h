// Scene 4, the mid shot: the figure on the wall at 170 %, built once into an off-screen view,
// with a glowing ring on its chest that beats like a slowing heart (a deep sound, a flare, a
// wider torch and a shock wave per beat), sparks rising from the chest and a warm tint. The
// scene table runs it through the driver protocol.
#pragma once
#include <cstdint>

#include "effects/particles.h"
#include "render/rng.h"
#include "scenes/scene_driver.h"
#include "video/frame_buffer.h"
#include "video/palette.h"

constexpr int MIDSHOT_WAVES = 6;
constexpr int MIDSHOT_SPARKS = 360;

struct ShockWave {
  int active;
  int32_t radius;
};

// Scene 4's state, one record with one reset (scene4_reset, for tests). The design's scene4_palette
// and scene4_rng are scene4.palette and scene4.rng; the other fields keep the design's names.
struct Scene4State {
  Palette palette[PALETTE_BYTES];
  Rng rng;
  FrameBuffer* midshot_view;  // the wall and figure, null when it could not be allocated
  ParticleSet sparks;
  int sparks_ok;        // the spark set was created
  uint32_t beat_next;   // elapsed Tick of the next beat
  uint32_t beat_count;  // beats so far
  int32_t beat_glow;    // 256 at a beat, decaying
  ShockWave waves[MIDSHOT_WAVES];
};
extern Scene4State scene4;

void scene4_init();
void scene4_frame(uint32_t elapsed, ScenePhase phase, int progress);
void scene4_cleanup();

extern const SceneRow scene4_row;  // the scene's timing and functions, in the scene table

// The elapsed Tick of the beat after one at `elapsed`: the interval grows from 74 to about 106.
uint32_t midshot_beat_after(uint32_t elapsed);

void scene4_reset();  // tests: the scene's state as at program start (frees the view and sparks)
