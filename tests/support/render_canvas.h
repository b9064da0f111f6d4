// Pixel-test support for the raster primitives and shape routines: an off-screen draw target
// for the length of a test, a guarded one that catches writes outside the 64000 bytes, and
// picture comparisons that name the pixels that differ.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "video/frame_buffer.h"

// Allocates a cleared FrameBuffer with offscreen_alloc and makes it the draw target; gives the
// previous target back and frees the buffer when it goes.
class Canvas {
 public:
  Canvas();
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  FrameBuffer* pixels() const { return buffer_; }
  uint8_t at(int x, int y) const { return buffer_[y * SCREEN_WIDTH + x]; }
  void clear() const;
  std::vector<uint8_t> copy() const { return {buffer_, buffer_ + FRAME_BYTES}; }

 private:
  FrameBuffer* buffer_;
  FrameBuffer* previous_;
};

// A draw target with guard bands of a known pattern before and after it, for drawing with
// coordinates far outside the screen; guards_intact says whether anything wrote past it.
class GuardedCanvas {
 public:
  GuardedCanvas();
  ~GuardedCanvas();
  GuardedCanvas(const GuardedCanvas&) = delete;
  GuardedCanvas& operator=(const GuardedCanvas&) = delete;

  bool guards_intact() const;

 private:
  std::vector<uint8_t> storage_;
  FrameBuffer* previous_;
};

// Equal pictures, or a failure listing the first differing pixels as (x, y) actual/expected.
testing::AssertionResult same_picture(const uint8_t* actual, const uint8_t* expected);

// The picture is `rows` drawn with its top-left character at (left, top), '#' for `ink` and
// '.' for 0, and 0 everywhere else on the screen.
testing::AssertionResult picture_is(const uint8_t* actual, int left, int top,
                                    std::initializer_list<const char*> rows, uint8_t ink);

int count_pixels(const uint8_t* picture, uint8_t colour);
