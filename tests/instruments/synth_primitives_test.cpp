// Synthesis primitives and the shared tables: the reference values of the sine and pitch
// tables, decay factors, resonator designs, ramps, the noise generator and the resonator.
#include <gtest/gtest.h>

#include "sound/instruments/instrument_table.h"
#include "sound/instruments/synth_primitives.h"

namespace {
// The tables and the noise state are globals shared by the tests, so each test starts from a reset
// and freshly built tables; the noise test relies on this for its exact first state.
class SynthPrimitives : public ::testing::Test {
 protected:
  void SetUp() override {
    instruments_reset();
    synth_tables_init();
  }
};

TEST_F(SynthPrimitives, SineTableRunsThroughItsExtremes) {
  EXPECT_EQ(SynthSine[0], 0);
  EXPECT_EQ(SynthSine[1024], 32767);
  EXPECT_EQ(SynthSine[2048], 0);
  EXPECT_EQ(SynthSine[3072], -32767);
  // Truncation toward zero: entry 1 is sin(2 pi / 4096) x 32767 = 50.26...
  EXPECT_EQ(SynthSine[1], 50);
  // Rounding down would give -51 here; truncation keeps the two halves of the wave symmetric.
  EXPECT_EQ(SynthSine[4095], -50);
}

TEST_F(SynthPrimitives, PitchTableValuesAndClamping) {
  // Pitch is a ratio with 256 as unison, doubling every 12 semitones: 7 gives 256 x 2^(7/12) =
  // 383.6, rounded to 384. Inputs outside -48..36 take the value of the nearer end.
  const struct {
    int32_t semitones, pitch;
  } cases[] = {
      {-48, 16}, {-24, 64},  {-12, 128}, {-2, 228}, {0, 256},   {7, 384},
      {12, 512}, {24, 1024}, {36, 2048}, {-60, 16}, {40, 2048},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pitch_from_semitones(c.semitones), c.pitch) << "semitones " << c.semitones;
  }
}

TEST_F(SynthPrimitives, PitchFromSemitonesBuildsTheTablesItself) {
  instruments_reset();
  // Index 48 holds semitone 0, since the table starts at -48. Spoiling it means 256 can only come
  // back if the call rebuilds the table.
  pitch_table[48] = 0;
  EXPECT_EQ(pitch_from_semitones(0), 256);
}

TEST_F(SynthPrimitives, WorkTotalAndProgressDivisor) {
  EXPECT_EQ(instrument_creation().work_total, 4104603);
  // Rounding the divisor up keeps the quotient below 1000 even when all work is done: 4104603 /
  // 4105 = 999.
  EXPECT_EQ(instrument_creation().work_total / 1000 + 1, 4105);
}

TEST_F(SynthPrimitives, DecayFactorWorkedValues) {
  // The factor is exp(-1 / (rate x seconds)) in 1/65536 units, truncated: exp(-1 / 1543.5) x 65536
  // = 65493.55.
  EXPECT_EQ(decay_factor(22050, 0.07), 65493);
  EXPECT_EQ(decay_factor(22050, 0.013), 65307);
  EXPECT_EQ(decay_factor(11025, 0.09), 65469);
}

TEST_F(SynthPrimitives, ResonatorSetupWorkedValuesKeepHistory) {
  // a2 depends on the bandwidth alone, exp(-2 pi 1400 / 22050) x 4096 = 2748; a1 follows the
  // cosine of the frequency's angle, so it turns negative above a quarter of the rate, as at 6500
  // Hz.
  const struct {
    double f, bw, gain;
    int32_t a1, a2, b0;
  } cases[] = {
      {3200.0, 1400.0, 1.0, 4108, 2748, 1171},   // noise bursts, first band
      {6500.0, 2600.0, 0.6, -1570, 1952, 1462},  // noise bursts, second band
      {310.0, 120.0, 0.8, 8021, 3958, 10},       // rumble
  };
  for (const auto& c : cases) {
    Resonator r{0, 0, 0, 123, -456};
    resonator_setup(r, c.f, c.bw, 22050, c.gain);
    EXPECT_EQ(r.a1, c.a1) << c.f;
    EXPECT_EQ(r.a2, c.a2) << c.f;
    EXPECT_EQ(r.b0, c.b0) << c.f;
    EXPECT_EQ(r.y1, 123);
    EXPECT_EQ(r.y2, -456);
  }
  // A vanishing input gain is raised to 1.
  Resonator quiet{};
  resonator_setup(quiet, 310.0, 120.0, 22050, 0.0);
  EXPECT_EQ(quiet.b0, 1);
}

TEST_F(SynthPrimitives, RampQ12) {
  // Inside the range the result is (x - lo) x 4096 / (hi - lo), truncated: 2 x 4096 / 5 = 1638. An
  // empty or reversed range becomes a step just above lo, with no division by zero.
  const struct {
    int32_t x, lo, hi, expected;
  } cases[] = {
      {5, 5, 10, 0},     {10, 5, 10, 4096}, {7, 5, 10, 1638}, {4, 5, 10, 0},
      {11, 5, 10, 4096}, {-3, 0, 10, 0},    {9, 0, 10, 3686}, {5, 5, 5, 0},
      {6, 5, 5, 4096},   {5, 8, 3, 0},      {8, 8, 3, 0},     {9, 8, 3, 4096},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ramp_q12(c.x, c.lo, c.hi), c.expected) << c.x << " in " << c.lo << ".." << c.hi;
  }
}

TEST_F(SynthPrimitives, ClampSample) {
  EXPECT_EQ(clamp_sample(40000), 32767);
  EXPECT_EQ(clamp_sample(-40000), -32768);
  EXPECT_EQ(clamp_sample(32767), 32767);
  EXPECT_EQ(clamp_sample(-32768), -32768);
  EXPECT_EQ(clamp_sample(-5), -5);
}

TEST_F(SynthPrimitives, LcgNoiseFromTheLoadState) {
  EXPECT_EQ(synth_lcg, 22222u);
  // The draw is the new state's upper 16 bits less 32768: 3643240405 >> 16 = 55591, giving 22823.
  EXPECT_EQ(lcg_noise(), 22823);
  EXPECT_EQ(synth_lcg, 3643240405u);
  // The next draw follows the same recurrence modulo 2^32.
  const uint64_t next = (uint64_t{3643240405u} * 1664525u + 1013904223u) % 4294967296u;
  EXPECT_EQ(lcg_noise(), static_cast<int32_t>(next >> 16) - 32768);
  EXPECT_EQ(synth_lcg, next);
}

TEST_F(SynthPrimitives, ResonatorPassThroughShiftsHistoryAndClamps) {
  // 4096 is a gain of 1.0, and zero feedback leaves the output equal to the input.
  Resonator r{0, 0, 4096, 0, 0};
  for (int32_t x : {1000, -7, 32767, -32768, 0}) {
    const int32_t previous = r.y1;
    EXPECT_EQ(resonator_step(r, x), x);
    EXPECT_EQ(r.y1, x);
    EXPECT_EQ(r.y2, previous);
  }
  EXPECT_EQ(resonator_step(r, 300000), 200000);
  EXPECT_EQ(resonator_step(r, -300000), -200000);
  // Feedback: y = (b0 x + a1 y1 - a2 y2) >> 12, shifted arithmetically (rounding down).
  Resonator f{4096, 2048, 1, 10, 4};
  // The sum is 32767, so the result is 7; the -1 input just keeps it from reaching 8.
  EXPECT_EQ(resonator_step(f, -1), (-1 + 4096 * 10 - 2048 * 4) >> 12);
  Resonator g{0, 0, 1, 0, 0};
  EXPECT_EQ(resonator_step(g, -1), -1);  // -1 >> 12 floors to -1
}

TEST_F(SynthPrimitives, SweepEnvelopeFallsToZero) {
  uint32_t s = 16384;
  // The bound ends the loop if the envelope sticks above zero, as rounding to nearest would make
  // it: 1 x 65519 / 65536 rounds back to 1.
  for (int n = 0; n < 200000 && s != 0; ++n) s = envelope_sweep(s, 65519);
  EXPECT_EQ(s, 0u);
}
}  // namespace
