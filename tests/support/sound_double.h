// The sound card of the test double: the tests start sound on the double's card and move its
// play position and interrupt count by hand, or pull its output as the device would.
#pragma once
#include <cstdint>
#include <vector>

#include "sound/voices.h"

// test_platform_install, then sound back to its state at program load, with BLASTER set to
// `blaster` (null: unset).
void sound_double_install(const char* blaster = "A220 I7 D1 H5 T6");

// Puts the card's play position at ring index `index` (the count register it implies).
void card_set_play_index(uint32_t index);
// Makes the count register read as it does during the transfer's reload: no valid position.
void card_set_count_invalid();
void card_set_irq_count(uint32_t count);

// Pulls `samples` samples of the card's output as the device's callback would, as signed
// 16-bit values (8-bit output widened: (byte - 128) * 256).
std::vector<int16_t> card_pull(uint32_t samples);

// The ring's sample at `index` as signed 16-bit (8-bit output widened as card_pull does).
int16_t ring_sample(uint32_t index);

// A slot of `length` samples at `rate` whose sample i is value(i); returns its index.
template <typename F>
int slot_with(uint32_t length, uint32_t rate, F value) {
  int16_t* data = nullptr;
  int slot = sound_slot_create(length, rate, &data);
  for (uint32_t i = 0; data && i < length; ++i) data[i] = int16_t(value(i));
  return slot;
}
