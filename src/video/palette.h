// The Palette: 256 entries of red, green and blue in 0..63. palette_set uploads only the range
// that changed, deferred to the next Tick's retrace when the clock is locked, so that picture
// and colours change together; palette_shadow holds the colours of the next shown picture.
// It owns the DAC that presentation shows the pictures through, and the wait for the retrace.
#pragma once
#include <cstdint>

#include "core/machine.h"

constexpr int PALETTE_BYTES = DAC_BYTES;

// A Palette is PALETTE_BYTES bytes: entry i at bytes 3i (red), 3i+1 (green), 3i+2 (blue).
using Palette = uint8_t;

extern Palette palette_shadow[PALETTE_BYTES];

void palette_read_dac();
void palette_set(const Palette* p);
void palette_upload_pending();  // the tick_hook
void wait_retrace();            // returns at the start of the next vertical retrace
void palette_standard(Palette* p);
void palette_gradient(Palette* p, int first, int count, int r0, int g0, int b0, int r1, int g1,
                      int b1);
void palette_fade(const Palette* src, int level, int tr, int tg, int tb, int amount);

// The DAC stand-in: what the display shows the pixels through.
void dac_write(int first_entry, const uint8_t* bytes, int count);
void dac_read(uint8_t* out);  // all 768 bytes

// Observers of the DAC, for tests: how many uploads reached it and the last range written.
struct DacUploads {
  uint32_t count;
  int first_byte;
  int end_byte;
};
DacUploads dac_uploads();

void palette_reset();  // tests: DAC, shadow and pending state back to zero
