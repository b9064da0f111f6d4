// Test support for the effects: a 320x200 canvas that becomes the draw target for its
// lifetime, pixel digests, and comparisons of whole pictures.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "render/rng.h"
#include "video/frame_buffer.h"

class FxCanvas {
 public:
  explicit FxCanvas(uint8_t fill = 0);
  ~FxCanvas();
  FxCanvas(const FxCanvas&) = delete;
  FxCanvas& operator=(const FxCanvas&) = delete;

  uint8_t at(int x, int y) const { return pixels_[y * SCREEN_WIDTH + x]; }
  uint8_t* data() { return pixels_.data(); }
  const std::vector<uint8_t>& pixels() const { return pixels_; }
  void fill(uint8_t colour);
  int count_not(uint8_t colour) const;  // pixels differing from colour

 private:
  std::vector<uint8_t> pixels_;
  FrameBuffer* previous_;
};

// FNV-1a 64 of a byte range.
uint64_t fx_digest(const uint8_t* bytes, size_t count);
inline uint64_t fx_digest(const std::vector<uint8_t>& bytes) {
  return fx_digest(bytes.data(), bytes.size());
}

bool fx_same_rng(const Rng& a, const Rng& b);

// Resets everything the effects keep between calls (word ring, textures, mask, lists).
void fx_reset_all();
