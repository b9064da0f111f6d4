// Random numbers and hashes for procedural content: the xoshiro128** generator that every
// effect and scene owns an instance of, ranged draws, the stateless hashes used for lattice
// noise and per-object variation, and the show-wide master seed `show_seed`.
#pragma once
#include <bit>
#include <cstdint>

// xoshiro128** state. Valid once rng_seed has run on it; never all zero after seeding.
struct Rng {
  uint32_t s0;
  uint32_t s1;
  uint32_t s2;
  uint32_t s3;
};

// The master seed from which every generator of procedural content seeds its own Rng (XOR a
// constant of its own). It is SHOW_SEED_START when the program starts; the opening scene's
// set-up calls show_seed_reset before anything draws a random number.
extern uint32_t show_seed;
constexpr uint32_t SHOW_SEED_START = 1;
constexpr uint32_t SHOW_SEED = 0x05EB0A1D;  // 99289629

void show_seed_reset();  // show_seed = SHOW_SEED
void rng_reset();        // show_seed = SHOW_SEED_START, as at program start; tests call it

// Fills the four words from a Weyl counter started at `seed`, mixed by a 32-bit finaliser.
void rng_seed(Rng& rng, uint32_t seed);

inline uint32_t rng_next(Rng& rng) {
  const uint32_t result = std::rotl(rng.s1 * 5u, 7) * 9u;
  const uint32_t t = rng.s1 << 9;
  rng.s2 ^= rng.s0;
  rng.s3 ^= rng.s1;
  rng.s1 ^= rng.s2;
  rng.s0 ^= rng.s3;
  rng.s2 ^= t;
  rng.s3 = std::rotl(rng.s3, 11);
  return result;
}

// High 32 bits of the unsigned 64-bit product.
constexpr uint32_t mul_high32(uint32_t a, uint32_t b) {
  return static_cast<uint32_t>((uint64_t{a} * uint64_t{b}) >> 32);
}

// A value in [0, n), one state step per draw and no rejection; 0 without a step when n = 0.
inline uint32_t rng_below(Rng& rng, uint32_t n) {
  if (n == 0) return 0;
  return mul_high32(rng_next(rng), n);
}

// A value in [lo, hi], both ends included; lo without a step when hi <= lo. The width wraps
// at 32 bits, so the full int32 range gives lo after one step.
inline int32_t rng_range(Rng& rng, int32_t lo, int32_t hi) {
  if (hi <= lo) return lo;
  const uint32_t width = static_cast<uint32_t>(hi) - static_cast<uint32_t>(lo) + 1u;
  return static_cast<int32_t>(static_cast<uint32_t>(lo) + rng_below(rng, width));
}

// The integer hash known as lowbias32; hash32(0) = 0.
constexpr uint32_t hash32(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7FEB352Du;
  x ^= x >> 15;
  x *= 0x846CA68Bu;
  x ^= x >> 16;
  return x;
}

// A repeatable choice per lattice position (x, y) and seed; all arithmetic wraps at 32 bits.
constexpr uint32_t hash_lattice(int32_t x, int32_t y, uint32_t seed) {
  const uint32_t h = hash32(static_cast<uint32_t>(y) + seed * 0x85EBCA77u);
  return hash32((static_cast<uint32_t>(x) * 0x9E3779B1u) ^ h);
}
