// Scene 3, the close-up: the figure's face on the wall at 300 %, built once into an off-screen
// view, under a trembling torch. Four times it shouts: the mouth opens with the envelope, the
// picture turns red, strobes black with crackles, and the first three shouts are cut short
// when their strobe ends. The scene table runs it through the driver protocol.
#pragma once
#include <cstdint>

#include "effects/shout.h"
#include "render/rng.h"
#include "scenes/scene_driver.h"
#include "video/frame_buffer.h"
#include "video/palette.h"

// Scene 3's state, one record with one reset (scene3_reset, for tests). The design's
// scene3_palette, scene3_rng and scene3_shouts are scene3.palette, scene3.rng and scene3.shouts;
// the other fields keep the design's names.
struct Scene3State {
  Palette palette[PALETTE_BYTES];
  Rng rng;
  ShoutTrack shouts;
  FrameBuffer* closeup_view;  // the close-up without the mouth, null when it could not be made
  uint32_t strobe_until;      // elapsed Tick at which the current strobe ends, 0 for none
  int strobe_shout;           // the shout that started it
};
extern Scene3State scene3;

// An off-screen buffer with the wall zoomed to `scale` percent with the mural anchor at (x, y)
// and the figure over it at offset (x, y) and display-list scale `scale`, every layer but the
// mouth's; null when the buffer cannot be allocated. The caller frees it with mem_free.
FrameBuffer* closeup_build(int x, int y, int scale);

void scene3_init();
void scene3_frame(uint32_t elapsed, ScenePhase phase, int progress);
void scene3_cleanup();

extern const SceneRow scene3_row;  // the scene's timing and functions, in the scene table

void scene3_reset();  // tests: the scene's state as at program start (frees the view)
