// 32-bit wrapping arithmetic for the effects: the drawing and generation rules multiply and add
// in 32 bits and wrap, which signed C++ arithmetic must not do.
#pragma once
#include <cstdint>

inline int32_t wrap_mul(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
inline int32_t wrap_add(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
