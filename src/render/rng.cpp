// The show-wide master seed and the seeding of Rng instances.
#include "render/rng.h"

uint32_t show_seed = SHOW_SEED_START;

void show_seed_reset() { show_seed = SHOW_SEED; }
void rng_reset() { show_seed = SHOW_SEED_START; }

namespace {
// Advances the Weyl counter w and mixes it with the MurmurHash3 32-bit finaliser.
uint32_t seed_step(uint32_t& w) {
  w += 0x9E3779B9u;
  uint32_t z = w;
  z ^= z >> 16;
  z *= 0x85EBCA6Bu;
  z ^= z >> 13;
  z *= 0xC2B2AE35u;
  z ^= z >> 16;
  return z;
}
}  // namespace

void rng_seed(Rng& rng, uint32_t seed) {
  uint32_t w = seed;
  rng.s0 = seed_step(w);
  rng.s1 = seed_step(w);
  rng.s2 = seed_step(w);
  rng.s3 = seed_step(w);
  if ((rng.s0 | rng.s1 | rng.s2 | rng.s3) == 0) rng.s0 = 1;
}
