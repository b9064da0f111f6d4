// The mixing ring: keeps the ring the card plays filled with freshly mixed sound a fixed lead
// ahead of the play position, silences what has been played and restarts after an underrun.
// The program calls sound_pump often (main loop, before each present, inside long work); the
// recording path shares mix_chunk and turns the pump off with capture_mode.
#pragma once
#include <cstdint>

#include "sound/blaster.h"

constexpr uint32_t RING_MASK = RING_SAMPLES - 1;
constexpr uint32_t PUMP_LEAD = 1102;                 // samples kept ahead of the play position
constexpr uint32_t PUMP_THRESHOLD = PUMP_LEAD - 64;  // top up only when this few or fewer queued
constexpr uint32_t MIX_CHUNK = 256;                  // samples mixed at once
constexpr int32_t DECLICK_SAMPLES = 512;             // length of the ramp after a jump
constexpr uint32_t UNDERRUN_IRQS = RING_QUARTERS;    // interrupts in one whole ring: an underrun
static_assert(PUMP_LEAD < RING_SAMPLES / 2, "the lead fits the ring with room to spare");

struct MixRing {
  uint32_t read_pos = 0;      // ring index of the play position at the last update
  uint32_t write_pos = 0;     // ring index up to which mixed samples are written (exclusive)
  bool ring_started = false;  // a valid play position has been seen since sound_start
  uint32_t irq_seen = 0;      // irq_count at the last update
  uint32_t underruns = 0;
  uint32_t pump_busy = 0;
  int32_t last_sample = 0;  // the last sample mix_chunk produced
  int32_t declick_offset = 0;
  int32_t declick_left = 0;         // samples left in the ramp
  int16_t scratch[MIX_CHUNK] = {};  // one chunk on its way into the ring
};
extern MixRing mix_ring;

// The modes of a recording (sound_start_recording sets them, sound_stop clears them).
struct SoundRecording {
  bool capture_mode = false;  // the mix is pulled by sound_capture; sound_pump does nothing
  bool no_card_mode = false;  // slots and voices run without a card: no ring, no device
};
extern SoundRecording sound_recording;

// Sets capture mode (the pump mixes nothing; the mix is pulled) and returns what it was.
bool sound_capture_mode_set(bool on);

// Queued samples: mixed but not yet played.
inline uint32_t ring_queued() { return (mix_ring.write_pos - mix_ring.read_pos) & RING_MASK; }

// Reads the play position and brings the ring state up to date; 0 when no valid position.
int ring_update();
// Fills n samples from ring index start with silence, wrapping at the ring's end.
void ring_fill_silence(uint32_t start, uint32_t n);
// Stores n mixed samples at ring index start in the output format, wrapping at the ring's end.
void ring_store(uint32_t start, const int16_t* samples, uint32_t n);
// The next n samples of the mix (n at most MIX_CHUNK): the voices, then the declick ramp.
void mix_chunk(int16_t* buffer, uint32_t n);
// mix_chunk's effect on the voices and the ramp without the samples, for mixing that is let go
// (a run forward to a seek's target): only the samples the ramp and the next chunk read are made.
void mix_chunk_unheard(uint32_t n);
// Mixes n samples into the ring from index start, chunk by chunk.
void ring_render(uint32_t start, uint32_t n);

void sound_pump();
// After a seek: the ring goes silent and the next update starts mixing again from the card's
// play position, as at start; nothing is counted as an underrun, and the mix goes on as it is.
void ring_restart();
uint32_t sound_underruns();

// The mix as sound_start leaves it: no last sample, no ramp; the ring and its positions stay.
void mix_ring_show_reset();
void mix_ring_reset();  // tests (through sound_reset): ring and modes at program load
