// The building blocks of the instrument generators: the shared sine table and noise generator,
// 32-bit phases, fixed-point envelopes and ramps, the two-pole resonator and the saturating
// output. Called by the generators in sine_instruments.cpp and noise_instruments.cpp; the sine
// table is filled by synth_tables_init (instrument_table.h).
#pragma once
#include <cstdint>

constexpr int SYNTH_SINE_SIZE = 4096;  // one turn; a phase's top 12 bits index it
constexpr int SYNTH_SINE_SHIFT = 20;   // phase >> 20 is the table index
constexpr uint32_t SYNTH_SINE_MASK = SYNTH_SINE_SIZE - 1;
static_assert(SYNTH_SINE_SIZE == 1 << (32 - SYNTH_SINE_SHIFT));

constexpr uint32_t SYNTH_LCG_SEED = 22222;  // the noise state at program load

// sin(i / 4096 of a turn) x 32767, truncated: 0, 32767 at 1024, -32767 at 3072.
extern int16_t SynthSine[SYNTH_SINE_SIZE];
// The noise generator's state, shared by every generator and never reseeded during a run.
extern uint32_t synth_lcg;

// The oscillator value of a phase (2^32 = one turn).
inline int32_t synth_sine_at(uint32_t phase) { return SynthSine[phase >> SYNTH_SINE_SHIFT]; }
// The sine at a table index that may have wrapped either way (taken modulo the table size).
inline int32_t synth_sine_wrapped(int32_t index) {
  return SynthSine[static_cast<uint32_t>(index) & SYNTH_SINE_MASK];
}

// trunc(frequency x 2^32 / rate): the phase step of a frequency in Hz at a sample rate.
uint32_t phase_increment(double frequency, int32_t rate);
// trunc(K / rate) for a stored K = frequency x 2^32.
uint32_t phase_increment_of(double k, int32_t rate);
// trunc(65536 x exp(-1 / (rate x tau))): the per-sample factor of an exponential decay with
// time constant tau seconds, in 1/65536 units.
int32_t decay_factor(int32_t rate, double tau);

// 0 up to lo, 4096 from hi on, linear ((x - lo) x 4096) / (hi - lo) in between.
int32_t ramp_q12(int32_t x, int32_t lo, int32_t hi);
// The attack, plateau and fade-out envelope in Q12: rises over [0, attack], falls over
// [fade_start, end].
int32_t envelope_q12(int32_t i, int32_t attack, int32_t fade_start, int32_t end);

inline int32_t clamp_sample(int32_t v) { return v < -32768 ? -32768 : v > 32767 ? 32767 : v; }

// Steps synth_lcg and returns its top 16 bits as a signed sample in -32768..32767.
int32_t lcg_noise();

// The three fixed-point exponential envelope updates (unsigned states).
inline uint32_t envelope_multiplicative(uint32_t env, int32_t factor) {
  return ((env >> 8) * static_cast<uint32_t>(factor)) >> 8;
}
inline uint32_t envelope_subtractive(uint32_t env, int32_t delta) {
  return env - (((env >> 12) * static_cast<uint32_t>(delta)) >> 4);
}
inline uint32_t envelope_sweep(uint32_t s, int32_t factor) {
  return (s * static_cast<uint32_t>(factor)) >> 16;
}

// A two-pole band-pass filter in Q12 with its last two outputs.
struct Resonator {
  int32_t a1;  // feedback of y1, Q12
  int32_t a2;  // feedback of y2, Q12
  int32_t b0;  // input gain, Q12, at least 1
  int32_t y1;  // previous output
  int32_t y2;  // output before that
};

constexpr int32_t RESONATOR_LIMIT = 200000;  // outputs are held within +-this

inline void resonator_clear(Resonator& r) { r = Resonator{}; }
// Sets the coefficients for centre f and bandwidth bw (Hz) with about `gain` at the centre;
// keeps the history.
void resonator_setup(Resonator& r, double f, double bw, int32_t rate, double gain);
int32_t resonator_step(Resonator& r, int32_t x);
