// The sine-based instruments: the phase-modulated tone (4), the double kick (5), the struck
// partials (6), the boom (10) and the shimmer (11). Each keeps its own state, restarted by the
// call for sample 0; per sample they use only integer arithmetic on SynthSine.
#include <cstdint>

#include "sound/instruments/instrument_generators.h"
#include "sound/instruments/synth_primitives.h"

namespace {
// Frequencies given as K = frequency x 2^32, so that a phase step is trunc(K / rate).
constexpr double FM_K_MODULATOR = 3531588398743.5522;  // 822.262 Hz
// The modulator runs at 1.4 times this carrier and the extra partial at 2.756 times, so
// transposing the tone means scaling all three constants.
constexpr double FM_K_CARRIER = 2522563141959.68;      // 587.33 Hz
constexpr double FM_K_PARTIAL = 6952184019240.878;     // 1618.68148 Hz
constexpr double KICK_K_LOW = 163208757248.0;          // 38 Hz
constexpr double KICK_K_HIGH = 322122547200.0;         // 75 Hz
constexpr double BOOM_K_ONE_HZ = 4294967296.0;         // 1 Hz

// Full scale for both envelopes of the tone: gen_fm_tone's shift by 10 turns it into 16384 for the
// amplitude, its shift by 12 into 4096 for the modulation depth.
constexpr uint32_t FM_ENVELOPE_START = 1u << 24;
constexpr int32_t FM_FADE_IN = 40;  // samples

constexpr uint32_t HIT_ENVELOPE_START = 1u << 20;

struct Partial {
  double frequency;  // Hz
  double tau;        // decay time constant, s
  int32_t amplitude;
};
constexpr Partial STRUCK_PARTIAL_TABLE[STRUCK_PARTIALS] = {
    {196.0, 0.07, 1000},  // fundamental, longest ring
    {431.0, 0.045, 700},
    {887.0, 0.026, 480},
    {1529.0, 0.013, 300},  // brightest, shortest
};

// Held as the excess over the floor, so the sweep can decay to 0 and leave the pitch at 26 Hz.
constexpr int32_t BOOM_SWEEP_START = 16384;  // 64 Hz above the floor, in 1/256 Hz
constexpr int32_t BOOM_SWEEP_FLOOR = 6656;   // 26 Hz in 1/256 Hz
static_assert((BOOM_SWEEP_START + BOOM_SWEEP_FLOOR) / 256 == 90);

struct ShimmerPartial {
  double carrier;     // Hz
  double modulation;  // Hz
  int32_t amplitude;
};
constexpr ShimmerPartial SHIMMER_PARTIAL_TABLE[SHIMMER_PARTIALS] = {
    {1318.5, 3.1, 900}, {1978.7, 4.3, 600}, {2637.0, 5.2, 520},
    {3639.0, 6.1, 380}, {3968.7, 7.3, 300}, {5498.1, 2.2, 180},
};
// About 0.163 of a turn, so the partials swell at different moments.
constexpr uint32_t SHIMMER_MODULATOR_OFFSET = 700000000;  // phase lag between partials' modulators
constexpr int32_t SHIMMER_GAIN_BIAS = 20000;

int16_t to_sample(int32_t v) { return static_cast<int16_t>(clamp_sample(v)); }

struct FmToneState {
  FmToneSetup setup;
  uint32_t env1, env2;  // amplitude and modulation depth
  uint32_t pa, pb, pc;
};
struct DoubleKickState {
  DoubleKickSetup setup;
  uint32_t env, phase;
};
struct StruckPartialsState {
  StruckPartialsSetup setup;
  uint32_t phase[STRUCK_PARTIALS];
  uint32_t env[STRUCK_PARTIALS];
};
struct BoomState {
  BoomSetup setup;
  uint32_t env, sweep, phase;
};
struct ShimmerState {
  ShimmerSetup setup;
};

// Pieces of a note continue from these states, so they must arrive in order and without gaps once
// sample 0 has set them up.
FmToneState fm;
DoubleKickState kick;
StruckPartialsState struck;
BoomState boom;
ShimmerState shimmer;
}  // namespace

// d1 and d2 are the complements that envelope_subtractive takes off. At 22050 Hz decay_factor
// gives 65533 and 65530, so they are 3 and 6, and the modulation depth fades about twice as fast
// as the amplitude.
FmToneSetup fm_tone_setup(int32_t rate) {
  return FmToneSetup{
      .d1 = 65536 - decay_factor(rate, 1.1),
      .d2 = 65536 - decay_factor(rate, 0.5),
      .inc_a = phase_increment_of(FM_K_MODULATOR, rate),
      .inc_b = phase_increment_of(FM_K_CARRIER, rate),
      .inc_c = phase_increment_of(FM_K_PARTIAL, rate),
  };
}

void gen_fm_tone(int16_t* destination, int32_t first, int32_t count, int32_t rate) {
  if (first == 0) {
    fm = FmToneState{.setup = fm_tone_setup(rate),
                     .env1 = FM_ENVELOPE_START,
                     .env2 = FM_ENVELOPE_START,
                     .pa = 0,
                     .pb = 0,
                     .pc = 0};
  }
  const FmToneSetup& c = fm.setup;
  for (int32_t n = 0; n < count; ++n) {
    const int32_t i = first + n;
    fm.pa += c.inc_a;
    const int32_t s1 = synth_sine_at(fm.pa);
    // The depth falls from 3580 towards 380 table steps, about 0.87 to 0.09 of a 4096-step turn,
    // so the tone starts bright and grows plainer.
    const int32_t depth = ((static_cast<int32_t>(fm.env2 >> 12) * 3200) >> 12) + 380;
    const int32_t m = (s1 * depth) >> 15;
    fm.pb += c.inc_b;
    fm.pc += c.inc_c;
    // The offset m can push the index below 0 or past 4095, hence the masking lookup.
    const int32_t s2 = synth_sine_wrapped(static_cast<int32_t>(fm.pb >> 20) + m);
    const int32_t s3 = synth_sine_at(fm.pc) >> 2;
    int32_t v = ((s2 + s3) * static_cast<int32_t>(fm.env1 >> 10)) >> 14;
    // Silences sample 0 and halves sample 20, so the note does not begin with a step.
    if (i < FM_FADE_IN) v = v * i / FM_FADE_IN;
    destination[n] = to_sample(v / 2);
    fm.env1 = envelope_subtractive(fm.env1, c.d1);
    fm.env2 = envelope_subtractive(fm.env2, c.d2);
  }
}

DoubleKickSetup double_kick_setup(int32_t rate) {
  return DoubleKickSetup{
      .attack = rate / 250,
      .sweep_len = rate / 8,
      .delay = rate * 24 / 100,
      .inc_a = phase_increment_of(KICK_K_LOW, rate),
      .inc_b = phase_increment_of(KICK_K_HIGH, rate),
      .decay = decay_factor(rate, 0.09),
  };
}

void gen_double_kick(int16_t* destination, int32_t first, int32_t count, int32_t rate) {
  if (first == 0) kick = DoubleKickState{.setup = double_kick_setup(rate), .env = 0, .phase = 0};
  const DoubleKickSetup& c = kick.setup;
  // Dividing by 4096 first keeps the later product with the ramp within 32 bits. At 11025 Hz the
  // step is 3519, and the pitch glides from 75 Hz to about 38 Hz in 1378 samples.
  const uint32_t sweep_step = (c.inc_b - c.inc_a) >> 12;
  for (int32_t n = 0; n < count; ++n) {
    const int32_t i = first + n;
    const bool second_hit = i >= c.delay;
    const int32_t j = second_hit ? i - c.delay : i;
    // True at sample 0 and again at the delay, 2646 samples in at 11025 Hz. The second hit
    // replaces what is left of the first, as both use the same envelope and phase.
    if (j == 0) {
      kick.env = HIT_ENVELOPE_START;
      kick.phase = 0;
    }
    kick.phase += c.inc_b - static_cast<uint32_t>(ramp_q12(j, 0, c.sweep_len)) * sweep_step;
    const int32_t s = synth_sine_at(kick.phase);
    int32_t v;
    // The envelope waits at its full value during the attack, so the ramp hands over to the decay
    // at 4096 without a jump.
    if (j < c.attack) {
      v = (s * ((j * 4096) / c.attack)) >> 12;
    } else {
      v = (s * static_cast<int32_t>(kick.env >> 8)) >> 12;
      kick.env = envelope_multiplicative(kick.env, c.decay);
    }
    if (second_hit) v = v * 7 / 10;
    destination[n] = to_sample(v / 2);
  }
}

StruckPartialsSetup struck_partials_setup(int32_t rate) {
  StruckPartialsSetup c{};
  for (int k = 0; k < STRUCK_PARTIALS; ++k) {
    c.inc[k] = phase_increment(STRUCK_PARTIAL_TABLE[k].frequency, rate);
    c.factor[k] = decay_factor(rate, STRUCK_PARTIAL_TABLE[k].tau);
  }
  c.click = rate / 300;
  return c;
}

void gen_struck_partials(int16_t* destination, int32_t first, int32_t count, int32_t rate) {
  if (first == 0) {
    struck = StruckPartialsState{.setup = struck_partials_setup(rate), .phase = {}, .env = {}};
    for (int k = 0; k < STRUCK_PARTIALS; ++k) {
      struck.env[k] = static_cast<uint32_t>(STRUCK_PARTIAL_TABLE[k].amplitude) * 4096;
    }
  }
  const StruckPartialsSetup& c = struck.setup;
  for (int32_t n = 0; n < count; ++n) {
    const int32_t i = first + n;
    int32_t acc = 0;
    for (int k = 0; k < STRUCK_PARTIALS; ++k) {
      struck.phase[k] += c.inc[k];
      acc += (synth_sine_at(struck.phase[k]) * static_cast<int32_t>(struck.env[k] >> 12)) >> 10;
      struck.env[k] = envelope_multiplicative(struck.env[k], c.factor[k]);
    }
    // At 22050 Hz this draws noise for the first 73 samples only. The noise state is shared, so
    // another click length would also change what the later noise instruments produce.
    if (i < c.click) acc += lcg_noise() / 3;
    destination[n] = to_sample(acc / 2);
  }
}

// unit is the phase step of 1/256 Hz, 1521 at 11025 Hz; the opening sum 16384 + 6656 = 23040 times
// that is about 90 Hz.
BoomSetup boom_setup(int32_t rate) {
  return BoomSetup{
      .amp_factor = decay_factor(rate, 0.9),
      .pitch_factor = decay_factor(rate, 0.35),
      .unit = phase_increment_of(BOOM_K_ONE_HZ, rate) >> 8,
  };
}

void gen_boom(int16_t* destination, int32_t first, int32_t count, int32_t rate) {
  if (first == 0) {
    boom = BoomState{.setup = boom_setup(rate),
                     .env = HIT_ENVELOPE_START,
                     .sweep = BOOM_SWEEP_START,
                     .phase = 0};
  }
  const BoomSetup& c = boom.setup;
  for (int32_t n = 0; n < count; ++n) {
    boom.phase += (boom.sweep + BOOM_SWEEP_FLOOR) * c.unit;
    const int32_t v = (synth_sine_at(boom.phase) * static_cast<int32_t>(boom.env >> 8)) >> 12;
    boom.env = envelope_multiplicative(boom.env, c.amp_factor);
    // Truncation takes at least 1 off a non-zero sweep, so it reaches 0 within 16384 samples,
    // before the 27562-sample note ends, and the pitch settles on the floor.
    boom.sweep = envelope_sweep(boom.sweep, c.pitch_factor);
    destination[n] = to_sample(v / 2);
  }
}

ShimmerSetup shimmer_setup(int32_t rate) {
  ShimmerSetup c{};
  for (int k = 0; k < SHIMMER_PARTIALS; ++k) {
    c.inc_a[k] = phase_increment(SHIMMER_PARTIAL_TABLE[k].carrier, rate);
    c.inc_b[k] = phase_increment(SHIMMER_PARTIAL_TABLE[k].modulation, rate);
  }
  c.attack = rate * 6 / 10;
  return c;
}

void gen_shimmer(int16_t* destination, int32_t first, int32_t count, int32_t rate) {
  // The phases follow from the sample index, so the increments are the whole state.
  if (first == 0) shimmer = ShimmerState{.setup = shimmer_setup(rate)};
  const ShimmerSetup& c = shimmer.setup;
  for (int32_t n = 0; n < count; ++n) {
    const int32_t i = first + n;
    const uint32_t ui = static_cast<uint32_t>(i);
    int32_t acc = 0;
    for (int k = 0; k < SHIMMER_PARTIALS; ++k) {
      // The product with the index wraps modulo 2^32, which drops whole turns and gives the same
      // phase as adding the increment sample by sample.
      const int32_t s = (synth_sine_at(c.inc_a[k] * ui) * SHIMMER_PARTIAL_TABLE[k].amplitude) >> 10;
      const uint32_t modulator =
          c.inc_b[k] * ui + static_cast<uint32_t>(k) * SHIMMER_MODULATOR_OFFSET;
      // g runs from -12767 to 52767, so a partial briefly returns inverted. The largest product
      // with s is about 1.52e9; a table amplitude above 1271 could overflow it.
      const int32_t g = synth_sine_at(modulator) + SHIMMER_GAIN_BIAS;
      acc += (g * s) >> 16;
    }
    // Rises over 0.6 s, starts to fall at 1 s and reaches 0 at 3 s, the length given in
    // instrument_table.
    const int32_t env = envelope_q12(i, c.attack, rate, 3 * rate);
    destination[n] = to_sample((acc * env) >> 12);
  }
}
