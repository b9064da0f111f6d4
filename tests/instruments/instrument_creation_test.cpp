// Instrument creation and the play cue: the work budget and its progress, forced pieces, the
// skipped reserved entries and failed slots, normalisation, the pump between pieces, and the
// refusals of instrument_play.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/alloc.h"
#include "sound/blaster.h"
#include "sound/capture.h"
#include "sound/instruments/instrument_table.h"
#include "sound/instruments/synth_primitives.h"
#include "sound/mix_ring.h"
#include "sound/voices.h"
#include "support/sound_double.h"

namespace {
using Samples = std::vector<int16_t>;

constexpr int32_t RESERVED_WORK = 2425500;  // samples x weight of entries 0..3

// Sound active without a card (the recording's no-card mode), creation at its load state.
class Creation : public ::testing::Test {
 protected:
  void SetUp() override {
    sound_double_install("");
    instruments_reset();
    ASSERT_NE(sound_start_recording(), SOUND_START_OK);
    ASSERT_TRUE(blaster.sound_active);
  }
  void TearDown() override {
    alloc_reset();
    sound_reset();
    instruments_reset();
  }
};

const InstrumentCreation& state() { return instrument_creation(); }

// Creates everything as the opening scene does; returns the progress of every call.
std::vector<int32_t> create_all(int32_t budget = INSTRUMENT_FRAME_BUDGET) {
  std::vector<int32_t> progress;
  do {
    progress.push_back(instrument_create_step(budget));
  } while (progress.back() != INSTRUMENT_PROGRESS_DONE && progress.size() < 100000);
  return progress;
}

Samples slot_samples(int number) {
  const SampleSlot& slot = sound_voices.slots[instrument_handle(number)];
  return Samples(slot.data, slot.data + slot.length);
}

// Every generated instrument made in one piece each, in table order, and normalised: what
// creation must produce whatever the budget.
std::vector<Samples> reference_instruments() {
  instruments_reset();
  synth_tables_init();
  std::vector<Samples> all(INSTRUMENT_COUNT);
  for (int number = INSTRUMENT_FIRST_GENERATED; number < INSTRUMENT_COUNT; ++number) {
    const InstrumentDef& e = instrument_table[number];
    Samples& s = all[static_cast<size_t>(number)];
    s.resize(static_cast<size_t>(instrument_sample_count(e)));
    e.generator(s.data(), 0, static_cast<int32_t>(s.size()), e.rate);
    instrument_normalise(s.data(), static_cast<int32_t>(s.size()), e.peak);
  }
  instruments_reset();
  return all;
}

TEST_F(Creation, BudgetZeroOrNegativeGeneratesNothing) {
  EXPECT_EQ(instrument_create_step(0), 0);
  EXPECT_EQ(instrument_create_step(-100), 0);
  EXPECT_EQ(state().work_done, 0);
  EXPECT_EQ(state().create_index, 0);  // not even the reserved entries are booked
  EXPECT_EQ(state().work_total, 4104603);
}

TEST_F(Creation, FirstCallBooksTheReservedEntriesAndStartsInstrument4) {
  EXPECT_EQ(instrument_create_step(INSTRUMENT_FRAME_BUDGET), 599);
  EXPECT_EQ(state().work_done, RESERVED_WORK + 36000);
  EXPECT_EQ(state().create_index, 4);
  EXPECT_EQ(state().create_filled, 12000);
  for (int number = 0; number < 4; ++number) EXPECT_EQ(instrument_handle(number), -1);
  EXPECT_GE(instrument_handle(4), 0);
  EXPECT_EQ(instruments_ready(), 0);
  // A later call without budget reports the same progress.
  EXPECT_EQ(instrument_create_step(0), 599);
}

TEST_F(Creation, PiecesOf64AreForcedAndTheBudgetMayGoNegative) {
  instrument_create_step(1);
  EXPECT_EQ(state().create_filled, 64);
  EXPECT_EQ(state().work_done, RESERVED_WORK + 64 * 3);
  // 200 / 3 = 66 samples leave 2 units: one more forced piece of 64 takes the budget to -190.
  instrument_create_step(200);
  EXPECT_EQ(state().create_filled, 64 + 66 + 64);
  EXPECT_EQ(state().work_done, RESERVED_WORK + (64 + 66 + 64) * 3);
}

TEST_F(Creation, ACallRunsOnIntoTheNextInstrument) {
  // Five calls make 60000 of instrument 4's 66150 samples; the sixth finishes it with 6150
  // (18450 units) and spends the remaining 17550 on 5850 samples of instrument 5.
  for (int call = 0; call < 5; ++call) instrument_create_step(INSTRUMENT_FRAME_BUDGET);
  EXPECT_EQ(state().create_filled, 60000);
  instrument_create_step(INSTRUMENT_FRAME_BUDGET);
  EXPECT_EQ(state().create_index, 5);
  EXPECT_EQ(state().create_filled, 5850);
  EXPECT_EQ(state().work_done, RESERVED_WORK + 6 * 36000);
}

TEST_F(Creation, CreatesEveryInstrumentAsOnePieceWouldAndOnlyThenIsReady) {
  const std::vector<Samples> reference = reference_instruments();
  const std::vector<int32_t> progress = create_all();
  ASSERT_EQ(progress.back(), INSTRUMENT_PROGRESS_DONE);
  for (size_t n = 1; n < progress.size(); ++n) EXPECT_GE(progress[n], progress[n - 1]);
  EXPECT_LT(progress[progress.size() - 2], INSTRUMENT_PROGRESS_DONE);
  // 1679103 units of generation at 36000 a frame: 47 frames.
  EXPECT_EQ(progress.size(), 47u);
  EXPECT_EQ(instruments_ready(), 1);
  EXPECT_EQ(state().work_done, state().work_total);
  for (int number = INSTRUMENT_FIRST_GENERATED; number < INSTRUMENT_COUNT; ++number) {
    const InstrumentDef& e = instrument_table[number];
    ASSERT_GE(instrument_handle(number), 0) << number;
    const SampleSlot& slot = sound_voices.slots[instrument_handle(number)];
    EXPECT_EQ(slot.rate, static_cast<uint32_t>(e.rate)) << number;
    EXPECT_EQ(slot_samples(number), reference[static_cast<size_t>(number)]) << number;
  }
}

// A digest of every created sample, pinned after the spectrograms of the instruments were
// checked against their descriptions: it guards the bit-exact arithmetic against any change.
TEST_F(Creation, SamplesDigest) {
  create_all();
  uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (int number = INSTRUMENT_FIRST_GENERATED; number < INSTRUMENT_COUNT; ++number) {
    for (int16_t v : slot_samples(number)) {
      for (int byte = 0; byte < 2; ++byte) {
        hash ^= (static_cast<uint16_t>(v) >> (8 * byte)) & 0xFF;
        hash *= 1099511628211ull;
      }
    }
  }
  EXPECT_EQ(hash, 356149184850709675ull);
}

TEST_F(Creation, AnyBudgetGivesTheSameSamples) {
  create_all(INSTRUMENT_FRAME_BUDGET);
  std::vector<Samples> first;
  for (int number = INSTRUMENT_FIRST_GENERATED; number < INSTRUMENT_COUNT; ++number) {
    first.push_back(slot_samples(number));
  }
  for (int32_t budget : {1, 777, 10000000}) {
    sound_double_install("");
    instruments_reset();
    sound_start_recording();
    create_all(budget);
    for (int number = INSTRUMENT_FIRST_GENERATED; number < INSTRUMENT_COUNT; ++number) {
      EXPECT_EQ(slot_samples(number),
                first[static_cast<size_t>(number - INSTRUMENT_FIRST_GENERATED)])
          << "budget " << budget << " instrument " << number;
    }
  }
}

TEST_F(Creation, NormalisedToEachPeak) {
  create_all();
  for (int number = INSTRUMENT_FIRST_GENERATED; number < INSTRUMENT_COUNT; ++number) {
    int32_t m = 0;
    for (int16_t v : slot_samples(number)) m = std::max(m, v < 0 ? -int32_t{v} : int32_t{v});
    const int32_t peak = instrument_table[number].peak;
    EXPECT_LE(m, peak) << number;
    EXPECT_GE(m, peak - peak / 100) << number;
  }
}

TEST(InstrumentNormalise, ExactGainAndSilence) {
  Samples s = {4500, -4500, 1, -1, 0, 2250, -3};
  instrument_normalise(s.data(), static_cast<int32_t>(s.size()), 9000);  // gain 2048
  EXPECT_EQ(s, (Samples{9000, -9000, 2, -2, 0, 4500, -6}));
  Samples zero(100, 0);
  instrument_normalise(zero.data(), 100, 9000);
  EXPECT_EQ(zero, Samples(100, 0));
  // Gain (6500 x 1024) / 32768 = 203, the shift rounding down.
  Samples loud = {-32768, 32767, -1};
  instrument_normalise(loud.data(), 3, 6500);
  EXPECT_EQ(loud, (Samples{(-32768 * 203) >> 10, (32767 * 203) >> 10, -1}));
}

TEST_F(Creation, PlayIsRefusedUntilReadyAndForEntriesWithoutSlot) {
  EXPECT_EQ(instrument_play(4, 150, -12), -1);
  instrument_create_step(INSTRUMENT_FRAME_BUDGET);
  EXPECT_EQ(instrument_play(4, 150, -12), -1);  // has a slot, but creation is not finished
  create_all();
  EXPECT_EQ(instrument_play(3, 200, 0), -1);
  EXPECT_EQ(instrument_play(13, 200, 0), -1);
  EXPECT_EQ(instrument_play(-1, 200, 0), -1);
  EXPECT_EQ(instrument_handle(13), -1);
  EXPECT_EQ(instrument_handle(-1), -1);
  EXPECT_EQ(instrument_play(4, 150, -12), 0);
  const Voice& v = sound_voices.voices[0];
  EXPECT_TRUE(v.active);
  EXPECT_EQ(v.slot, instrument_handle(4));
  EXPECT_EQ(v.volume, 150);
  EXPECT_EQ(v.pitch, 128);
  EXPECT_EQ(v.position, 0u);
  EXPECT_EQ(instrument_play(12, 256, -60), 0);  // generated though no scene plays it
  EXPECT_EQ(sound_voices.voices[1].pitch, 16);
  EXPECT_EQ(instrument_play(9, 256, 40), 0);
  EXPECT_EQ(sound_voices.voices[2].pitch, 2048);
}

TEST_F(Creation, WithoutSoundEveryEntryIsSkippedAtOnce) {
  sound_reset();
  ASSERT_FALSE(blaster.sound_active);
  EXPECT_EQ(instrument_create_step(1), INSTRUMENT_PROGRESS_DONE);
  EXPECT_EQ(instruments_ready(), 1);
  EXPECT_EQ(state().work_done, state().work_total);
  for (int number = 0; number < INSTRUMENT_COUNT; ++number) {
    EXPECT_EQ(instrument_handle(number), -1) << number;
    EXPECT_EQ(instrument_play(number, 256, 0), -1) << number;
  }
}

TEST_F(Creation, AnInstrumentWithoutMemoryIsSilentAndTheOthersAreMade) {
  const std::vector<Samples> reference = reference_instruments();
  instrument_create_step(INSTRUMENT_FRAME_BUDGET);  // instrument 4 has its slot
  mem_fail_after(1);                                // instrument 5's slot cannot be allocated
  create_all();
  EXPECT_EQ(instrument_handle(5), -1);
  EXPECT_EQ(instrument_play(5, 256, 0), -1);
  for (int number = INSTRUMENT_FIRST_GENERATED; number < INSTRUMENT_COUNT; ++number) {
    if (number == 5) continue;
    ASSERT_GE(instrument_handle(number), 0) << number;
    EXPECT_EQ(slot_samples(number), reference[static_cast<size_t>(number)]) << number;
  }
}

TEST_F(Creation, WithNoFreeSlotEveryInstrumentIsSilent) {
  for (int n = 0; n < SLOT_COUNT; ++n)
    ASSERT_GE(slot_with(1, 22050, [](uint32_t) { return 0; }), 0);
  EXPECT_EQ(instrument_create_step(INSTRUMENT_FRAME_BUDGET), INSTRUMENT_PROGRESS_DONE);
  for (int number = 0; number < INSTRUMENT_COUNT; ++number)
    EXPECT_EQ(instrument_handle(number), -1);
}

TEST(InstrumentCreationWithCard, ThePumpKeepsTheCardFedBetweenPieces) {
  sound_double_install();
  instruments_reset();
  ASSERT_EQ(sound_start(), SOUND_START_OK);
  card_set_play_index(0);
  card_set_irq_count(0);
  sound_pump();
  const uint32_t queued = ring_queued();
  // The card plays on while the first pieces are generated; the pump after each piece tops the
  // ring up again.
  card_set_play_index(600);
  instrument_create_step(INSTRUMENT_FRAME_BUDGET);
  EXPECT_EQ(mix_ring.read_pos, 600u);
  EXPECT_GE(ring_queued(), queued - 64);
  sound_reset();
  instruments_reset();
}
}  // namespace
