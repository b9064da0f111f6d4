// The test double's sound card.
#include "support/sound_double.h"

#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "sound/blaster.h"
#include "sound/capture.h"
#include "support/test_platform.h"

void sound_double_install(const char* blaster_text) {
  sound_reset();
  test_platform_install();
  if (blaster_text) {
    setenv("BLASTER", blaster_text, 1);
  } else {
    unsetenv("BLASTER");
  }
}

void card_set_play_index(uint32_t index) {
  InterruptLock lock;
  blaster_card.dma_count.store(RING_SAMPLES - 1 - index);
}

void card_set_count_invalid() {
  InterruptLock lock;
  blaster_card.dma_count.store(0xFFFF);
}

void card_set_irq_count(uint32_t count) { irq_count.store(count); }

namespace {
int16_t widen(const uint8_t* ring, uint32_t index, bool sixteen) {
  if (sixteen) {
    int16_t s;
    std::memcpy(&s, ring + 2 * index, 2);
    return s;
  }
  return int16_t((int32_t(ring[index]) - 128) * 256);
}
}  // namespace

std::vector<int16_t> card_pull(uint32_t samples) {
  bool sixteen = test_platform().audio_format == AudioFormat::Signed16;
  std::vector<uint8_t> bytes(samples * (sixteen ? 2 : 1));
  test_audio_pull(bytes.data(), int(bytes.size()));
  std::vector<int16_t> out(samples);
  for (uint32_t i = 0; i < samples; ++i) out[i] = widen(bytes.data(), i, sixteen);
  return out;
}

int16_t ring_sample(uint32_t index) {
  return widen(blaster.ring, index & (RING_SAMPLES - 1), blaster.sample_bits == 16);
}
