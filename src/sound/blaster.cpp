// The sound card driver on the stand-in machine: the BLASTER parse, start and stop in the
// card's order, and the card itself, played by the host audio device's callback as an
// auto-initialised DMA transfer with a block interrupt every 2048 samples.
#include "sound/blaster.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/alloc.h"

Blaster blaster;
CardStandIn blaster_card;
std::atomic<uint32_t> irq_count{0};

namespace {
constexpr uint32_t DMA_BUFFER_MAX = 32768;  // the largest ring a DMA page can hold
constexpr uint32_t COUNT_SETTLE = 16;       // two count readings this close agree
constexpr int COUNT_READINGS = 5;

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

int decimal_digit(char c) { return c >= '0' && c <= '9' ? c - '0' : -1; }

char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

bool is_16bit_channel(int32_t dma16) { return dma16 >= 5 && dma16 <= 7; }

// The device format the card's output takes with this setting: 16-bit with a 16-bit channel.
AudioFormat output_format(const BlasterConfig& config) {
  return is_16bit_channel(config.dma16) ? AudioFormat::Signed16 : AudioFormat::Unsigned8;
}

// ---- The stand-in card (device thread) ----

// The card's interrupt: counts the block just played. Runs with the interrupt lock held.
void card_irq_handler() { irq_count.fetch_add(1); }

// The host audio device's callback: the DMA controller reading the ring from the current
// count onward, wrapping at the transfer's end, with the DSP interrupting after every block.
void card_play(uint8_t* out, int bytes) {
  InterruptLock lock;
  CardStandIn& card = blaster_card;
  uint32_t left = uint32_t(bytes);
  if (card.dma_length == 0) {
    std::memset(out, card.format == AudioFormat::Signed16 ? 0x00 : 0x80, left);
    return;
  }
  uint32_t units = card.dma_length / card.dma_unit_bytes;
  uint32_t count = card.dma_count.load(std::memory_order_relaxed);
  uint32_t position = count < units ? (units - 1 - count) * card.dma_unit_bytes : 0;
  while (left > 0) {
    uint32_t run = std::min({left, card.dma_length - position, card.block_left});
    std::memcpy(out, card.dma_address + position, run);
    out += run;
    left -= run;
    position += run;
    if (position == card.dma_length) position = 0;  // auto-initialise: start the ring again
    card.block_left -= run;
    if (card.block_left == 0) {
      card_irq_handler();
      card.block_left = card.block_bytes;
    }
  }
  card.dma_count.store(units - 1 - position / card.dma_unit_bytes);
  card.dma_count.notify_all();
}

// The DSP reset: the card answers when the host device opens, in the format the setting asks
// for. Until a transfer starts the device plays silence.
bool dsp_reset() {
  CardStandIn& card = blaster_card;
  blaster.dsp_version_major = 0;
  blaster.dsp_version_minor = 0;
  if (!card.device_open) {
    {
      InterruptLock lock;
      card.format = output_format(blaster.config);
      card.dma_length = 0;
    }
    if (!platform().audio_open(card.format, card_play)) return false;
    card.device_open = true;
  }
  blaster.dsp_version_major = card.dsp_version_major;
  blaster.dsp_version_minor = card.dsp_version_minor;
  return true;
}

// The card leaves the host: after this the callback never runs again.
void card_close() {
  if (!blaster_card.device_open) return;
  platform().audio_close();
  blaster_card.device_open = false;
}

uint8_t* dma_buffer_alloc(uint32_t size) {
  if (size < 1 || size > DMA_BUFFER_MAX) return nullptr;
  return static_cast<uint8_t*>(mem_alloc(size));
}

void dma_buffer_free() {
  mem_free(blaster.ring);
  blaster.ring = nullptr;
}

void irq_install() { blaster.irq_installed = true; }

// With the device closed the card's interrupt can no longer come.
void irq_remove() {
  if (!blaster.irq_installed) return;
  card_close();
  blaster.irq_installed = false;
}

void transfer_start(const uint8_t* address, uint32_t length_bytes, uint32_t block_bytes,
                    bool sixteen_bit) {
  blaster.transfer_length = length_bytes;
  blaster.transfer_16bit = sixteen_bit;
  InterruptLock lock;
  CardStandIn& card = blaster_card;
  card.dma_address = address;
  card.dma_unit_bytes = sixteen_bit ? 2 : 1;
  card.dma_length = length_bytes;
  card.dma_count.store(length_bytes / card.dma_unit_bytes - 1);
  card.block_bytes = block_bytes;
  card.block_left = block_bytes;
}

void transfer_stop() {
  {
    InterruptLock lock;
    blaster_card.dma_length = 0;
    blaster_card.dma_address = nullptr;
  }
  blaster.transfer_length = 0;
  blaster.transfer_16bit = false;
}
}  // namespace

bool blaster_parse(const char* text, BlasterConfig& config) {
  config = BlasterConfig{};
  if (!text || !*text) return false;
  bool seen_a = false, seen_i = false, seen_d = false;
  const char* c = text;
  while (*c) {
    if (*c == ' ') {
      ++c;
      continue;
    }
    char letter = upper(*c);
    if (letter != 'A' && letter != 'I' && letter != 'D' && letter != 'H') {
      while (*c && *c != ' ') ++c;  // an unknown field, skipped whole
      continue;
    }
    ++c;
    bool hex = letter == 'A';
    int max_digits = hex ? 4 : 3;
    int digits = 0;
    uint32_t value = 0;
    for (; digits < max_digits; ++digits, ++c) {
      int d = hex ? hex_digit(*c) : decimal_digit(*c);
      if (d < 0) break;
      value = value * (hex ? 16u : 10u) + uint32_t(d);
    }
    bool has_digits = digits > 0;
    switch (letter) {
      case 'A':
        config.base = value;
        seen_a = seen_a || has_digits;
        break;
      case 'I':
        config.irq = int32_t(value);
        seen_i = seen_i || has_digits;
        break;
      case 'D':
        config.dma8 = int32_t(value);
        seen_d = seen_d || has_digits;
        break;
      case 'H': config.dma16 = has_digits ? int32_t(value) : -1; break;
    }
  }
  if (!seen_a || !seen_i || !seen_d) return false;
  if (config.irq < 0 || config.irq > 15) return false;
  if (config.dma8 < 0 || config.dma8 > 3) return false;
  if (!is_16bit_channel(config.dma16)) config.dma16 = -1;
  config.high_irq = config.irq >= 8;
  return true;
}

const char* blaster_setting() {
  const char* text = std::getenv("BLASTER");
  return text ? text : BLASTER_DEFAULT;
}

SoundStartStatus blaster_start() {
  const char* setting = blaster_setting();
  blaster.no_card = BLASTER_CARD_FOUND;
  if (!blaster_parse(setting, blaster.config)) {
    blaster.no_card = *setting ? BLASTER_SETTING_INVALID : BLASTER_SETTING_EMPTY;
    return SOUND_START_NO_CARD;
  }
  if (!dsp_reset()) {
    blaster.no_card = BLASTER_NO_DEVICE;
    return SOUND_START_NO_CARD;
  }
  if (blaster.dsp_version_major < 4) {
    card_close();
    return SOUND_START_OLD_DSP;
  }

  bool sixteen = is_16bit_channel(blaster.config.dma16);
  blaster.sample_bits = sixteen ? 16 : 8;
  blaster.bytes_per_sample = sixteen ? 2 : 1;
  blaster.ring_bytes = RING_SAMPLES * blaster.bytes_per_sample;
  blaster.silence_byte = sixteen ? 0x00 : 0x80;

  blaster.ring = dma_buffer_alloc(blaster.ring_bytes);
  if (!blaster.ring) {
    card_close();
    return SOUND_START_NO_MEMORY;
  }
  std::memset(blaster.ring, blaster.silence_byte, blaster.ring_bytes);
  // The device already runs at MIX_RATE: there is no rate to set.

  irq_count.store(0);
  irq_install();
  transfer_start(blaster.ring, blaster.ring_bytes, blaster.ring_bytes / RING_QUARTERS, sixteen);
  return SOUND_START_OK;
}

void blaster_stop() {
  transfer_stop();
  irq_remove();
  if (blaster.ring) dma_buffer_free();
}

uint32_t dma_read_count() { return blaster_card.dma_count.load(); }

uint32_t dma_play_position() {
  if (blaster.transfer_length == 0) return 0;
  uint32_t unit_bytes = blaster.transfer_16bit ? 2 : 1;
  uint32_t units = blaster.transfer_length / unit_bytes;
  uint32_t reading = dma_read_count();
  for (int i = 1; i < COUNT_READINGS; ++i) {
    uint32_t next = dma_read_count();
    uint32_t apart = next > reading ? next - reading : reading - next;
    reading = next;
    if (apart < COUNT_SETTLE) break;
  }
  if (reading >= units) return blaster.transfer_length;
  return (units - 1 - reading) * unit_bytes;
}

void blaster_reset() {
  card_close();
  blaster = Blaster{};
  {
    InterruptLock lock;
    CardStandIn& card = blaster_card;
    const CardStandIn fresh;
    card.dsp_version_major = fresh.dsp_version_major;
    card.dsp_version_minor = fresh.dsp_version_minor;
    card.dma_address = nullptr;
    card.dma_length = 0;
    card.dma_unit_bytes = fresh.dma_unit_bytes;
    card.dma_count.store(0);
    card.block_bytes = 0;
    card.block_left = 0;
  }
  irq_count.store(0);
}
