// The stand-in machine's numbers, in one place: the screen (mode 0x13) and its DAC, the Tick
// rate and the timer that counts it, the card's sample rate and the samples of one Tick, and
// the 4:3 display that screenshots and exports scale the screen to. The numbers that follow
// from others are derived here and checked. Every layer may include it; it includes nothing
// of the program.
#pragma once
#include <cstdint>
#include <string_view>

// ---- The screen: 320x200 pixels, one byte each, an index into the DAC ----
constexpr int SCREEN_WIDTH = 320;
constexpr int SCREEN_HEIGHT = 200;
constexpr int SCREEN_PIXELS = SCREEN_WIDTH * SCREEN_HEIGHT;
static_assert(SCREEN_PIXELS == 64000, "one screen is 64000 bytes");

// ---- The DAC: 256 colours of three 6-bit components (red, green, blue) ----
constexpr int DAC_COLOURS = 256;
constexpr int DAC_BYTES = DAC_COLOURS * 3;
static_assert(DAC_BYTES == 768, "the DAC's table is 768 bytes");
constexpr uint8_t DAC_COMPONENT_MAX = 63;

// A DAC component (6 bits) as the converter shows it in 8 bits: 0 stays 0, 63 becomes 255.
constexpr uint8_t dac_to_8bit(uint8_t c) {
  return uint8_t((c & DAC_COMPONENT_MAX) << 2 | (c & DAC_COMPONENT_MAX) >> 4);
}
static_assert(dac_to_8bit(0) == 0 && dac_to_8bit(32) == 130 && dac_to_8bit(63) == 255);

// ---- Time: one Tick per display frame, 70 a second, counted by the timer ----
constexpr uint32_t TICKS_PER_SECOND = 70;  // the show's Tick rate: one Tick per display frame
constexpr uint32_t TIMER_HZ = 1193182;     // the timer's input clocks per second
// The timer's clocks in one display frame (its divisor without a retrace to lock to).
constexpr uint32_t TIMER_CLOCKS_PER_FRAME = 17045;  // 70.0019 Hz
static_assert(TIMER_HZ / TIMER_CLOCKS_PER_FRAME == TICKS_PER_SECOND,
              "the timer's frame is the Tick");

// ---- Sound: the card plays mono samples at 22050 Hz, 315 of them in a Tick ----
constexpr uint32_t MIX_RATE = 22050;
constexpr uint32_t AUDIO_SAMPLES_PER_TICK = MIX_RATE / TICKS_PER_SECOND;
static_assert(AUDIO_SAMPLES_PER_TICK * TICKS_PER_SECOND == MIX_RATE,
              "a whole number of samples in every Tick");
static_assert(AUDIO_SAMPLES_PER_TICK == 315, "315 samples per Tick");

// ---- The display: the screen shown on a 4:3 monitor, its pixels 1.2 times taller than wide ----
constexpr int DISPLAY_ASPECT_WIDTH = 4;
constexpr int DISPLAY_ASPECT_HEIGHT = 3;
// The screen's height in the screen's own pixel widths (320x240 is the 4:3 shape it fills).
constexpr int SCREEN_SHOWN_HEIGHT = SCREEN_WIDTH * DISPLAY_ASPECT_HEIGHT / DISPLAY_ASPECT_WIDTH;
static_assert(SCREEN_SHOWN_HEIGHT == 240);
// Screenshots and exports scale each pixel to a block of 5x6 square pixels: 1600x1200.
constexpr int DISPLAY_SCALE_X = 5;
constexpr int DISPLAY_SCALE_Y = 6;
constexpr int DISPLAY_WIDTH = SCREEN_WIDTH * DISPLAY_SCALE_X;
constexpr int DISPLAY_HEIGHT = SCREEN_HEIGHT * DISPLAY_SCALE_Y;
static_assert(DISPLAY_WIDTH * DISPLAY_ASPECT_HEIGHT == DISPLAY_HEIGHT * DISPLAY_ASPECT_WIDTH,
              "the scaled picture keeps the 4:3 screen");
static_assert(DISPLAY_WIDTH == 1600 && DISPLAY_HEIGHT == 1200);

// ---- Text ----
// ASCII letters fold to lower case; every other byte stays as it is.
constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }
static_assert(ascii_lower('W') == 'w' && ascii_lower('w') == 'w' && ascii_lower('@') == '@');
// Whether `name` ends with `suffix` (written in lower case), ASCII letters folded: how a file
// name's extension picks its format ("SHOW.MP4" is an MP4).
constexpr bool ends_with_folded(std::string_view name, std::string_view suffix) {
  if (name.size() < suffix.size()) return false;
  const std::string_view tail = name.substr(name.size() - suffix.size());
  for (size_t i = 0; i < suffix.size(); ++i) {
    if (ascii_lower(tail[i]) != suffix[i]) return false;
  }
  return true;
}
static_assert(ends_with_folded("SHOW.Mp4", ".mp4") && !ends_with_folded("mp4", ".mp4") &&
              !ends_with_folded("show.mp4.avi", ".mp4"));
