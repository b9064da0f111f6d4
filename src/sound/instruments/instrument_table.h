// The instrument table and the creation of the instrument samples: the opening scene calls
// instrument_create_step once per frame under a work budget until every instrument is in its
// sample slot; the scenes then play instruments by number with instrument_play and stop them
// through their instrument_handle.
#pragma once
#include <cstdint>

#include "sound/instruments/instrument_generators.h"

struct InstrumentDef {
  Generator generator;  // null in the reserved entries, which are never generated
  int32_t rate;         // Hz
  int32_t length_ms;
  int32_t loop_fade;  // samples of a loop blend; 0 in every generated entry
  int32_t weight;     // work units charged per generated sample
  int32_t peak;       // largest magnitude after normalisation
};

constexpr int INSTRUMENT_COUNT = 13;
constexpr int INSTRUMENT_FIRST_GENERATED = 4;  // entries 0..3 are reserved

// The instruments the scenes play, by their numbers in the table below.
enum InstrumentNumber : int32_t {
  INSTRUMENT_FM_TONE = 4,       // phase-modulated melodic tone
  INSTRUMENT_DOUBLE_KICK = 5,   // two sweeping low thumps
  INSTRUMENT_STRUCK = 6,        // struck partials with a click
  INSTRUMENT_NOISE_BURSTS = 7,  // band-passed noise bursts
  INSTRUMENT_HISS = 8,          // high-passed noise with tremolo
  INSTRUMENT_VOICE = 9,         // vowel-like voice
  INSTRUMENT_BOOM = 10,         // deep falling boom
  INSTRUMENT_SHIMMER = 11,      // shimmer of high partials
  INSTRUMENT_RUMBLE = 12,       // pulsing rumble
};

inline constexpr InstrumentDef instrument_table[INSTRUMENT_COUNT] = {
    {nullptr, 11025, 4000, 0, 24, 9000},             // 0: reserved
    {nullptr, 11025, 3000, 2048, 6, 7000},           // 1: reserved
    {nullptr, 22050, 2000, 2048, 4, 5000},           // 2: reserved
    {nullptr, 22050, 4500, 0, 10, 7000},             // 3: reserved
    {gen_fm_tone, 22050, 3000, 0, 3, 9000},          // 4: phase-modulated melodic tone
    {gen_double_kick, 11025, 700, 0, 3, 16000},      // 5: two sweeping low thumps
    {gen_struck_partials, 22050, 350, 0, 4, 11000},  // 6: struck partials with a click
    {gen_noise_bursts, 22050, 500, 0, 6, 6000},      // 7: band-passed noise bursts
    {gen_hiss, 22050, 1200, 0, 3, 4500},             // 8: high-passed noise with tremolo
    {gen_voice, 22050, 3200, 0, 8, 17000},           // 9: vowel-like voice
    {gen_boom, 11025, 2500, 0, 2, 17000},            // 10: deep falling boom
    {gen_shimmer, 22050, 3000, 0, 8, 6500},          // 11: shimmer of high partials
    {gen_rumble, 22050, 1500, 0, 4, 7000},           // 12: pulsing rumble
};

constexpr int32_t instrument_sample_count(const InstrumentDef& e) {
  return e.rate * e.length_ms / 1000;
}

// Voice pitches (256 = the slot's own rate) for semitone offsets PITCH_LOWEST .. PITCH_HIGHEST.
constexpr int32_t PITCH_LOWEST = -48;
constexpr int32_t PITCH_HIGHEST = 36;
constexpr int PITCH_TABLE_SIZE = PITCH_HIGHEST - PITCH_LOWEST + 1;
extern int32_t pitch_table[PITCH_TABLE_SIZE];

// Progress of instrument_create_step in thousandths once every entry has been processed.
constexpr int32_t INSTRUMENT_PROGRESS_DONE = 1000;
// The opening scene's budget per frame, in work units.
constexpr int32_t INSTRUMENT_FRAME_BUDGET = 36000;
// Generated pieces are never shorter than this, even when the budget is nearly spent.
constexpr int32_t INSTRUMENT_MIN_PIECE = 64;

// The creation state, as the system keeps it between frames.
struct InstrumentCreation {
  int32_t instrument_handle[INSTRUMENT_COUNT];  // slot of each instrument, -1 when it has none
  int32_t create_index;                         // entry being worked on
  int32_t create_filled;                        // samples of it done
  int16_t* create_data;                         // its slot memory
  int32_t work_done;
  int32_t work_total;
  int32_t ready;  // every entry has been processed
  int32_t tables_built;
};

// Builds SynthSine, pitch_table and work_total; does nothing after its first run.
void synth_tables_init();

// Creates instruments for up to `budget` work units (at least one piece of 64 samples when the
// budget is positive); returns the progress in thousandths, 1000 once all are processed.
int32_t instrument_create_step(int32_t budget);
int32_t instruments_ready();

// Plays an instrument from its start, once, at `volume` (0..256) and `semitones` off its own
// pitch: -1 for a number outside 0..12, an instrument without slot, or before every instrument
// is ready; else sound_play's status.
int32_t instrument_play(int32_t number, int32_t volume, int32_t semitones);
// The voice pitch of a semitone offset, clamped to -48..36.
int32_t pitch_from_semitones(int32_t k);
// The slot of an instrument (for sound_stop_slot), -1 when it has none or the number is unknown.
int32_t instrument_handle(int32_t number);

// Scales `count` samples so that the largest magnitude becomes `peak` (an all-zero block stays
// zero).
void instrument_normalise(int16_t* data, int32_t count, int32_t peak);

const InstrumentCreation& instrument_creation();
// Tests and tools: creation state, tables and the noise generator back to their load values.
// Does not touch the sample slots, which the sound system owns.
void instruments_reset();
