// The window's presentation as the user chose it: the scaling mode and the look.
#pragma once
#include "platform/present.h"

// How the window draws the picture: chosen on the command line (/SCALE, /LOOK) before the window
// opens, then changed by the window's keys (F9 cycles the modes, F10 toggles the look).
struct WindowStyle {
  PresentMode mode = PresentMode::Sharp;
  PresentLook look = PresentLook::Clean;
};
void window_style_choose(WindowStyle style);
WindowStyle window_style();
// F9: sharp, integer, nearest, sharp again; F10: clean, crt, clean again. Each returns the new
// style.
WindowStyle window_style_next_mode();
WindowStyle window_style_toggle_look();
