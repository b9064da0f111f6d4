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

struct CloseupState {
  Palette scene3_palette[PALETTE_BYTES];
  Rng scene3_rng;
  ShoutTrack scene3_shouts;
  FrameBuffer* closeup_view;  // the close-up without the mouth, null when it could not be made
  uint32_t strobe_until;      // elapsed Tick at which the current strobe ends, 0 for none
  int strobe_shout;           // the shout that started it
};
extern CloseupState scene3;

// An off-screen buffer with the wall zoomed to `scale` percent with the mural anchor at (x, y)
// and the figure over it at offset (x, y) and display-list scale `scale`, every layer but the
// mouth's; null when the buffer cannot be allocated. The caller frees it with mem_free.
FrameBuffer* closeup_build(int x, int y, int scale);

void scene3_init();
void scene3_frame(uint32_t elapsed, ScenePhase phase, int progress);
void scene3_cleanup();

extern const SceneUnit scene_closeup;

void closeup_reset();  // tests: the scene's state as at program start (frees the view)
