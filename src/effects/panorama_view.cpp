// The window on the finished panorama and the night sky put back after lighting.
#include "effects/panorama_view.h"

#include <algorithm>
#include <cstring>

#include "effects/shade_tables.h"
#include "video/frame_buffer.h"

namespace {
constexpr int SKY_FIRST_COLOUR = 162;  // the sky colour of row r is 162 + r / 12
constexpr int SKY_ROWS_PER_COLOUR = 12;
constexpr int SKY_RESTORE_LEVEL = 31;  // the darkest shade short of black
}  // namespace

void panorama_blit(const Panorama* pano, int x) {
  if (!pano) return;
  x = std::clamp(x, 0, PANORAMA_VIEW_MAX_X);
  for (int y = 0; y < SCREEN_HEIGHT; ++y) {
    std::memcpy(draw_target + y * SCREEN_WIDTH, pano + y * PANORAMA_WIDTH + x, SCREEN_WIDTH);
  }
}

void sky_restore(int x) {
  const Panorama* pano = panorama_get();
  if (!pano || picture_dropped()) return;  // part of the light, left out as the light is
  for (int i = 0; i < SCREEN_WIDTH; ++i) {
    const int64_t column = int64_t(x) + i;
    if (column < 0 || column >= PANORAMA_WIDTH) continue;
    const int top = wall_top_at(int(column));
    for (int r = 0; r < top; ++r) {
      const uint8_t sky = uint8_t(SKY_FIRST_COLOUR + r / SKY_ROWS_PER_COLOUR);
      if (pano[r * PANORAMA_WIDTH + column] == sky) {
        draw_target[r * SCREEN_WIDTH + i] = shade(SKY_RESTORE_LEVEL, sky);
      }
    }
  }
}
