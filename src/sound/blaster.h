// The sound card, at the bottom of the sound system: the BLASTER setting, the card's start and
// stop, its play position and its block interrupts. The host audio device stands in for the
// card: its callback plays the ring as an auto-initialised DMA transfer would. sound_start and
// sound_stop (capture.h) drive it; the mixing ring reads dma_play_position and irq_count.
#pragma once
#include <atomic>
#include <cstdint>

#include "platform/platform.h"

constexpr uint32_t RING_SAMPLES = 8192;  // samples in the ring the card plays over and over
constexpr uint32_t RING_QUARTERS = 4;    // block interrupts per pass over the ring
constexpr uint32_t BLOCK_SAMPLES = RING_SAMPLES / RING_QUARTERS;  // samples per interrupt
static_assert((RING_SAMPLES & (RING_SAMPLES - 1)) == 0, "ring indices wrap with a mask");

// The setting the stand-in machine's start-up files give when BLASTER is not set at all.
constexpr const char* BLASTER_DEFAULT = "A220 I7 D1 H5 T6";

// The card settings read from BLASTER.
struct BlasterConfig {
  uint32_t base = 0;      // I/O base port (A, hexadecimal)
  int32_t irq = -1;       // interrupt line (I), 0..15
  int32_t dma8 = -1;      // 8-bit DMA channel (D), 0..3
  int32_t dma16 = -1;     // 16-bit DMA channel (H), 5..7, or -1: 8-bit output
  bool high_irq = false;  // irq is on the slave interrupt controller (8 or more)
};

enum SoundStartStatus : int {
  SOUND_START_OK = 0,         // started: the card plays the ring
  SOUND_START_NO_CARD = 1,    // BLASTER missing, empty or invalid, or the DSP does not answer
  SOUND_START_NO_MEMORY = 2,  // no memory for the ring
  SOUND_START_OLD_DSP = 5,    // DSP version below 4.00
};

// Why the last blaster_start found no card to play on, for start-up to tell.
enum BlasterNoCard : int {
  BLASTER_CARD_FOUND = 0,       // a card answered (or blaster_start has not run)
  BLASTER_SETTING_EMPTY = 1,    // BLASTER is set to an empty text: the silent show, as asked
  BLASTER_SETTING_INVALID = 2,  // BLASTER names no usable card
  BLASTER_NO_DEVICE = 3,        // the setting is good, the audio device cannot be opened
};

// The driver's state, all touched by the program thread only.
struct Blaster {
  // The sound system is started (sound_start, sound_start_recording); every sound operation
  // tests it.
  bool sound_active = false;
  BlasterConfig config;
  BlasterNoCard no_card = BLASTER_CARD_FOUND;  // set by blaster_start
  uint8_t dsp_version_major = 0;  // as read at the last DSP reset, 0 when it did not answer
  uint8_t dsp_version_minor = 0;
  // Output format, fixed by sound_start.
  uint32_t sample_bits = 16;
  uint32_t bytes_per_sample = 2;
  uint32_t ring_bytes = RING_SAMPLES * 2;
  uint8_t silence_byte = 0x00;
  uint8_t* ring = nullptr;  // the ring the card plays, ring_bytes long, or null
  // The running transfer.
  uint32_t transfer_length = 0;  // bytes, 0 when stopped
  bool transfer_16bit = false;
  bool irq_installed = false;
};
extern Blaster blaster;

// The stand-in card: what the host audio device's callback needs to play the ring like the
// DMA controller and the DSP would. Everything is touched with the interrupt lock held, except
// dma_count, which is read without it (one word, as the count register is).
struct CardStandIn {
  uint8_t dsp_version_major = 4;  // the version the DSP reports: a 16-bit card's 4.05
  uint8_t dsp_version_minor = 5;
  bool device_open = false;
  AudioFormat format = AudioFormat::Signed16;
  // The DMA channel as the transfer start programs it.
  const uint8_t* dma_address = nullptr;
  uint32_t dma_length = 0;      // bytes of the auto-initialised transfer, 0 when masked
  uint32_t dma_unit_bytes = 2;  // 2 for a 16-bit channel (counts words), 1 for 8-bit
  // The 8237's current count register: units still to go in this pass, minus one. It counts
  // down from units - 1 to 0 and reloads; a reading at or above the unit count is invalid.
  std::atomic<uint32_t> dma_count{0};
  uint32_t block_bytes = 0;  // the DSP's block length: one interrupt per block played
  uint32_t block_left = 0;   // bytes until the next block interrupt
};
extern CardStandIn blaster_card;

// Counted by the card's interrupt handler, one per 2048 samples played.
extern std::atomic<uint32_t> irq_count;

// Parses a BLASTER text into `config` (which starts from the unset values): true when it names
// a usable card. A null or empty text fails.
bool blaster_parse(const char* text, BlasterConfig& config);
// The BLASTER variable, or BLASTER_DEFAULT when it is not set at all (null never).
const char* blaster_setting();

// The card's part of sound_start, in the card's order: the BLASTER setting, the DSP reset and
// version, the output format, the silent ring, the interrupt and the transfer. On success the
// card plays the ring over and over; on failure nothing is left allocated or open.
SoundStartStatus blaster_start();
// Stops the transfer, removes the interrupt (the device closes) and frees the ring.
void blaster_stop();

// Byte offset of the play position in the ring, 0..ring_bytes - 1; ring_bytes when the count
// register gives no valid reading; 0 when no transfer runs.
uint32_t dma_play_position();
uint32_t dma_read_count();

// Tests (through sound_reset): the card closed, the driver and the card at program load.
void blaster_reset();
