// The nine generators: the constants they derive at their table rates, the shapes their
// descriptions promise (fade-in, restarts, sweeps, clicks, limits) and the independence of
// the result from the sizes of the pieces it is generated in.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "sound/instruments/instrument_generators.h"
#include "sound/instruments/instrument_table.h"
#include "sound/instruments/synth_primitives.h"

namespace {
using Samples = std::vector<int16_t>;

class InstrumentGenerators : public ::testing::Test {
 protected:
  void SetUp() override {
    instruments_reset();
    synth_tables_init();
  }
};

const InstrumentDef& entry(int number) { return instrument_table[number]; }

Samples generate(int number, int32_t count = -1) {
  const InstrumentDef& e = entry(number);
  Samples out(static_cast<size_t>(count < 0 ? instrument_sample_count(e) : count));
  e.generator(out.data(), 0, static_cast<int32_t>(out.size()), e.rate);
  return out;
}

// Every generated instrument in table order (the order the noise is drawn in), each produced in
// pieces whose sizes `next_piece` chooses.
template <typename PieceSize>
std::vector<Samples> generate_all(PieceSize next_piece) {
  std::vector<Samples> all;
  for (int number = INSTRUMENT_FIRST_GENERATED; number < INSTRUMENT_COUNT; ++number) {
    const InstrumentDef& e = entry(number);
    Samples out(static_cast<size_t>(instrument_sample_count(e)));
    const int32_t count = static_cast<int32_t>(out.size());
    for (int32_t filled = 0; filled < count;) {
      const int32_t piece = std::min(next_piece(), count - filled);
      e.generator(out.data() + filled, filled, piece, e.rate);
      filled += piece;
    }
    all.push_back(std::move(out));
  }
  return all;
}

// Distances between successive upward zero crossings from `from` to `to`; a sine that starts at
// phase 0 on `from` counts as crossing there.
std::vector<int> periods(const Samples& s, size_t from, size_t to) {
  std::vector<int> result;
  long last = s[from] == 0 && s[from + 1] > 0 ? static_cast<long>(from) : -1;
  for (size_t i = from + 1; i < to; ++i) {
    if (s[i - 1] < 0 && s[i] >= 0) {
      if (last >= 0) result.push_back(static_cast<int>(static_cast<long>(i) - last));
      last = static_cast<long>(i);
    }
  }
  return result;
}

int32_t peak_of(const Samples& s) {
  int32_t m = 0;
  for (int16_t v : s) m = std::max(m, v < 0 ? -int32_t{v} : int32_t{v});
  return m;
}

TEST_F(InstrumentGenerators, SineInstrumentConstantsAtTheirTableRates) {
  const FmToneSetup fm = fm_tone_setup(entry(4).rate);
  EXPECT_EQ(fm.d1, 3);
  EXPECT_EQ(fm.d2, 6);
  EXPECT_EQ(fm.inc_a, 160162739u);
  EXPECT_EQ(fm.inc_b, 114401956u);
  EXPECT_EQ(fm.inc_c, 315291792u);

  const DoubleKickSetup kick = double_kick_setup(entry(5).rate);
  EXPECT_EQ(kick.attack, 44);
  EXPECT_EQ(kick.sweep_len, 1378);
  EXPECT_EQ(kick.delay, 2646);
  EXPECT_EQ(kick.inc_a, 14803515u);
  EXPECT_EQ(kick.inc_b, 29217464u);
  EXPECT_EQ(kick.decay, 65469);

  const StruckPartialsSetup struck = struck_partials_setup(entry(6).rate);
  const uint32_t struck_inc[] = {38177487, 83951514, 172772607, 297823355};
  const int32_t struck_factor[] = {65493, 65469, 65421, 65307};
  for (int k = 0; k < STRUCK_PARTIALS; ++k) {
    EXPECT_EQ(struck.inc[k], struck_inc[k]) << k;
    EXPECT_EQ(struck.factor[k], struck_factor[k]) << k;
  }
  EXPECT_EQ(struck.click, 73);

  const BoomSetup boom = boom_setup(entry(10).rate);
  EXPECT_EQ(boom.amp_factor, 65529);
  EXPECT_EQ(boom.pitch_factor, 65519);
  EXPECT_EQ(boom.unit, 1521u);

  const ShimmerSetup shimmer = shimmer_setup(entry(11).rate);
  const uint32_t carrier[] = {256821513, 385417314, 513643027, 708815691, 773035678, 1070936947};
  const uint32_t modulation[] = {603827, 837567, 1012872, 1188176, 1421916, 428522};
  for (int k = 0; k < SHIMMER_PARTIALS; ++k) {
    EXPECT_EQ(shimmer.inc_a[k], carrier[k]) << k;
    EXPECT_EQ(shimmer.inc_b[k], modulation[k]) << k;
  }
  EXPECT_EQ(shimmer.attack, 13230);
}

TEST_F(InstrumentGenerators, NoiseInstrumentConstantsAtTheirTableRates) {
  const struct {
    EnvelopeShape shape;
    int32_t attack, fade_start, end;
  } shapes[] = {
      {noise_bursts_shape(entry(7).rate), 441, 8269, 11025},
      {hiss_shape(entry(8).rate), 661, 23153, 26460},
      {voice_shape(entry(9).rate), 1764, 50715, 70560},
      {rumble_shape(entry(12).rate), 4410, 24255, 33075},
  };
  for (const auto& s : shapes) {
    EXPECT_EQ(s.shape.attack, s.attack);
    EXPECT_EQ(s.shape.fade_start, s.fade_start);
    EXPECT_EQ(s.shape.end, s.end);
  }
  EXPECT_EQ(hiss_tremolo_increment(entry(8).rate), 4480011u);
  EXPECT_EQ(voice_vibrato_increment(entry(9).rate), 1129741u);
  EXPECT_EQ(rumble_pulse_increment(entry(12).rate), 1694612u);
  // Each noise envelope ends where its instrument ends.
  EXPECT_EQ(noise_bursts_shape(entry(7).rate).end, instrument_sample_count(entry(7)));
  EXPECT_EQ(hiss_shape(entry(8).rate).end, instrument_sample_count(entry(8)));
  EXPECT_EQ(voice_shape(entry(9).rate).end, instrument_sample_count(entry(9)));
  EXPECT_EQ(rumble_shape(entry(12).rate).end, instrument_sample_count(entry(12)));
}

TEST_F(InstrumentGenerators, FmToneFadesInOverFortySamples) {
  const Samples s = generate(4, 200);
  EXPECT_EQ(s[0], 0);
  // The fade scales by i / 40: early samples stay far below the level the tone reaches after it.
  const int32_t faded = peak_of(Samples(s.begin(), s.begin() + 8));
  const int32_t full = peak_of(Samples(s.begin() + 40, s.end()));
  EXPECT_GT(full, 5000);
  EXPECT_LT(faded, full / 4);
}

TEST_F(InstrumentGenerators, DoubleKickRestartsForTheSecondHitAtSeventyPercent) {
  const Samples s = generate(5);
  const int32_t delay = double_kick_setup(entry(5).rate).delay;
  const int32_t count = static_cast<int32_t>(s.size());
  EXPECT_EQ(s[0], 0);
  EXPECT_EQ(s[static_cast<size_t>(delay)], 0);
  // The second hit repeats the first one's phase and envelope at 7/10 (to the rounding of the
  // final halving).
  for (int32_t j = 0; j < delay && delay + j < count; ++j) {
    const int32_t first = s[static_cast<size_t>(j)];
    const int32_t second = s[static_cast<size_t>(delay + j)];
    ASSERT_LE(std::abs(second - first * 7 / 10), 1) << "j " << j;
  }
}

TEST_F(InstrumentGenerators, DoubleKickSweepsFrom75To38Hz) {
  const Samples s = generate(5);
  const DoubleKickSetup c = double_kick_setup(entry(5).rate);
  // 75 Hz at 11025 Hz is 147 samples a period, the first period already a little longer as the
  // pitch falls; once the sweep is over, 38 Hz is 290.
  const std::vector<int> start = periods(s, 0, 400);
  ASSERT_FALSE(start.empty());
  EXPECT_GE(start.front(), 147);
  EXPECT_LE(start.front(), 155);
  // (The first hit has died out by 2100 samples; see the boom for why.)
  const std::vector<int> settled = periods(s, static_cast<size_t>(c.sweep_len), 2000);
  ASSERT_FALSE(settled.empty());
  for (int p : settled) EXPECT_NEAR(p, 290, 1);
}

TEST_F(InstrumentGenerators, StruckPartialsDrawExactly73NoiseValues) {
  uint32_t expected = SYNTH_LCG_SEED;
  for (int n = 0; n < 73; ++n) expected = expected * 1664525u + 1013904223u;
  generate(6);
  EXPECT_EQ(synth_lcg, expected);
}

TEST_F(InstrumentGenerators, BoomFallsFrom90HzAndNeverBelow26Hz) {
  const Samples s = generate(10);
  const int32_t rate = entry(10).rate;
  const std::vector<int> p = periods(s, 0, s.size());
  ASSERT_GE(p.size(), 10u);
  // The first whole period, from about 2 to 23 ms, sounds between 90 and 85 Hz.
  EXPECT_GE(p.front(), rate / 90);
  EXPECT_LE(p.front(), rate / 85);
  const int longest = rate * 256 / 6656 + 1;  // 26 Hz
  for (size_t n = 1; n < p.size(); ++n) {
    EXPECT_GE(p[n], p[n - 1]) << n;  // the pitch only falls
    EXPECT_LE(p[n], longest) << n;
  }
  // The amplitude keeps 12 significant bits, (env >> 8), and a factor this close to 1 takes
  // one of them away per sample: the boom has died out after 4096 samples.
  EXPECT_TRUE(std::all_of(s.begin() + 4096, s.end(), [](int16_t v) { return v == 0; }));
  EXPECT_NE(s[4000], 0);
}

TEST_F(InstrumentGenerators, ShimmerClipsAndNormalisesToItsPeak) {
  Samples s = generate(11);
  const int clipped = static_cast<int>(
      std::count_if(s.begin(), s.end(), [](int16_t v) { return v == 32767 || v == -32768; }));
  EXPECT_GT(clipped, 0);
  EXPECT_EQ(s[0], 0);  // the fade-in starts from silence
  instrument_normalise(s.data(), static_cast<int32_t>(s.size()), entry(11).peak);
  const int32_t peak = peak_of(s);
  EXPECT_LE(peak, 6500);
  EXPECT_GE(peak, 6490);
}

TEST_F(InstrumentGenerators, VoiceSoftLimit) {
  const struct {
    int32_t in, out;
  } cases[] = {{14000, 12500}, {-20000, -14000}, {12000, 12000}, {-12000, -12000},
               {12003, 12000}, {-12005, -12001}, {0, 0},         {200000, 59000}};
  for (const auto& c : cases) EXPECT_EQ(voice_soft_limit(c.in), c.out) << c.in;
}

TEST_F(InstrumentGenerators, EveryInstrumentSoundsAndTheRampedOnesStartSilent) {
  const std::vector<Samples> all = generate_all([] { return int32_t{1 << 20}; });
  for (size_t n = 0; n < all.size(); ++n) {
    const int number = INSTRUMENT_FIRST_GENERATED + static_cast<int>(n);
    // The struck partials and the boom start at full level; every other one ramps up from 0.
    if (number != 6 && number != 10) {
      EXPECT_EQ(all[n][0], 0) << number;
    }
    EXPECT_GT(peak_of(all[n]), 1000) << number;
  }
}

TEST_F(InstrumentGenerators, PieceSizesDoNotChangeTheSamples) {
  const std::vector<Samples> whole = generate_all([] { return int32_t{1 << 20}; });
  const uint32_t lcg_after = synth_lcg;
  for (unsigned seed : {1u, 2u, 3u}) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int32_t> size(1, seed == 1 ? 70 : 5000);
    instruments_reset();
    const std::vector<Samples> pieces = generate_all([&] { return size(rng); });
    ASSERT_EQ(pieces.size(), whole.size());
    for (size_t n = 0; n < whole.size(); ++n) {
      EXPECT_EQ(pieces[n], whole[n]) << "instrument " << INSTRUMENT_FIRST_GENERATED + n;
    }
    EXPECT_EQ(synth_lcg, lcg_after);
  }
}

TEST_F(InstrumentGenerators, RestartingAGeneratorRepeatsItsOutput) {
  for (int number : {4, 5, 10, 11}) {  // the generators that draw no noise
    const Samples a = generate(number, 3000);
    const Samples b = generate(number, 3000);
    EXPECT_EQ(a, b) << number;
  }
}
}  // namespace
