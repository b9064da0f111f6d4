// The scene units by scene number. A scene whose unit is not written yet shows a black screen
// for its whole time, so that the show's sequencing and timing hold.
#include <cstring>

#include "scenes/scene_credits.h"
#include "scenes/scene_opening.h"
#include "scenes/scene_driver.h"
#include "scenes/scene_midshot.h"
#include "video/frame_buffer.h"

namespace {
void black_init() {
  std::memset(draw_target, 0, FRAME_BYTES);
  present();
}
void black_frame(uint32_t, ScenePhase, int) {
  std::memset(draw_target, 0, FRAME_BYTES);
  present();
}
void black_cleanup() {}

constexpr SceneUnit scene_black = {black_init, black_frame, black_cleanup, nullptr};
}  // namespace

const SceneUnit* const scene_units[10] = {
    &scene_opening, &scene_black, &scene_black, &scene_black, &scene_midshot,
    &scene_black,   &scene_black, &scene_black, &scene_black, &scene_credits,
};
