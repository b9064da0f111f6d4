// Scene 7, the dawn: the finished painting on the right end of the wall, lit by a small
// flickering light at its foot, a bell tolling louder every 231 Ticks, a slanted shadow
// sweeping across, and the night tint turning to a warm dawn while the darkness lifts. The
// scene table runs it through the driver protocol.
#pragma once
#include <cstdint>

#include "scenes/scene_driver.h"
#include "video/frame_buffer.h"
#include "video/palette.h"

constexpr uint32_t DAWN_TOLL_TICKS = 231;  // a toll every this many Ticks
constexpr int DAWN_WALL_COLUMN = 2588;     // the same window on the wall as the painting
constexpr int DAWN_CANDLE_DROP = 84;       // the light stands this far below the anchor
constexpr int DAWN_LIGHT_RADIUS = 128;

// Scene 7's state, one record with one reset (scene7_reset, for tests). The design's scene7_palette
// is scene7.palette; the other fields keep the design's names.
struct Scene7State {
  Palette palette[PALETTE_BYTES];
  FrameBuffer* wall_view;  // the wall with the figure, or null
  int figure_anchor_x, figure_anchor_y;
  int candle_y;
  uint8_t shadow_tint[256];  // every colour pulled toward a deep night blue
  int last_toll;             // the last toll number, -1 before the first
};
extern Scene7State scene7;

void scene7_init();
void scene7_frame(uint32_t elapsed, ScenePhase phase, int progress);
void scene7_cleanup();

extern const SceneRow scene7_row;  // the scene's timing and functions, in the scene table

// The dawn value at `elapsed`: 0 at the start, 255 at the end of the scene.
int dawn_value(uint32_t elapsed);
// The darkness outside the light (shade level, 32 = black) for dawn value f.
int dawn_darkness(int f);
// The last column of row y in the shadow at elapsed a (-1: none of the row).
int dawn_shadow_edge(uint32_t elapsed, int y);

// The palette level and tint of one frame before the fades.
struct DawnColour {
  int level;
  int tint_r, tint_g, tint_b, amount;
};
DawnColour dawn_colour(int f);

void scene7_reset();  // tests: the scene's state as at program start
