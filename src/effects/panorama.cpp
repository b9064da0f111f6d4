// The panorama build: layout (wall top with its dips, object placement) and the 13 slices,
// each rendered into a 320-column work buffer whose middle 256 columns are kept.
#include "effects/panorama.h"

#include <cstring>

#include "core/alloc.h"
#include "effects/graffiti_piece.h"
#include "effects/wall_texture.h"
#include "render/fixed.h"
#include "render/raster.h"
#include "sound/mix_ring.h"

// Turns show_seed into a finished wall picture one slice per call, so a caller can do other work
// in between. The first panorama_build_step allocates the buffers and runs panorama_layout, which
// fills wall_top and the object list; render_slice then draws from both, so the layout has to be
// complete before the first slice. The steps share the global panorama, whose step field records
// how far the build has come. panorama_get runs whatever steps remain and hands out the pixels.
PanoramaState panorama = {nullptr, nullptr, -1, {}, {}, 0};

namespace {

constexpr WallRect MURAL_RECT = {2642, 10, 2854, 186};
constexpr WallPoint MURAL_ANCHOR = {(MURAL_RECT.left + MURAL_RECT.right) / 2, 14};
static_assert(MURAL_ANCHOR.x == 2748);

// Objects keep clear of the mural rectangle widened like this.
constexpr WallRect AVOID_BOX = {MURAL_RECT.left - 8, 0, MURAL_RECT.right + 8,
                                MURAL_RECT.bottom + 6};
static_assert(AVOID_BOX.left == 2634 && AVOID_BOX.right == 2862 && AVOID_BOX.bottom == 192);
constexpr int AVOID_GROW = 6;      // an avoiding object's box grows this much on every side
constexpr int DIP_CLEARANCE = 10;  // dips keep this far from the avoid box
constexpr int DIP_COUNT = 6;

constexpr uint32_t LAYOUT_SEED = 865648;

// Size ranges are inclusive. ymin is the highest top row and ymax bounds the bottom edge, so y + h
// stays within ymax.
struct Placement {
  int kind, count, wmin, wmax, hmin, hmax, ymin, ymax, avoid;
};
// Row order is paint order: later kinds cover earlier ones. The rows also share one random stream,
// so changing a count or range moves the objects of the rows after it. The counts add up to 618,
// within WALL_OBJECT_CAPACITY.
constexpr Placement PLACEMENTS[] = {
    {OBJ_STREAK, 90, 2, 3, 20, 90, 10, 190, 0},            // vertical streaks
    {OBJ_PLATE, 20, 60, 150, 30, 70, 20, 180, 1},          // plates
    {OBJ_POSTER, 12, 30, 60, 26, 50, 50, 170, 1},          // posters
    {OBJ_PIECE_STYLE2, 12, 150, 200, 60, 80, 34, 180, 1},  // blocky pieces
    {OBJ_PIECE_STYLE3, 12, 130, 170, 42, 52, 30, 170, 1},  // pieces on panels
    {OBJ_PIECE_STYLE1, 10, 110, 150, 40, 50, 30, 170, 1},  // pieces in spray clouds
    {OBJ_PIECE_STYLE0, 34, 70, 120, 24, 40, 24, 176, 1},   // round-letter pieces
    {OBJ_TAG, 130, 30, 70, 8, 16, 26, 180, 1},             // tags
    {OBJ_THROWUP, 50, 30, 60, 8, 14, 26, 180, 1},          // throw-ups
    {OBJ_STAINS, 20, 50, 110, 30, 70, 30, 170, 0},         // stains
    {OBJ_BARE_PATCH, 60, 20, 80, 16, 56, 20, 182, 1},      // bare patches with cables
    {OBJ_HOLE, 18, 26, 90, 22, 66, 34, 176, 1},            // holes with cables
    {OBJ_CRACK, 150, 4, 4, 30, 100, 10, 150, 0},           // cracks
};

constexpr int SEAM_ROWS[3] = {52, 102, 152};
constexpr int BOLT_ROWS[4] = {27, 77, 127, 177};
constexpr int PANEL_WIDTH = 150;
constexpr int BOLT_SPACING = 75;
constexpr int GRAVEL_TOP = 186;

uint32_t below(Rng& rng, uint32_t n) { return rng_below(rng, n); }

// Boxes that merely touch do not overlap. For w = 100 the rejected x values are 2529 to 2867.
bool overlaps_avoid_box(int x, int y, int w, int h) {
  const int left = x - AVOID_GROW, top = y - AVOID_GROW;
  const int right = left + w + 2 * AVOID_GROW, bottom = top + h + 2 * AVOID_GROW;
  return left < AVOID_BOX.right && right > AVOID_BOX.left && top < AVOID_BOX.bottom &&
         bottom > AVOID_BOX.top;
}

// The base profile fills the whole array first, because the dips are merged into it by maximum.
void layout_wall_top(Rng& rng, uint32_t seed) {
  for (int i = 0; i < PANORAMA_WIDTH; ++i) {
    panorama.wall_top[i] = static_cast<uint8_t>(((noise1d(i, 37, seed) * 9) >> 8) +
                                                ((noise1d(i, 7, seed + 1) * 4) >> 8) + 3);
  }
  for (int k = 0; k < DIP_COUNT; ++k) {
    const int len = 50 + static_cast<int>(below(rng, 120));
    const int j0 = static_cast<int>(below(rng, static_cast<uint32_t>(PANORAMA_WIDTH - len)));
    // A rejected dip is not retried, so a wall may have fewer than six. With the clearance, the
    // span kept free is columns 2624 to 2871.
    if (j0 < AVOID_BOX.right + DIP_CLEARANCE && j0 + len > AVOID_BOX.left - DIP_CLEARANCE) {
      continue;  // it would come near the mural
    }
    const int depth = 26 + static_cast<int>(below(rng, 34));
    for (int t = 0; t < len; ++t) {
      const int j = j0 + t;
      // The sine shapes the dip along its length, and the hash adds -3 to 4 rows per column for a
      // ragged edge.
      const int e = (((fixed_sin(512 * t / len) >> 8) * depth) >> 8) +
                    static_cast<int>(hash_lattice(j, k, seed) & 7) - 3;
      // Taking the deeper value keeps overlapping dips from filling each other in.
      if (e > 0 && panorama.wall_top[j] < e) panorama.wall_top[j] = static_cast<uint8_t>(e);
    }
  }
}

// Tests world columns rather than buffer columns, so seams and bolts line up across slices. A bolt
// centred just outside the buffer is missed, but its visible rim would fall in the discarded
// margin.
void draw_panels(int view_x) {
  for (int col = 0; col < SCREEN_WIDTH; ++col) {
    const int e = view_x + col;
    if (e < 0 || e >= PANORAMA_WIDTH) continue;
    for (int row : SEAM_ROWS) {
      draw_target[row * SCREEN_WIDTH + col] =
          static_cast<uint8_t>(70 + (hash_lattice(e, row, show_seed) & 3));
    }
    if (e % PANEL_WIDTH == 0) {
      for (int row = 0; row < SCREEN_HEIGHT; ++row) draw_target[row * SCREEN_WIDTH + col] = 71;
    }
    // The remainder is 37, giving bolts at 37, 112, 187 and so on, two to a panel.
    if (e % BOLT_SPACING == BOLT_SPACING / 2) {
      for (int row : BOLT_ROWS) {
        raster_disc(col, row, 2, 3);
        raster_pixel(col + 1, row + 2, 88);
      }
    }
  }
}

void draw_sky_and_top(int view_x) {
  for (int col = 0; col < SCREEN_WIDTH; ++col) {
    const int j = view_x + col;
    if (j < 0 || j >= PANORAMA_WIDTH) continue;
    const int top = panorama.wall_top[j];
    for (int row = 0; row < top; ++row) {
      // sky_restore recognises open sky by this exact formula (row 30 gives 164), so the two must
      // change together.
      draw_target[row * SCREEN_WIDTH + col] = static_cast<uint8_t>(162 + row / 12);
    }
    draw_target[top * SCREEN_WIDTH + col] = 90;  // coping
    draw_target[(top + 1) * SCREEN_WIDTH + col] = 72;
    const uint32_t uj = static_cast<uint32_t>(j);
    if (top > 10 && hash32(show_seed + 31 * uj) % 23 == 0) {  // a broken rod
      wire_draw(col, top + 2, col + static_cast<int>(hash32(uj) % 9) - 4,
                top - static_cast<int>(hash32(uj + 7) % 10) - 6, 3);
    }
  }
}

void draw_gravel(int view_x) {
  for (int col = 0; col < SCREEN_WIDTH; ++col) {
    const int x = view_x + col;
    if (x < 0) continue;
    const int first = GRAVEL_TOP + ((noise1d(x, 23, show_seed + 9) * 8) >> 8);
    for (int row = first; row < SCREEN_HEIGHT; ++row) {
      // Halving both coordinates makes grains of 2 x 2 pixels, and hashing world columns keeps
      // them continuous between slices.
      const uint32_t q = hash_lattice(x >> 1, row >> 1, show_seed + 4);
      const int colour = (q & 3) == 0 ? static_cast<int>((q >> 4) & 7) + 78 : (q & 4) ? 68 : 3;
      draw_target[row * SCREEN_WIDTH + col] = static_cast<uint8_t>(colour);
    }
  }
}

void release_work_buffers() {
  mem_free(panorama.work);
  panorama.work = nullptr;
  piece_mask_release();
}

}  // namespace

void panorama_reset() {
  release_work_buffers();
  mem_free(panorama.pixels);
  panorama.pixels = nullptr;
  // Makes the next build step allocate and lay out again.
  panorama.step = -1;
  std::memset(panorama.wall_top, 0, sizeof panorama.wall_top);
  panorama.object_count = 0;
}

WallRect mural_rect() { return MURAL_RECT; }
WallPoint mural_anchor() { return MURAL_ANCHOR; }

// Columns off the wall report 0, meaning no sky rows.
int wall_top_at(int x) { return x >= 0 && x < PANORAMA_WIDTH ? panorama.wall_top[x] : 0; }

// When the list is full the object is dropped and no seed is drawn from rng. The stored seed stays
// with the object, which may be drawn in several slices.
void add_object(Rng& rng, int kind, int x, int y, int w, int h) {
  if (panorama.object_count >= WALL_OBJECT_CAPACITY) return;
  WallObject& o = panorama.objects[panorama.object_count++];
  o.kind = static_cast<int16_t>(kind);
  o.x = static_cast<int16_t>(x);
  o.y = static_cast<int16_t>(y);
  o.w = static_cast<int16_t>(w);
  o.h = static_cast<int16_t>(h);
  o.seed = rng_next(rng);
}

// Each attempt picks a new size as well as a new position. An object that hits the avoid box 40
// times is left out, so count is an upper limit.
void place_objects(Rng& rng, int kind, int count, int wmin, int wmax, int hmin, int hmax, int ymin,
                   int ymax, int avoid) {
  for (int i = 0; i < count; ++i) {
    for (int attempt = 0; attempt < 40; ++attempt) {
      const int w = wmin + static_cast<int>(below(rng, static_cast<uint32_t>(wmax - wmin + 1)));
      const int h = hmin + static_cast<int>(below(rng, static_cast<uint32_t>(hmax - hmin + 1)));
      const int x = static_cast<int>(below(rng, static_cast<uint32_t>(PANORAMA_WIDTH - w)));
      // Number of possible top rows: a plate with h = 70 has 180 - 20 - 70 + 1 = 91, so y is 20 to
      // 110. The floor of 1 below keeps the random range from being empty if h does not fit.
      const int rows = ymax - ymin - h + 1;
      const int y = ymin + static_cast<int>(below(rng, static_cast<uint32_t>(rows > 1 ? rows : 1)));
      if (avoid && overlaps_avoid_box(x, y, w, h)) continue;
      add_object(rng, kind, x, y, w, h);
      break;
    }
  }
}

void panorama_layout(uint32_t seed) {
  Rng rng;
  rng_seed(rng, seed ^ LAYOUT_SEED);
  panorama.object_count = 0;
  layout_wall_top(rng, seed);
  for (const Placement& p : PLACEMENTS) {
    place_objects(rng, p.kind, p.count, p.wmin, p.wmax, p.hmin, p.hmax, p.ymin, p.ymax, p.avoid);
  }
}

// Needs both buffers and a finished layout. Step 0 starts at world column -32, so buffer column 32
// is world column 0; step 12 starts at 3040 and runs past the wall's end, hence the range checks.
void render_slice(int step) {
  const int view_x = PANORAMA_SLICE_WIDTH * step - PANORAMA_SLICE_MARGIN;
  FrameBuffer* previous = set_draw_target(panorama.work);
  // Set to the slice's world position for the drawing and put back to 0 at the end, as the zoomed
  // view also does.
  texture_origin_x = view_x;
  plaster_fill(0, 0, SCREEN_WIDTH - 1, SCREEN_HEIGHT - 1, show_seed, 15);
  draw_panels(view_x);
  pale_band_fill(MURAL_RECT.left - view_x, 101, MURAL_RECT.right - view_x, 123, show_seed + 202);
  for (int i = 0; i < panorama.object_count; ++i) {
    const WallObject& o = panorama.objects[i];
    // The 60 columns of slack admit objects whose drawing may spill outside their box.
    if (o.x - 60 < view_x + SCREEN_WIDTH && view_x < o.x + o.w + 60) wall_object_draw(o, view_x);
  }
  // Sky and gravel come after the objects, covering whatever reaches above the wall top or into
  // the ground.
  draw_sky_and_top(view_x);
  draw_gravel(view_x);
  for (int row = 0; row < SCREEN_HEIGHT; ++row) {
    for (int col = PANORAMA_SLICE_MARGIN; col < PANORAMA_SLICE_MARGIN + PANORAMA_SLICE_WIDTH;
         ++col) {
      const int x = view_x + col;
      if (x < 0 || x >= PANORAMA_WIDTH) continue;
      panorama.pixels[row * PANORAMA_WIDTH + x] = panorama.work[row * SCREEN_WIDTH + col];
    }
  }
  sound_pump();
  set_draw_target(previous);
  texture_origin_x = 0;
}

// Returns progress in thousandths: 76 after the first slice, 923 after the twelfth, 1000 after the
// last. Failed allocation also returns 1000 so that polling loops end, but step stays -1 and a
// later call tries again.
int panorama_build_step() {
  if (panorama.step == -1) {
    if (!panorama.pixels) panorama.pixels = static_cast<Panorama*>(mem_calloc(PANORAMA_BYTES));
    if (!panorama.work) panorama.work = offscreen_alloc();
    if (!panorama.pixels || !panorama.work) {
      // Unavailable: keep nothing half-made, so that panorama_get reports no panorama.
      release_work_buffers();
      mem_free(panorama.pixels);
      panorama.pixels = nullptr;
      return 1000;
    }
    panorama_layout(show_seed);
    panorama.step = 0;
  }
  if (panorama.step >= PANORAMA_STEPS) return 1000;
  render_slice(panorama.step);
  ++panorama.step;
  if (panorama.step == PANORAMA_STEPS) release_work_buffers();
  return panorama.step * 1000 / PANORAMA_STEPS;
}

// Blocks until the build ends. Since 1000 can also mean failure, step decides whether the result
// is the picture or null. The pixels stay owned by panorama.
const Panorama* panorama_get() {
  while (panorama_build_step() != 1000 && panorama.pixels) {
  }
  return panorama.step >= PANORAMA_STEPS ? panorama.pixels : nullptr;
}
