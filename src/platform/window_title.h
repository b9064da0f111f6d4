// A window's title (SDL2 and Windows backends): the program's name, for a moment after a seek
// where the show is ("CORVANDEL 2:05 / 6:21 close-up and shouts"), and "(paused)" while the
// machine is paused, whoever paused it. Never drawn into the picture. The window thread calls
// window_title_update often (every pass or timer tick) and sets the title when it changed.
#pragma once
#include <chrono>
#include <cstdint>

struct WindowTitle {
  uint32_t seeks = 0;                                      // the seeks the title has told of
  std::chrono::steady_clock::time_point position_until{};  // the position shown until then
  char text[160] = {};                                     // the title set last, UTF-8
};

// Composes the title as it is now into `title.text`; true when it differs from the one set last.
bool window_title_update(WindowTitle& title);
// The window is new: its title is to be set again.
void window_title_reset(WindowTitle& title);
