// Sample slots and voices: 32 blocks of 16-bit mono samples, each with its own rate, and 8
// voices that play them once at a fixed volume and pitch, resampled to the output rate with
// linear interpolation. Instrument creation fills the slots, scenes start and stop voices,
// mix_chunk adds the playing voices into each chunk and ramps over the jump a stop leaves.
#pragma once
#include <cstdint>

constexpr int SLOT_COUNT = 32;
constexpr int VOICE_COUNT = 8;
constexpr uint32_t SLOT_RATE_DEFAULT = 11025;  // slot_rate before sound starts
constexpr int32_t VOLUME_FULL = 256;           // volume that leaves a sample unchanged
constexpr int32_t PITCH_NORMAL = 256;          // pitch that plays a slot at its own rate
constexpr int32_t PITCH_MIN = 16;
constexpr int32_t PITCH_MAX = 2048;

enum SoundStatus : int {
  SOUND_OK = 0,
  SOUND_NOT_ACTIVE = 1,        // sound_play: the sound system is not started
  SOUND_SLOT_NOT_ACTIVE = -1,  // sound_slot_create: the sound system is not started
  SOUND_SLOT_NO_MEMORY = -2,   // sound_slot_create: the samples cannot be allocated
  SOUND_SLOT_NONE_FREE = -6,   // sound_slot_create: all 32 slots are in use
  SOUND_BAD_SLOT = 7,          // sound_play: index outside 0..31 or the slot is free
};

struct SampleSlot {
  int16_t* data = nullptr;  // null when the slot is free
  uint32_t length = 0;      // samples, at least 1
  uint32_t step = 0;        // 16.16: slot samples per output sample at normal pitch
  uint32_t rate = 0;        // Hz
  uint32_t bits = 16;
};

struct Voice {
  int32_t slot = 0;
  uint32_t position = 0;  // whole samples into the slot
  uint32_t fraction = 0;  // 16 bits: 65536 = one sample
  bool active = false;
  int32_t volume = 0;     // 0..256
  uint32_t sequence = 0;  // voice_sequence when the voice started
  int32_t pitch = 0;      // 16..2048
  uint32_t step = 0;      // 16.16: advance per output sample, at least 1
};

struct SoundVoices {
  SampleSlot slots[SLOT_COUNT];
  Voice voices[VOICE_COUNT];
  uint32_t slot_rate = SLOT_RATE_DEFAULT;  // the rate slot steps are computed against
  uint32_t voice_sequence = 0;             // counts voice starts; 0 again when the show rewinds
  // The next mix_chunk must start a declick ramp: voices were cut off, or the mixing ring
  // started again from silence after an underrun.
  bool declick_pending = false;
};
extern SoundVoices sound_voices;

// Empties the slot table without freeing (rate 0: 11025) and stops every voice.
void sound_slots_reset(uint32_t rate);
// A slot of `length` zeroed samples at `rate` (0: slot_rate); returns its index, or a negative
// SoundStatus. `out` (if given) receives the sample memory to fill, or null.
int sound_slot_create(uint32_t length, uint32_t rate, int16_t** out);
SoundStatus sound_play(int32_t slot, int32_t volume, int32_t pitch);
SoundStatus voice_start(int32_t slot, int32_t volume, int32_t pitch);
void voice_step_update(Voice& voice);
// Adds the playing voices into n samples, saturating after every addition.
void voices_mix(int16_t* buffer, uint32_t n);
// The voices moved on by n samples (n >= 1) exactly as voices_mix moves them, with only the
// first and the last of the n samples it would make into a zeroed buffer: ends[0] and ends[1].
void voices_advance(uint32_t n, int16_t ends[2]);
void sound_stop_slot(int32_t slot);
void sound_stop_all();
// Stops every voice and frees every slot's samples.
void sound_slots_free();

// As sound_start leaves them: no sample made, no voice started, no declick ramp waiting; the
// slot rate stays.
void voices_show_reset();
void voices_reset();  // tests (through sound_reset): frees the slots, the state at program load
