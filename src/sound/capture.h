// The sound system's start and stop, and its path while recording. Start-up calls sound_start
// in playback or sound_start_recording with /REC and shutdown sound_stop: they bring the card,
// the slot table and the mixing ring up and down together. While recording the recorder pulls
// the mix one Tick at a time with sound_capture, and the same samples are queued to the card.
#pragma once
#include <cstdint>

#include "sound/blaster.h"

constexpr uint32_t CAPTURE_QUEUE_LIMIT = 4096;  // samples queued to the card at most (exclusive)

// Starts the card (blaster_start), then the slot table at the output rate and the ring's
// bookkeeping; sound_active on success.
SoundStartStatus sound_start();
// Undoes whatever sound_start or sound_start_recording set up; nothing when sound is not active.
void sound_stop();

// Starts the card as sound_start does and enters capture mode; without a card the no-card mode
// keeps slots and voices working, so the file still gets its sound. Returns the card's status.
SoundStartStatus sound_start_recording();
// Fills n samples with the next n samples of the mix (silence outside capture mode) and
// queues them to the card when one is capturing.
void sound_capture(int16_t* buffer, uint32_t n);
// Copies n mixed samples into the ring ahead of the card, unless too much is queued already.
void ring_queue(const int16_t* buffer, uint32_t n);
bool sound_card_capturing();
// Samples queued ahead of the card's play position; 0 when no card captures.
uint32_t sound_queued();

// The show's sound as sound_start leaves it (the samples freed, no voice, no ramp), the card
// and the ring as they are: the show starts again from its beginning.
void sound_show_reset();
// Tests: stops sound and brings every sound record back to its state at program load.
void sound_reset();
