// The slot table and the voices: slot creation and freeing, voice start with the stealing
// rule, the stop operations and the resampling voice mixer.
#include "sound/voices.h"

#include <algorithm>

#include "core/alloc.h"
#include "sound/blaster.h"

// Plays 16-bit samples from a slot table through a small pool of voices. A slot has to be created
// first, and its step, fixed at creation, relates its rate to slot_rate. Starting a voice scales
// that step by pitch, and voices_mix then walks each active voice through its slot and adds into
// the caller's buffer. Voices refer to slots by index, so stopping a voice leaves its samples in
// place.
SoundVoices sound_voices;

namespace {
constexpr uint32_t ONE = 65536;  // 1.0 in 16.16

bool slot_in_use(int32_t slot) {
  return slot >= 0 && slot < SLOT_COUNT && sound_voices.slots[slot].data != nullptr;
}

// rate / slot_rate in 16.16, without overflowing 32 bits; at least 1.
uint32_t slot_step(uint32_t rate, uint32_t slot_rate) {
  // Whole and remainder parts are converted separately so that only the remainder needs 64 bits.
  // With slot_rate 11025, a rate of 22050 gives 131072 (2.0) and 8000 gives 0 + 47554 (about
  // 0.73).
  uint32_t step = (rate / slot_rate) * ONE + uint32_t(uint64_t(rate % slot_rate) * ONE / slot_rate);
  return step ? step : 1;
}

// The voice a new sound takes: the first idle one, else the one started longest ago.
Voice& voice_to_start() {
  Voice* oldest = nullptr;
  for (Voice& v : sound_voices.voices) {
    if (!v.active) return v;
    if (!oldest || v.sequence < oldest->sequence) oldest = &v;
  }
  return *oldest;
}

void mix_voice(Voice& v, int16_t* buffer, uint32_t n) {
  const SampleSlot& slot = sound_voices.slots[v.slot];
  const int16_t* data = slot.data;
  for (uint32_t i = 0; i < n; ++i) {
    // Tested before each read, since a step above 1.0 can jump past the end. The rest of the
    // buffer keeps what other voices added.
    if (v.position >= slot.length) {
      v.active = false;
      return;
    }
    int32_t s = data[v.position];
    if (v.fraction != 0) {
      int32_t next = v.position + 1 < slot.length ? data[v.position + 1] : s;
      // Halving the fraction to 15 bits keeps the product within int32_t even for a full-scale
      // jump: 32767 * 65535 is just below 2^31.
      s += (int32_t(v.fraction / 2) * (next - s)) >> 15;
    }
    if (v.volume != VOLUME_FULL) s = (s * v.volume) >> 8;
    buffer[i] = int16_t(std::clamp<int32_t>(buffer[i] + s, INT16_MIN, INT16_MAX));
    // Both parts are below 65536, so at most one sample carries over. Step 98304 (1.5) with
    // fraction 32768 moves position by 1 + 1 and leaves fraction 0.
    v.fraction += v.step % ONE;
    v.position += v.step / ONE + v.fraction / ONE;
    v.fraction %= ONE;
  }
}
}  // namespace

void sound_slots_reset(uint32_t rate) {
  sound_voices.slot_rate = rate ? rate : SLOT_RATE_DEFAULT;
  for (SampleSlot& slot : sound_voices.slots) slot.data = nullptr;
  for (Voice& v : sound_voices.voices) v.active = false;
}

int sound_slot_create(uint32_t length, uint32_t rate, int16_t** out) {
  if (out) *out = nullptr;
  if (!blaster.sound_active) return SOUND_SLOT_NOT_ACTIVE;
  int index = 0;
  while (index < SLOT_COUNT && sound_voices.slots[index].data) ++index;
  if (index == SLOT_COUNT) return SOUND_SLOT_NONE_FREE;
  if (length == 0) length = 1;
  if (rate == 0) rate = sound_voices.slot_rate;
  auto* data = static_cast<int16_t*>(mem_calloc(size_t(length) * sizeof(int16_t)));
  if (!data) return SOUND_SLOT_NO_MEMORY;
  SampleSlot& slot = sound_voices.slots[index];
  slot.data = data;
  slot.length = length;
  slot.rate = rate;
  slot.bits = 16;
  slot.step = slot_step(rate, sound_voices.slot_rate);
  if (out) *out = data;
  return index;
}

SoundStatus sound_play(int32_t slot, int32_t volume, int32_t pitch) {
  if (!blaster.sound_active) return SOUND_NOT_ACTIVE;
  return voice_start(slot, volume, pitch);
}

SoundStatus voice_start(int32_t slot, int32_t volume, int32_t pitch) {
  if (!slot_in_use(slot)) return SOUND_BAD_SLOT;
  Voice& v = voice_to_start();
  v.slot = slot;
  v.position = 0;
  v.fraction = 0;
  v.volume = std::clamp(volume, 0, VOLUME_FULL);
  v.pitch = std::clamp(pitch, PITCH_MIN, PITCH_MAX);
  v.sequence = sound_voices.voice_sequence++;
  voice_step_update(v);
  v.active = true;
  return SOUND_OK;
}

void voice_step_update(Voice& voice) {
  // Pitch 512 on a slot with step 65536 gives 131072, one octave up.
  uint32_t step =
      uint32_t(voice.pitch) * sound_voices.slots[voice.slot].step / uint32_t(PITCH_NORMAL);
  voice.step = step ? step : 1;
}

void voices_mix(int16_t* buffer, uint32_t n) {
  for (Voice& v : sound_voices.voices) {
    if (v.active) mix_voice(v, buffer, n);
  }
}

namespace {
// A voice's place as one 48-bit count of 1/65536 samples: mix_voice adds `step` to it per
// sample, carrying the fraction into the position.
uint64_t place_of(const Voice& v) { return (uint64_t(v.position) << 16) + v.fraction; }

// The sample mix_voice makes from place `place` (a place before the slot's end).
int32_t voice_sample(const Voice& v, const SampleSlot& slot, uint64_t place) {
  const uint32_t position = uint32_t(place >> 16);
  const uint32_t fraction = uint32_t(place & (ONE - 1));
  int32_t s = slot.data[position];
  if (fraction != 0) {
    int32_t next = position + 1 < slot.length ? slot.data[position + 1] : s;
    s += (int32_t(fraction / 2) * (next - s)) >> 15;
  }
  if (v.volume != VOLUME_FULL) s = (s * v.volume) >> 8;
  return s;
}
}  // namespace

void voices_advance(uint32_t n, int16_t ends[2]) {
  const uint32_t at[2] = {0, n - 1};
  int32_t sums[2] = {0, 0};
  for (Voice& v : sound_voices.voices) {
    if (!v.active) continue;
    const SampleSlot& slot = sound_voices.slots[v.slot];
    const uint64_t start = place_of(v);
    const uint64_t end = uint64_t(slot.length) << 16;
    // The samples the voice still makes before its place reaches the slot's end.
    const uint64_t playable = start >= end ? 0 : (end - start + v.step - 1) / v.step;
    for (int e = 0; e < 2; ++e) {
      if (at[e] < playable) {
        const int32_t s = voice_sample(v, slot, start + uint64_t(at[e]) * v.step);
        sums[e] = std::clamp<int32_t>(sums[e] + s, INT16_MIN, INT16_MAX);
      }
    }
    // mix_voice stops the voice at the first sample whose place is past the end, there.
    const uint64_t moved = std::min<uint64_t>(playable, n);
    const uint64_t place = start + moved * v.step;
    v.position = uint32_t(place >> 16);
    v.fraction = uint32_t(place & (ONE - 1));
    if (playable < n) v.active = false;
  }
  ends[0] = int16_t(sums[0]);
  ends[1] = int16_t(sums[1]);
}

void sound_stop_slot(int32_t slot) {
  if (!blaster.sound_active) return;
  sound_voices.declick_pending = true;
  for (Voice& v : sound_voices.voices) {
    if (v.active && v.slot == slot) v.active = false;
  }
}

void sound_stop_all() {
  if (!blaster.sound_active) return;
  sound_voices.declick_pending = true;
  for (Voice& v : sound_voices.voices) v.active = false;
}

void sound_slots_free() {
  // Voices stop before the memory goes, because mix_voice reads through the slot's data pointer
  // without testing it.
  for (Voice& v : sound_voices.voices) v.active = false;
  for (SampleSlot& slot : sound_voices.slots) {
    if (slot.data) mem_free(slot.data);
    slot.data = nullptr;
  }
}

void voices_show_reset() {
  sound_slots_free();
  sound_voices.voice_sequence = 0;
  sound_voices.declick_pending = false;
}

void voices_reset() {
  sound_slots_free();
  sound_voices = SoundVoices{};
}
