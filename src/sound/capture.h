// The sound path while recording: the recorder pulls the mix one Tick at a time with
// sound_capture, and the same samples are queued to the card so that the show is heard. Without
// a card a no-card mode keeps slots and voices working, so the file still gets its sound.
#pragma once
#include <cstdint>

#include "sound/blaster.h"

constexpr uint32_t CAPTURE_QUEUE_LIMIT = 4096;  // samples queued to the card at most (exclusive)

struct SoundRecording {
  bool capture_mode = false;  // the mix is pulled by sound_capture; sound_pump does nothing
  bool no_card_mode = false;  // slots and voices run without a card: no ring, no device
};
extern SoundRecording sound_recording;

// Starts the card as sound_start does and enters capture mode, without a card if need be;
// returns the card's start status.
SoundStartStatus sound_start_recording();
// Fills n samples with the next n samples of the mix (silence outside capture mode) and
// queues them to the card when one is capturing.
void sound_capture(int16_t* buffer, uint32_t n);
// Copies n mixed samples into the ring ahead of the card, unless too much is queued already.
void ring_queue(const int16_t* buffer, uint32_t n);
bool sound_card_capturing();
// Samples queued ahead of the card's play position; 0 when no card captures.
uint32_t sound_queued();

void capture_reset();  // tests (through sound_reset)
