// The window's size at open, in whole steps of the display's 4:3, following the screen.
#include "platform/window_fit.h"

#include "platform/present.h"

WindowSize window_fit(int width, int height) {
  const PresentWindowSize size = present_window_first_size(width, height, 1.0);
  return WindowSize{size.points_width, size.points_height};
}
