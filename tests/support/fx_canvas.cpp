// Canvas, digests and state resets for the effects tests.
#include "fx_canvas.h"

#include <algorithm>

#include "effects/display_list.h"
#include "effects/graffiti.h"
#include "effects/graffiti_piece.h"
#include "effects/panorama.h"
#include "effects/wall_texture.h"
#include "support/test_platform.h"

// Each canvas remembers the draw target it replaced and puts it back when destroyed, so canvases
// that overlap must end in reverse order of creation.
FxCanvas::FxCanvas(uint8_t fill) : pixels_(FRAME_BYTES, fill) {
  previous_ = set_draw_target(pixels_.data());
}

FxCanvas::~FxCanvas() { set_draw_target(previous_); }

void FxCanvas::fill(uint8_t colour) { std::fill(pixels_.begin(), pixels_.end(), colour); }

int FxCanvas::count_not(uint8_t colour) const {
  return static_cast<int>(
      std::count_if(pixels_.begin(), pixels_.end(), [colour](uint8_t p) { return p != colour; }));
}

uint64_t fx_digest(const uint8_t* bytes, size_t count) {
  uint64_t h = 0xCBF29CE484222325ull;
  for (size_t i = 0; i < count; ++i) {
    // The XOR comes before the multiply, which makes this FNV-1a and not FNV-1; swapping them
    // changes the digests. An empty range returns the starting value.
    h ^= bytes[i];
    h *= 0x100000001B3ull;
  }
  return h;
}

// Compares state without drawing a number, so neither generator advances.
bool fx_same_rng(const Rng& a, const Rng& b) {
  return a.s0 == b.s0 && a.s1 == b.s1 && a.s2 == b.s2 && a.s3 == b.s3;
}

// Otherwise state left by one test could alter the next one's pixels, making digests depend on
// test order.
void fx_reset_all() {
  test_platform_install();
  rng_reset();
  graffiti_reset();
  wall_texture_reset();
  piece_mask_release();
  panorama_reset();
  display_list_reset();
}
