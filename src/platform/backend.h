// The stand-in machine's table: what the show needs from the host, one row per backend.
// Backends: SDL2 (window, keyboard, audio device), Windows (the same on the system's own
// interfaces; its own build), headless (no window, no device), the browser's page (canvas,
// keys, Web Audio; src/platform/web/, its own build) and, in the tests, a double whose clock
// and card are stepped by hand.
#pragma once
#include <atomic>
#include <cstdint>

#include "core/machine.h"

// Sample format of the card's output, as its DMA transfer would deliver it.
enum class AudioFormat { Signed16, Unsigned8 };

// Called on the audio device's thread to fill `bytes` bytes of output.
using AudioFill = void (*)(uint8_t* out, int bytes);

// The timer interrupt: called on the clock thread `elapsed` timer input clocks (1,193,182 Hz)
// after the timer fired; returns the clocks from that firing to the next one.
// `elapsed` is at most TIMER_ELAPSED_MAX (about 30 minutes): a firing later than that is
// reported as that late, so that `elapsed` plus the next firing fits in 32 bits.
using ClockHandler = uint32_t (*)(uint32_t elapsed);
constexpr uint32_t TIMER_ELAPSED_MAX = 0x7FFFFFFF;

constexpr uint32_t RETRACE_LEAD = 512;  // the timer fires this many clocks before the retrace

struct Platform {
  const char* name;
  // Opens the window; false when there is no display to open it on.
  bool (*display_open)();
  void (*display_close)();
  // Shows 320x200 palette indices through a 256-entry DAC palette of 6-bit components.
  void (*display_show)(const uint8_t* pixels, const uint8_t* dac);
  // The display's frame length in timer input clocks, 0 when there is no retrace to lock to.
  uint32_t (*measure_retrace)();
  // Starts the timer: `handler` runs with the interrupt lock held at every firing.
  void (*clock_start)(ClockHandler handler, uint32_t first_fire);
  void (*clock_stop)();
  // Returns once `word` differs from `value` (or the viewer asked for something the show
  // thread takes, see viewer.h), idling (or spinning, with `spin`) meanwhile.
  void (*wait_change)(const std::atomic<uint32_t>& word, uint32_t value, bool spin);
  // Opens the audio device at MIX_RATE mono; false when it cannot be opened.
  bool (*audio_open)(AudioFormat format, AudioFill fill);
  void (*audio_close)();
};

extern const Platform platform_sdl;      // the Linux build's window, keyboard and audio device
extern const Platform platform_windows;  // the Windows build's
extern const Platform platform_headless;
// The machine with a display that this build plays the show on (the SDL2 window on Linux, the
// Windows window, the page's canvas in the browser build): start-up tries it before headless.
extern const Platform& platform_display;

// The backend in use: start-up chooses it, tests install their double.
const Platform& platform();
void platform_use(const Platform* backend);

// The display server went away during the show (the window's connection lost): the backend
// sets it, asks the show to end, and the program then exits with status 1.
bool platform_display_lost();
void platform_display_lost_set();
