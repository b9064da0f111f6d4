// The stained-glass window's mosaic by the plain search, the reference that the window's tests
// compare the scene's mosaic with and that its benchmark times beside it: every cell for every
// pixel, in cell order, the nearest distance taking the first cell on ties, square roots by
// floating point (a second way to the same integer roots).
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "scenes/scene6_window.h"
#include "video/frame_buffer.h"

// Writes the whole 320x200 mosaic (each half-resolution pixel as a 2x2 block) into `out`.
inline void window_reference_mosaic(uint8_t* out, const WindowCell* cells) {
  for (int y = 0; y < MOSAIC_HEIGHT; ++y) {
    for (int x = 0; x < MOSAIC_WIDTH; ++x) {
      long d1 = 1000000, d2 = 1000000;
      int k = 0;
      for (int i = 0; i < WINDOW_CELLS; ++i) {
        const long d =
            long(x - cells[i].cx) * (x - cells[i].cx) + long(y - cells[i].cy) * (y - cells[i].cy);
        if (d < d1) {
          d2 = d1;
          d1 = d;
          k = i;
        } else if (d < d2) {
          d2 = d;
        }
      }
      const long v =
          long(std::floor(std::sqrt(double(d2)))) - long(std::floor(std::sqrt(double(d1))));
      const int c = v < 1 ? LEAD_COLOUR : int(cells[k].base + cells[k].shade - 9 + std::min(v, 9L));
      uint8_t* p = out + 2 * y * SCREEN_WIDTH + 2 * x;
      p[0] = p[1] = p[SCREEN_WIDTH] = p[SCREEN_WIDTH + 1] = uint8_t(c);
    }
  }
}
