// One recorded Tick as the recorder hands it to a writer: the picture, the palette it is shown
// with, the fade, and the Tick's sound. Every writer (record/frame_writer.h) takes these.
#pragma once
#include <cstdint>

#include "core/machine.h"

constexpr uint32_t AUDIO_SAMPLES_PER_FRAME = AUDIO_SAMPLES_PER_TICK;  // one Tick of sound
constexpr uint32_t AUDIO_CHUNK_BYTES = AUDIO_SAMPLES_PER_FRAME * 2;   // 16-bit mono samples

// `repeat`: no new picture since the previous frame, and the same palette and fade; `pixels`
// still shows the picture.
struct RecordedFrame {
  const uint8_t* pixels;   // SCREEN_WIDTH x SCREEN_HEIGHT palette indices
  const uint8_t* palette;  // DAC_BYTES of 6-bit DAC components
  uint32_t fade;           // 0..256: 256 unchanged, 0 black
  const int16_t* audio;    // AUDIO_SAMPLES_PER_FRAME samples at MIX_RATE, after the closing fade
  bool repeat;
  const char* chapter;  // the title of the chapter this frame starts, null for none
};
