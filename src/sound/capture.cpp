// The sound system's start and stop over the card, the slots and the ring; the recording sound
// path: the recorder pulls the mix, the same samples go to the card ahead of its play position
// when one is capturing, and a no-card mode keeps the voices working.
#include "sound/capture.h"

#include <algorithm>

#include "sound/mix_ring.h"
#include "sound/voices.h"

SoundStartStatus sound_start() {
  blaster.sound_active = false;
  mix_ring.underruns = 0;
  mix_ring.ring_started = false;
  SoundStartStatus r = blaster_start();
  if (r != SOUND_START_OK) return r;
  // The card plays the silent ring; the pump's first update takes its play position.
  sound_slots_reset(MIX_RATE);
  mix_ring.irq_seen = 0;
  mix_ring.read_pos = 0;
  mix_ring.write_pos = 0;
  blaster.sound_active = true;
  return SOUND_START_OK;
}

void sound_stop() {
  if (!blaster.sound_active) return;
  if (sound_recording.no_card_mode) {
    sound_slots_free();
    sound_recording.no_card_mode = false;
    sound_recording.capture_mode = false;
  } else {
    sound_recording.capture_mode = false;
    blaster_stop();
    sound_slots_free();
  }
  blaster.sound_active = false;
}

SoundStartStatus sound_start_recording() {
  SoundStartStatus r = sound_start();
  if (r != SOUND_START_OK) {
    sound_slots_reset(MIX_RATE);
    sound_recording.no_card_mode = true;
    blaster.sound_active = true;
  }
  sound_recording.capture_mode = true;
  return r;
}

void sound_capture(int16_t* buffer, uint32_t n) {
  if (!blaster.sound_active || !sound_recording.capture_mode) {
    std::fill(buffer, buffer + n, int16_t(0));
    return;
  }
  for (uint32_t done = 0; done < n;) {
    uint32_t piece = std::min(n - done, MIX_CHUNK);
    mix_chunk(buffer + done, piece);
    done += piece;
  }
  if (!sound_recording.no_card_mode) ring_queue(buffer, n);
}

void ring_queue(const int16_t* buffer, uint32_t n) {
  if (!ring_update()) return;
  if (uint64_t(ring_queued()) + n >= CAPTURE_QUEUE_LIMIT) return;  // the card is far enough ahead
  ring_store(mix_ring.write_pos, buffer, n);
  mix_ring.write_pos = (mix_ring.write_pos + n) & RING_MASK;
}

bool sound_card_capturing() {
  return blaster.sound_active && sound_recording.capture_mode && !sound_recording.no_card_mode;
}

uint32_t sound_queued() {
  if (!sound_card_capturing()) return 0;
  if (!ring_update()) return 0;
  return ring_queued();
}

void sound_show_reset() {
  voices_show_reset();
  mix_ring_show_reset();
}

void sound_reset() {
  sound_stop();
  blaster_reset();
  mix_ring_reset();
  voices_reset();
}
