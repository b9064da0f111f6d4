// The window's size at open, in whole steps of the display's 4:3.
#include "platform/window_fit.h"

#include <algorithm>

#include "core/machine.h"

WindowSize window_fit(int width, int height) {
  int steps = std::min(width / DISPLAY_ASPECT_WIDTH, height / DISPLAY_ASPECT_HEIGHT);
  steps = std::clamp(steps, SCREEN_WIDTH / DISPLAY_ASPECT_WIDTH,
                     WINDOW_WIDTH_MAX / DISPLAY_ASPECT_WIDTH);
  return WindowSize{DISPLAY_ASPECT_WIDTH * steps, DISPLAY_ASPECT_HEIGHT * steps};
}
