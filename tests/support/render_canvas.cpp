// Off-screen draw targets and picture comparisons for the pixel tests.
#include "support/render_canvas.h"

#include <cstring>
#include <sstream>

#include "core/alloc.h"

namespace {
constexpr size_t GUARD_BYTES = 4096;
constexpr uint8_t GUARD_PATTERN = 0xA5;
constexpr int DIFFS_SHOWN = 24;
}  // namespace

Canvas::Canvas() : buffer_(offscreen_alloc()), previous_(nullptr) {
  EXPECT_NE(buffer_, nullptr);
  previous_ = set_draw_target(buffer_);
}

Canvas::~Canvas() {
  set_draw_target(previous_);
  mem_free(buffer_);
}

void Canvas::clear() const { std::memset(buffer_, 0, FRAME_BYTES); }

GuardedCanvas::GuardedCanvas() : storage_(GUARD_BYTES * 2 + FRAME_BYTES, GUARD_PATTERN) {
  std::memset(storage_.data() + GUARD_BYTES, 0, FRAME_BYTES);
  previous_ = set_draw_target(storage_.data() + GUARD_BYTES);
}

GuardedCanvas::~GuardedCanvas() { set_draw_target(previous_); }

bool GuardedCanvas::guards_intact() const {
  for (size_t i = 0; i < GUARD_BYTES; ++i) {
    if (storage_[i] != GUARD_PATTERN) return false;
    if (storage_[GUARD_BYTES + FRAME_BYTES + i] != GUARD_PATTERN) return false;
  }
  return true;
}

testing::AssertionResult same_picture(const uint8_t* actual, const uint8_t* expected) {
  int differing = 0;
  std::ostringstream out;
  for (int i = 0; i < FRAME_BYTES; ++i) {
    if (actual[i] == expected[i]) continue;
    if (differing < DIFFS_SHOWN) {
      out << " (" << i % SCREEN_WIDTH << ", " << i / SCREEN_WIDTH << ") " << int{actual[i]} << "/"
          << int{expected[i]};
    }
    ++differing;
  }
  if (differing == 0) return testing::AssertionSuccess();
  return testing::AssertionFailure()
         << differing << " pixels differ, (x, y) actual/expected:" << out.str()
         << (differing > DIFFS_SHOWN ? " ..." : "");
}

testing::AssertionResult picture_is(const uint8_t* actual, int left, int top,
                                    std::initializer_list<const char*> rows, uint8_t ink) {
  std::vector<uint8_t> expected(FRAME_BYTES, 0);
  int y = top;
  for (const char* row : rows) {
    for (int x = left; *row; ++row, ++x) {
      if (*row == '#') expected[y * SCREEN_WIDTH + x] = ink;
    }
    ++y;
  }
  return same_picture(actual, expected.data());
}

int count_pixels(const uint8_t* picture, uint8_t colour) {
  int n = 0;
  for (int i = 0; i < FRAME_BYTES; ++i) n += picture[i] == colour;
  return n;
}
