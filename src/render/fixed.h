// Fixed16 arithmetic, the sine table and integer square roots: the numeric toolkit shared by
// all geometry, animation and procedural generation. Pure functions over constant data; the
// effects and scenes call them inside per-pixel and per-vertex loops.
#pragma once
#include <cstdint>

// Signed 16.16 fixed point; 65536 is 1.0. Arithmetic wraps at 32 bits and never saturates.
using Fixed16 = int32_t;
constexpr Fixed16 FIXED_ONE = 1 << 16;

// Angles are integers in 1024ths of a turn; only their low 10 bits count.
constexpr int32_t ANGLE_STEPS = 1024;
constexpr int32_t ANGLE_MASK = ANGLE_STEPS - 1;
constexpr int32_t ANGLE_QUARTER = ANGLE_STEPS / 4;
constexpr int SINE_TABLE_SIZE = ANGLE_STEPS + ANGLE_QUARTER;  // 1280: a turn plus a quarter
static_assert((ANGLE_STEPS & ANGLE_MASK) == 0, "a turn must be a power of two of steps");

// Entry i = round(65536 * sin(2 pi i / 1024)); entries 1024..1279 repeat 0..255.
extern const Fixed16 SineTable[SINE_TABLE_SIZE];

// The signed 64-bit product shifted right by 16 (rounding towards minus infinity), truncated
// to 32 bits.
constexpr Fixed16 fixed_mul(Fixed16 a, Fixed16 b) {
  return static_cast<Fixed16>((int64_t{a} * int64_t{b}) >> 16);
}

inline Fixed16 fixed_sin(int32_t angle) { return SineTable[angle & ANGLE_MASK]; }
inline Fixed16 fixed_cos(int32_t angle) { return SineTable[(angle & ANGLE_MASK) + ANGLE_QUARTER]; }

// Bit-by-bit square root, floor(sqrt(n)), for any unsigned integer type; the shape routines
// use it on wider types where squared distances can pass 32 bits.
template <class U>
constexpr U isqrt_bits(U n) {
  U bit = U{1} << (sizeof(U) * 8 - 2);
  while (bit > n) bit >>= 2;
  U res = 0;
  while (bit != 0) {
    if (n >= res + bit) {
      n -= res + bit;
      res = (res >> 1) + bit;
    } else {
      res >>= 1;
    }
    bit >>= 2;
  }
  return res;
}

// floor(sqrt(n)) for every 32-bit n.
constexpr uint32_t isqrt(uint32_t n) { return isqrt_bits(n); }
