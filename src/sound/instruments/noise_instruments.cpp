// The noise and formant instruments: band-passed noise bursts (7), the hiss (8), the voice (9)
// and the rumble (12). All draw from synth_lcg, one value per sample, so their output depends
// on running after the instruments before them. The voice alone recomputes its filters in
// floating point, once every 64 samples.
#include <cstdint>

#include "sound/instruments/instrument_generators.h"
#include "sound/instruments/synth_primitives.h"

namespace {
constexpr double HISS_K_TREMOLO = 98784247808.0;   // 23 Hz x 2^32
constexpr double VOICE_K_VIBRATO = 24910810316.8;  // 5.8 Hz x 2^32
constexpr double RUMBLE_K_PULSE = 37366215475.2;   // 8.7 Hz x 2^32
constexpr double TWO_POW_32 = 4294967296.0;

constexpr int32_t BURST_LEVEL_PERIOD = 256;   // samples between level draws
constexpr int32_t VOICE_CONTROL_PERIOD = 64;  // samples between pitch and formant updates
constexpr int32_t VOICE_LIMIT = 12000;        // the soft limit's knee
constexpr int32_t VOICE_SQUARE = 2500;        // the square added to the sawtooth

// One formant of the voice: its centre glides linearly from `start` by -`glide` Hz over the note.
struct Formant {
  double start, glide, bandwidth, gain;
};
constexpr Formant VOICE_FORMANTS[3] = {
    {820.0, 380.0, 110.0, 1.0},   // first formant
    {1180.0, 380.0, 130.0, 0.7},  // second formant
    {2900.0, 80.0, 200.0, 0.35},  // third formant
};

int16_t to_sample(int32_t v) { return static_cast<int16_t>(clamp_sample(v)); }

struct NoiseBurstsState {
  EnvelopeShape shape;
  Resonator r1, r2;
  int32_t level;
};
struct HissState {
  EnvelopeShape shape;
  uint32_t inc;
  int32_t lp1, lp2;
};
struct VoiceState {
  EnvelopeShape shape;
  Resonator r[3];
  uint32_t vib_inc;
  uint32_t osc_phase, osc_inc;
  int32_t jitter;
};
struct RumbleState {
  EnvelopeShape shape;
  Resonator r;
  uint32_t mod_inc;
  int32_t lp;
};

// Each generator has one static state that its pieces share. A note must therefore start at sample
// 0 and continue in consecutive pieces; a skipped or repeated piece would put filters and noise
// out of step with the sample index.
NoiseBurstsState bursts;
HissState hiss;
VoiceState voice;
RumbleState rumble;

// The base pitch of the voice in Hz at t thousandths of the note: a rise, a slow creep, a fall.
double voice_base_pitch(int32_t t) {
  // The rise meets the creep at 310 Hz for t = 90. The creep reaches about 328 Hz by t = 700, and
  // the fall then ends near 214 Hz.
  if (t < 90) return t * 130.0 / 90.0 + 180.0;
  if (t < 700) return (t - 90) * 0.03 + 310.0;
  return 328.0 - (t - 700) * 0.38;
}

// Runs at the start of each 64-sample block, before that sample's noise draw, and sets the pitch
// step and filter coefficients that gen_voice uses unchanged until the next block.
void voice_control_update(int32_t i, int32_t rate) {
  const int32_t t = i * 1000 / voice.shape.end;
  double f = voice_base_pitch(t);
  // Reads the noise state without stepping it, so the control update adds no draw to the one per
  // sample.
  const int32_t lcg_bits = static_cast<int32_t>((synth_lcg >> 20) & 255);
  // A running average with weight 7/8 on the past: a reading of 255 from rest gives 127 / 8 = 15.
  // The value cannot leave -128..127, so the division by 9000 below keeps the drift under 1.5
  // percent.
  voice.jitter = (voice.jitter * 7 + lcg_bits - 128) / 8;
  const int32_t vibrato = synth_sine_at(voice.vib_inc * static_cast<uint32_t>(i));
  // The last factor is 1/32768, so the full sine swing moves the pitch by about 4 percent either
  // way.
  f = f * (1 + vibrato * 0.04 * 3.0517578125e-05);
  f = f * (1 + voice.jitter / 9000.0);
  const double u = t / 1000.0;
  for (int k = 0; k < 3; ++k) {
    const Formant& formant = VOICE_FORMANTS[k];
    resonator_setup(voice.r[k], formant.start - formant.glide * u, formant.bandwidth, rate,
                    formant.gain);
  }
  voice.osc_inc = static_cast<uint32_t>(static_cast<int64_t>(f * TWO_POW_32 / rate));
}
}  // namespace

// At 22050 Hz this gives attack 441, a fade from 8269 and end 11025, which matches the 500 ms in
// instrument_table. A length changed in only one of the two places would leave the fade ending
// away from the last sample.
EnvelopeShape noise_bursts_shape(int32_t rate) {
  return EnvelopeShape{.attack = rate / 50, .fade_start = rate / 2 - rate / 8, .end = rate / 2};
}
EnvelopeShape hiss_shape(int32_t rate) {
  const int32_t end = rate * 12 / 10;
  return EnvelopeShape{.attack = rate * 3 / 100, .fade_start = end - rate * 15 / 100, .end = end};
}
EnvelopeShape voice_shape(int32_t rate) {
  const int32_t end = rate * 32 / 10;
  return EnvelopeShape{.attack = rate * 8 / 100, .fade_start = end - rate * 9 / 10, .end = end};
}
EnvelopeShape rumble_shape(int32_t rate) {
  const int32_t end = (3 * rate) / 2;
  return EnvelopeShape{.attack = rate / 5, .fade_start = end - rate * 4 / 10, .end = end};
}

uint32_t hiss_tremolo_increment(int32_t rate) { return phase_increment_of(HISS_K_TREMOLO, rate); }
uint32_t voice_vibrato_increment(int32_t rate) { return phase_increment_of(VOICE_K_VIBRATO, rate); }
uint32_t rumble_pulse_increment(int32_t rate) { return phase_increment_of(RUMBLE_K_PULSE, rate); }

// Keeps a quarter of the excess beyond the knee, so 20000 becomes 14000. Three filters held to
// +-200000 sum to at most 600000, which comes out as 159000; times an envelope of 4096 that fits
// 32 bits, while the unlimited sum would not.
int32_t voice_soft_limit(int32_t y) {
  if (y > VOICE_LIMIT) return (y - VOICE_LIMIT) / 4 + VOICE_LIMIT;
  if (y < -VOICE_LIMIT) return (y + VOICE_LIMIT) / 4 - VOICE_LIMIT;
  return y;
}

void gen_noise_bursts(int16_t* destination, int32_t first, int32_t count, int32_t rate) {
  if (first == 0) {
    bursts = NoiseBurstsState{.shape = noise_bursts_shape(rate), .r1 = {}, .r2 = {}, .level = 0};
    resonator_setup(bursts.r1, 3200.0, 1400.0, rate, 1.0);
    resonator_setup(bursts.r2, 6500.0, 2600.0, rate, 0.6);
  }
  const EnvelopeShape& e = bursts.shape;
  for (int32_t n = 0; n < count; ++n) {
    const int32_t i = first + n;
    const int32_t x = lcg_noise() / 2;
    // The level comes from the state lcg_noise has just stepped, without a further draw. Testing i
    // rather than n keeps the result independent of where the pieces are cut.
    if (i % BURST_LEVEL_PERIOD == 0) {
      // Bit 10 of the masked state is always clear: levels 1024..2047 or 3072..4095.
      bursts.level = static_cast<int32_t>(((synth_lcg >> 6) & 0x0BFF) + 0x400);
    }
    const int32_t y = resonator_step(bursts.r1, x) + resonator_step(bursts.r2, x);
    const int32_t env = envelope_q12(i, e.attack, e.fade_start, e.end);
    // Envelope and level are combined first, to at most 4095, so the product with the two filters'
    // sum, at most 400000, stays below 2^31.
    destination[n] = to_sample((((env * bursts.level) >> 12) * y) >> 12);
  }
}

void gen_hiss(int16_t* destination, int32_t first, int32_t count, int32_t rate) {
  if (first == 0) {
    hiss = HissState{
        .shape = hiss_shape(rate), .inc = hiss_tremolo_increment(rate), .lp1 = 0, .lp2 = 0};
  }
  const EnvelopeShape& e = hiss.shape;
  for (int32_t n = 0; n < count; ++n) {
    const int32_t i = first + n;
    const int32_t x = lcg_noise();
    // Two one-pole low-passes are each subtracted from their input, leaving the high part: a
    // constant 1000 gives h1 = 500, 250, 125 and so dies away.
    hiss.lp1 += (x - hiss.lp1) >> 1;
    const int32_t h1 = x - hiss.lp1;
    hiss.lp2 += (h1 - hiss.lp2) >> 1;
    const int32_t h2 = h1 - hiss.lp2;
    const int32_t trem = (synth_sine_at(hiss.inc * static_cast<uint32_t>(i)) >> 6) + 3600;
    const int32_t env = envelope_q12(i, e.attack, e.fade_start, e.end);
    destination[n] = to_sample(((((env * trem) >> 12) * h2) >> 12) / 2);
  }
}

void gen_voice(int16_t* destination, int32_t first, int32_t count, int32_t rate) {
  if (first == 0) {
    voice = VoiceState{.shape = voice_shape(rate),
                       .r = {},
                       .vib_inc = voice_vibrato_increment(rate),
                       .osc_phase = 0,
                       .osc_inc = 0,
                       .jitter = 0};
  }
  const EnvelopeShape& e = voice.shape;
  for (int32_t n = 0; n < count; ++n) {
    const int32_t i = first + n;
    // Must come before the oscillator step: at sample 0 the state still holds a zero increment and
    // filters without coefficients.
    if (i % VOICE_CONTROL_PERIOD == 0) voice_control_update(i, rate);
    voice.osc_phase += voice.osc_inc;
    const int32_t noise = lcg_noise() / 5;
    // The sawtooth rises from -16384 to 16383 over a turn. The square works against it, +2500 in
    // the first half and -2500 in the second, so the sum stays within -13884..13883.
    int32_t buzz = static_cast<int32_t>(voice.osc_phase >> 17) - 16384;
    buzz += voice.osc_phase < 0x80000000u ? VOICE_SQUARE : -VOICE_SQUARE;
    const int32_t x = (noise + buzz) / 2;
    int32_t y = 0;
    for (Resonator& r : voice.r) y += resonator_step(r, x);
    y = voice_soft_limit(y);
    const int32_t env = envelope_q12(i, e.attack, e.fade_start, e.end);
    destination[n] = to_sample((env * y) >> 12);
  }
}

void gen_rumble(int16_t* destination, int32_t first, int32_t count, int32_t rate) {
  if (first == 0) {
    rumble = RumbleState{
        .shape = rumble_shape(rate), .r = {}, .mod_inc = rumble_pulse_increment(rate), .lp = 0};
    resonator_setup(rumble.r, 310.0, 120.0, rate, 0.8);
  }
  const EnvelopeShape& e = rumble.shape;
  for (int32_t n = 0; n < count; ++n) {
    const int32_t i = first + n;
    const int32_t x = lcg_noise() / 2;
    rumble.lp += (x - rumble.lp) >> 3;
    const int32_t s = synth_sine_at(rumble.mod_inc * static_cast<uint32_t>(i));
    // The sine is rectified, so the gain peaks twice per modulator turn, about 17.4 times a
    // second, and moves between 2048 and 4095, half to nearly full in Q12.
    const int32_t p = (s < 0 ? -s : s) / 16 + 2048;
    const int32_t y = resonator_step(rumble.r, x) / 2;
    const int32_t env = envelope_q12(i, e.attack, e.fade_start, e.end);
    destination[n] = to_sample((((env * (rumble.lp + y)) >> 12) * p) >> 12);
  }
}
