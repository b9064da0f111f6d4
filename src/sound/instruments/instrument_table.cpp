// Instrument creation: the shared tables, the budgeted piece-by-piece generation of every
// instrument into its sample slot with the pump between pieces, the normalisation to each
// instrument's peak, and the play cue the scenes use.
#include "sound/instruments/instrument_table.h"

#include <cmath>

#include "sound/instruments/synth_primitives.h"
#include "sound/mix_ring.h"
#include "sound/voices.h"

// Builds the instruments in small steps so that sound keeps running meanwhile. Repeated calls of
// instrument_create_step walk the instrument table in order, open a slot, fill it piece by piece
// and normalise it once full; the shared creation record remembers where to resume. Once the last
// entry is booked, ready is set, and only then does instrument_play pass a cue to the voices. The
// sine and pitch tables are built on first need.
int32_t pitch_table[PITCH_TABLE_SIZE];

namespace {
// The decimal pi the sine table is defined with.
constexpr double SINE_TABLE_PI = 3.14159265358979;

constexpr InstrumentCreation creation_at_load() {
  InstrumentCreation c{};
  // Zero would pass the handle < 0 tests as a real slot, so an entry without one must hold -1.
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
    // The last factor is 1/4096, so i counts 4096ths of a full turn.
    SynthSine[i] = static_cast<int16_t>(std::sin(i * 2 * SINE_TABLE_PI * 0.000244140625) * 32767);
  }
  for (int32_t k = PITCH_LOWEST; k <= PITCH_HIGHEST; ++k) {
    // Pitch is a ratio in 256ths, rounded to nearest: 0 semitones give 256, 12 give 512 and 7 give
    // 384.
    pitch_table[k - PITCH_LOWEST] = static_cast<int32_t>(256 * std::pow(2.0, k / 12.0) + 0.5);
  }
  int32_t total = 0;
  for (const InstrumentDef& e : instrument_table) total += instrument_sample_count(e) * e.weight;
  creation.work_total = total;
  creation.tables_built = 1;
}

void instrument_normalise(int16_t* data, int32_t count, int32_t peak) {
  // Starting at 1 keeps the division below valid for silent or empty data.
  int32_t m = 1;
  for (int32_t n = 0; n < count; ++n) {
    const int32_t magnitude = data[n] < 0 ? -data[n] : data[n];
    if (magnitude > m) m = magnitude;
  }
  // With peak 16000 and m 8000 the gain is 2048, so a sample of 8000 becomes 8000 * 2048 >> 10 =
  // 16000.
  const int32_t gain = (peak * 1024) / m;
  for (int32_t n = 0; n < count; ++n) {
    data[n] = static_cast<int16_t>(clamp_sample((data[n] * gain) >> 10));
  }
}

namespace {
int32_t creation_progress() {
  if (creation.ready) return INSTRUMENT_PROGRESS_DONE;
  // The added 1 avoids dividing by zero and keeps the result under 1000: a total of 50000 divides
  // by 51 and ends at 980.
  return creation.work_done / (creation.work_total / 1000 + 1);
}

// Books the current entry as done without generating it: a reserved entry, or one that has no
// slot. Returns true when that was the last entry.
bool skip_entry(const InstrumentDef& e, int32_t count) {
  creation.instrument_handle[creation.create_index] = -1;
  // Skipped work still counts, because work_total includes every entry.
  creation.work_done += count * e.weight;
  creation.create_index += 1;
  if (creation.create_index == INSTRUMENT_COUNT) creation.ready = 1;
  return creation.ready != 0;
}

void finish_entry(const InstrumentDef& e, int32_t count) {
  // The gain depends on the loudest sample of the whole instrument, so this has to wait until the
  // last piece is written.
  instrument_normalise(creation.create_data, count, e.peak);
  creation.create_index += 1;
  creation.create_filled = 0;
  creation.create_data = nullptr;
  if (creation.create_index == INSTRUMENT_COUNT) creation.ready = 1;
}
}  // namespace

int32_t instrument_create_step(int32_t budget) {
  synth_tables_init();
  while (!creation.ready && budget > 0) {
    const InstrumentDef& e = instrument_table[creation.create_index];
    const int32_t count = instrument_sample_count(e);
    if (creation.create_index < INSTRUMENT_FIRST_GENERATED) {  // reserved
      if (skip_entry(e, count)) return INSTRUMENT_PROGRESS_DONE;
      continue;
    }
    // Nothing filled yet means the entry has no slot; later calls continue in the one already
    // opened.
    if (creation.create_filled == 0) {
      const int h = sound_slot_create(static_cast<uint32_t>(count), static_cast<uint32_t>(e.rate),
                                      &creation.create_data);
      creation.instrument_handle[creation.create_index] = h;
      if (h < 0 || creation.create_data == nullptr) {
        creation.create_data = nullptr;
        if (skip_entry(e, count)) return INSTRUMENT_PROGRESS_DONE;
        continue;
      }
    }
    int32_t piece = budget / e.weight;
    // A budget smaller than the weight divides to 0, and an empty piece would leave the loop
    // spinning. The minimum may overspend the budget, which simply ends this call.
    if (piece < INSTRUMENT_MIN_PIECE) piece = INSTRUMENT_MIN_PIECE;
    if (piece > count - creation.create_filled) piece = count - creation.create_filled;
    e.generator(creation.create_data + creation.create_filled, creation.create_filled, piece,
                e.rate);
    creation.create_filled += piece;
    budget -= piece * e.weight;
    creation.work_done += piece * e.weight;
    sound_pump();
    if (creation.create_filled < count) continue;
    finish_entry(e, count);
  }
  return creation_progress();
}

int32_t instrument_play(int32_t number, int32_t volume, int32_t semitones) {
  if (number < 0 || number >= INSTRUMENT_COUNT) return -1;
  const int32_t handle = creation.instrument_handle[number];
  // Even a finished instrument stays silent until the whole set is ready.
  if (handle < 0 || !creation.ready) return -1;
  return sound_play(handle, volume, pitch_from_semitones(semitones));
}

int32_t pitch_from_semitones(int32_t k) {
  // Callers may ask for a pitch before any creation step, so the table is ensured here.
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
