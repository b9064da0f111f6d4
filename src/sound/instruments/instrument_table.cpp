// Instrument creation: the shared tables, the budgeted piece-by-piece generation of every
// instrument into its sample slot with the pump between pieces, the normalisation to each
// instrument's peak, and the play cue the scenes use.
#include "sound/instruments/instrument_table.h"

#include <cmath>

#include "sound/instruments/synth_primitives.h"

int32_t pitch_table[PITCH_TABLE_SIZE];

namespace {
// The decimal pi the sine table is defined with.
constexpr double SINE_TABLE_PI = 3.14159265358979;

constexpr InstrumentCreation creation_at_load() {
  InstrumentCreation c{};
  for (int32_t& h : c.instrument_handle) h = -1;
  return c;
}

InstrumentCreation creation = creation_at_load();

// Normalisation gain is (peak x 1024) / m; the products below stay within 32 bits.
static_assert([] {
  for (const InstrumentDef& e : instrument_table) {
    if (e.peak <= 0 || e.peak > 32767) return false;
  }
  return true;
}());
}  // namespace

void synth_tables_init() {
  if (creation.tables_built) return;
  for (int i = 0; i < SYNTH_SINE_SIZE; ++i) {
    SynthSine[i] = static_cast<int16_t>(std::sin(i * 2 * SINE_TABLE_PI * 0.000244140625) * 32767);
  }
  for (int32_t k = PITCH_LOWEST; k <= PITCH_HIGHEST; ++k) {
    pitch_table[k - PITCH_LOWEST] = static_cast<int32_t>(256 * std::pow(2.0, k / 12.0) + 0.5);
  }
  int32_t total = 0;
  for (const InstrumentDef& e : instrument_table) total += instrument_sample_count(e) * e.weight;
  creation.work_total = total;
  creation.tables_built = 1;
}

void instrument_normalise(int16_t* data, int32_t count, int32_t peak) {
  int32_t m = 1;
  for (int32_t n = 0; n < count; ++n) {
    const int32_t magnitude = data[n] < 0 ? -data[n] : data[n];
    if (magnitude > m) m = magnitude;
  }
  const int32_t gain = (peak * 1024) / m;
  for (int32_t n = 0; n < count; ++n) {
    data[n] = static_cast<int16_t>(clamp_sample((data[n] * gain) >> 10));
  }
}

int32_t pitch_from_semitones(int32_t k) {
  synth_tables_init();
  if (k < PITCH_LOWEST) k = PITCH_LOWEST;
  if (k > PITCH_HIGHEST) k = PITCH_HIGHEST;
  return pitch_table[k - PITCH_LOWEST];
}

int32_t instrument_handle(int32_t number) {
  if (number < 0 || number >= INSTRUMENT_COUNT) return -1;
  return creation.instrument_handle[number];
}

int32_t instruments_ready() { return creation.ready; }

const InstrumentCreation& instrument_creation() { return creation; }

void instruments_reset() {
  creation = creation_at_load();
  synth_lcg = SYNTH_LCG_SEED;
}
