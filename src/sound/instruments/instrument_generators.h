// The nine instrument generators. Each writes the samples first .. first + count - 1 of its
// instrument into destination[0 .. count - 1]; a call with first = 0 restarts its private
// state, later calls continue it, so one instrument's pieces must come in order. Called by the
// instrument creation (instrument_table.cpp); they share only SynthSine and synth_lcg.
#pragma once
#include <cstdint>

using Generator = void (*)(int16_t* destination, int32_t first, int32_t count, int32_t rate);

// Sine-based instruments (sine_instruments.cpp).
void gen_fm_tone(int16_t* destination, int32_t first, int32_t count, int32_t rate);
void gen_double_kick(int16_t* destination, int32_t first, int32_t count, int32_t rate);
void gen_struck_partials(int16_t* destination, int32_t first, int32_t count, int32_t rate);
void gen_boom(int16_t* destination, int32_t first, int32_t count, int32_t rate);
void gen_shimmer(int16_t* destination, int32_t first, int32_t count, int32_t rate);

// Noise and formant instruments (noise_instruments.cpp).
void gen_noise_bursts(int16_t* destination, int32_t first, int32_t count, int32_t rate);
void gen_hiss(int16_t* destination, int32_t first, int32_t count, int32_t rate);
void gen_voice(int16_t* destination, int32_t first, int32_t count, int32_t rate);
void gen_rumble(int16_t* destination, int32_t first, int32_t count, int32_t rate);

// The constants each generator derives from its rate when it restarts, exposed so that they
// can be checked against their reference values.

// An attack, plateau and fade-out envelope: rises over [0, attack], falls over [fade_start, end].
struct EnvelopeShape {
  int32_t attack;
  int32_t fade_start;
  int32_t end;
};

struct FmToneSetup {
  int32_t d1, d2;                // subtractive decay steps of the amplitude and the modulation
  uint32_t inc_a, inc_b, inc_c;  // modulator, carrier and partial phase steps
};
FmToneSetup fm_tone_setup(int32_t rate);

struct DoubleKickSetup {
  int32_t attack, sweep_len, delay;  // in samples
  uint32_t inc_a, inc_b;             // phase steps at the end and the start of the sweep
  int32_t decay;
};
DoubleKickSetup double_kick_setup(int32_t rate);

constexpr int STRUCK_PARTIALS = 4;
struct StruckPartialsSetup {
  uint32_t inc[STRUCK_PARTIALS];
  int32_t factor[STRUCK_PARTIALS];
  int32_t click;  // samples of noise at the start
};
StruckPartialsSetup struck_partials_setup(int32_t rate);

struct BoomSetup {
  int32_t amp_factor, pitch_factor;
  uint32_t unit;  // phase step of 1/256 Hz
};
BoomSetup boom_setup(int32_t rate);

constexpr int SHIMMER_PARTIALS = 6;
struct ShimmerSetup {
  uint32_t inc_a[SHIMMER_PARTIALS];  // carriers
  uint32_t inc_b[SHIMMER_PARTIALS];  // slow amplitude modulators
  int32_t attack;
};
ShimmerSetup shimmer_setup(int32_t rate);

EnvelopeShape noise_bursts_shape(int32_t rate);
EnvelopeShape hiss_shape(int32_t rate);
EnvelopeShape voice_shape(int32_t rate);
EnvelopeShape rumble_shape(int32_t rate);

uint32_t hiss_tremolo_increment(int32_t rate);   // 23 Hz
uint32_t voice_vibrato_increment(int32_t rate);  // 5.8 Hz
uint32_t rumble_pulse_increment(int32_t rate);   // 8.7 Hz

// The voice's soft limit above +-12000.
int32_t voice_soft_limit(int32_t y);
