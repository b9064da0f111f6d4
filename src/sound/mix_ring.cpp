// The mixing ring and its pump: ring bookkeeping against the card's play position, silencing
// of played samples, underrun recovery, the chunk mixer with its declick ramp, and the stores
// into the ring in the card's sample format.
#include "sound/mix_ring.h"

#include <algorithm>
#include <cstring>

#include "platform/platform.h"
#include "sound/voices.h"

MixRing mix_ring;
SoundRecording sound_recording;

namespace {
int16_t clamp16(int32_t s) { return int16_t(std::clamp<int32_t>(s, INT16_MIN, INT16_MAX)); }

// The unsigned 8-bit sample the card plays for a signed 16-bit one: its offset high byte.
uint8_t to_unsigned8(int16_t s) { return uint8_t((int32_t(s) + 32768) >> 8); }

// Walks [start, start + n) of the ring in runs that do not cross its end.
template <typename Run>
void for_each_run(uint32_t start, uint32_t n, Run run) {
  start &= RING_MASK;
  while (n > 0) {
    uint32_t len = std::min(n, RING_SAMPLES - start);
    run(start, len);
    n -= len;
    start = (start + len) & RING_MASK;
  }
}
}  // namespace

int ring_update() {
  uint32_t p = dma_play_position();
  if (p >= blaster.ring_bytes) return 0;
  uint32_t play = p / blaster.bytes_per_sample;
  uint32_t irqs = irq_count.load();
  uint32_t k = irqs - mix_ring.irq_seen;
  mix_ring.irq_seen = irqs;
  if (!mix_ring.ring_started) {
    mix_ring.ring_started = true;
    mix_ring.write_pos = play;
    mix_ring.read_pos = play;
    return 1;
  }
  uint32_t advanced = (play - mix_ring.read_pos) & RING_MASK;
  uint32_t queued = ring_queued();
  if (k < UNDERRUN_IRQS && advanced <= queued) {
    ring_fill_silence(mix_ring.read_pos, advanced);
    mix_ring.read_pos = play;
    return 1;
  }
  // The card played past what was mixed, or went round the whole ring: start again from here.
  ++mix_ring.underruns;
  ring_fill_silence(0, RING_SAMPLES);
  mix_ring.write_pos = play;
  if (!sound_recording.capture_mode) {
    mix_ring.last_sample = 0;
    sound_voices.declick_pending = true;
  }
  mix_ring.read_pos = play;
  return 1;
}

void ring_fill_silence(uint32_t start, uint32_t n) {
  uint8_t* ring = blaster.ring;
  uint32_t bytes = blaster.bytes_per_sample;
  InterruptLock lock;  // the card reads the ring on its own thread
  for_each_run(start, n, [&](uint32_t at, uint32_t len) {
    std::memset(ring + at * bytes, blaster.silence_byte, len * bytes);
  });
}

void ring_store(uint32_t start, const int16_t* samples, uint32_t n) {
  uint8_t* ring = blaster.ring;
  bool sixteen = blaster.sample_bits == 16;
  InterruptLock lock;
  for_each_run(start, n, [&](uint32_t at, uint32_t len) {
    if (sixteen) {
      std::memcpy(ring + at * 2, samples, len * 2);
    } else {
      for (uint32_t i = 0; i < len; ++i) ring[at + i] = to_unsigned8(samples[i]);
    }
    samples += len;
  });
}

void mix_chunk(int16_t* buffer, uint32_t n) {
  std::fill(buffer, buffer + n, int16_t(0));
  voices_mix(buffer, n);
  if (n == 0) return;
  if (sound_voices.declick_pending) {
    sound_voices.declick_pending = false;
    mix_ring.declick_offset = mix_ring.last_sample - buffer[0];
    mix_ring.declick_left = DECLICK_SAMPLES;
  }
  for (uint32_t i = 0; i < n && mix_ring.declick_left > 0; ++i) {
    int32_t ramp = mix_ring.declick_offset * mix_ring.declick_left / DECLICK_SAMPLES;
    buffer[i] = clamp16(buffer[i] + ramp);
    --mix_ring.declick_left;
  }
  mix_ring.last_sample = buffer[n - 1];
}

void mix_chunk_unheard(uint32_t n) {
  if (n == 0) return;
  int16_t ends[2];
  voices_advance(n, ends);
  if (sound_voices.declick_pending) {
    sound_voices.declick_pending = false;
    mix_ring.declick_offset = mix_ring.last_sample - ends[0];
    mix_ring.declick_left = DECLICK_SAMPLES;
  }
  // The ramp adds to the first declick_left samples; of them only the last sample is kept.
  int16_t last = ends[1];
  const uint32_t ramped = std::min(n, uint32_t(std::max(mix_ring.declick_left, 0)));
  if (ramped == n) {
    const int32_t left_at_last = mix_ring.declick_left - int32_t(n - 1);
    last = clamp16(last + mix_ring.declick_offset * left_at_last / DECLICK_SAMPLES);
  }
  mix_ring.declick_left -= int32_t(ramped);
  mix_ring.last_sample = last;
}

void ring_render(uint32_t start, uint32_t n) {
  start &= RING_MASK;
  while (n > 0) {
    uint32_t len = std::min({n, RING_SAMPLES - start, MIX_CHUNK});
    mix_chunk(mix_ring.scratch, len);
    ring_store(start, mix_ring.scratch, len);
    n -= len;
    start = (start + len) & RING_MASK;
  }
}

void sound_pump() {
  if (!blaster.sound_active || mix_ring.pump_busy || sound_recording.capture_mode) return;
  mix_ring.pump_busy = 1;
  if (ring_update()) {
    uint32_t queued = ring_queued();
    if (queued <= PUMP_THRESHOLD) {
      uint32_t n = PUMP_LEAD - queued;
      ring_render(mix_ring.write_pos, n);
      mix_ring.write_pos = (mix_ring.write_pos + n) & RING_MASK;
    }
  }
  mix_ring.pump_busy = 0;
}

void ring_restart() {
  if (!blaster.ring) return;
  ring_fill_silence(0, RING_SAMPLES);
  mix_ring.ring_started = false;
  mix_ring.write_pos = mix_ring.read_pos;
}

uint32_t sound_underruns() { return mix_ring.underruns; }

bool sound_capture_mode_set(bool on) {
  const bool was = sound_recording.capture_mode;
  sound_recording.capture_mode = on;
  return was;
}

void mix_ring_show_reset() {
  mix_ring.last_sample = 0;
  mix_ring.declick_offset = 0;
  mix_ring.declick_left = 0;
}

void mix_ring_reset() {
  mix_ring = MixRing{};
  sound_recording = SoundRecording{};
}
