// The window's scaling mode and look: set from the command line, changed by the window's keys.
#include "platform/present_style.h"

#include <atomic>

namespace {
// Read by the window thread and the screenshot's, written by the window thread's keys.
std::atomic<PresentMode> style_mode{PresentMode::Sharp};
std::atomic<PresentLook> style_look{PresentLook::Clean};
}  // namespace

void window_style_choose(WindowStyle style) {
  style_mode.store(style.mode);
  style_look.store(style.look);
}

WindowStyle window_style() { return WindowStyle{style_mode.load(), style_look.load()}; }

WindowStyle window_style_next_mode() {
  PresentMode next = PresentMode::Sharp;
  switch (style_mode.load()) {
    case PresentMode::Sharp: next = PresentMode::Integer; break;
    case PresentMode::Integer: next = PresentMode::Nearest; break;
    case PresentMode::Nearest: next = PresentMode::Sharp; break;
  }
  style_mode.store(next);
  return window_style();
}

WindowStyle window_style_toggle_look() {
  style_look.store(style_look.load() == PresentLook::Clean ? PresentLook::Crt : PresentLook::Clean);
  return window_style();
}
