// Synthesis primitives: phase steps, decay factors, ramps, the shared noise generator and the
// resonator. Floating point serves only to derive constants here; every per-sample operation
// is 32-bit integer arithmetic.
#include "sound/instruments/synth_primitives.h"

#include <cmath>

int16_t SynthSine[SYNTH_SINE_SIZE];
uint32_t synth_lcg = SYNTH_LCG_SEED;

namespace {
constexpr double TWO_POW_32 = 4294967296.0;
// The decimal constants of the resonator design, deliberately short of full precision.
constexpr double RESONATOR_PI = 3.14159265;
constexpr double RESONATOR_TWO_PI = 6.2831853;

constexpr uint32_t LCG_MULTIPLIER = 1664525;
constexpr uint32_t LCG_INCREMENT = 1013904223;

// Truncation toward zero of a non-negative step below 2^63, kept modulo 2^32.
uint32_t truncate_to_u32(double v) { return static_cast<uint32_t>(static_cast<int64_t>(v)); }
}  // namespace

uint32_t phase_increment_of(double k, int32_t rate) { return truncate_to_u32(k / rate); }

uint32_t phase_increment(double frequency, int32_t rate) {
  return phase_increment_of(frequency * TWO_POW_32, rate);
}

int32_t decay_factor(int32_t rate, double tau) {
  return static_cast<int32_t>(65536.0 * std::exp(-1.0 / (rate * tau)));
}

int32_t ramp_q12(int32_t x, int32_t lo, int32_t hi) {
  if (x <= lo) return 0;
  if (x >= hi) return 4096;
  // hi > x > lo here, so the width is positive; 64 bits keep any span exact.
  return static_cast<int32_t>((int64_t{x} - lo) * 4096 / (int64_t{hi} - lo));
}

int32_t envelope_q12(int32_t i, int32_t attack, int32_t fade_start, int32_t end) {
  return (ramp_q12(i, 0, attack) * (4096 - ramp_q12(i, fade_start, end))) >> 12;
}

int32_t lcg_noise() {
  synth_lcg = synth_lcg * LCG_MULTIPLIER + LCG_INCREMENT;
  return static_cast<int32_t>(synth_lcg >> 16) - 32768;
}

void resonator_setup(Resonator& r, double f, double bw, int32_t rate, double gain) {
  const double radius = std::exp(-RESONATOR_PI * bw / rate);
  const double theta = RESONATOR_TWO_PI * f / rate;
  r.a1 = static_cast<int32_t>(2.0 * radius * std::cos(theta) * 4096.0);
  r.a2 = static_cast<int32_t>(radius * radius * 4096.0);
  r.b0 = static_cast<int32_t>(2.0 * (1.0 - radius) * std::sin(theta) * 4096.0 * gain + 0.5);
  if (r.b0 < 1) r.b0 = 1;
}

int32_t resonator_step(Resonator& r, int32_t x) {
  // The sum wraps at 32 bits as the fixed-point machine's would; the inputs of the instruments
  // keep it far below that.
  const uint32_t acc = static_cast<uint32_t>(r.b0) * static_cast<uint32_t>(x) +
                       static_cast<uint32_t>(r.a1) * static_cast<uint32_t>(r.y1) -
                       static_cast<uint32_t>(r.a2) * static_cast<uint32_t>(r.y2);
  int32_t y = static_cast<int32_t>(acc) >> 12;
  if (y > RESONATOR_LIMIT) y = RESONATOR_LIMIT;
  if (y < -RESONATOR_LIMIT) y = -RESONATOR_LIMIT;
  r.y2 = r.y1;
  r.y1 = y;
  return y;
}
