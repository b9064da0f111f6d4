// The test double of the stand-in machine: a clock the test steps by hand, a display that
// keeps what it was shown, and a card whose output the test pulls itself. Waits never sleep:
// waiting for a Tick makes one pass, as the real clock would. Paused (platform_pause_set), the
// machine stands still as the real one does: no firing, and the card's pulls give silence.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/platform.h"

struct TestPlatform {
  // Display
  bool has_display = true;
  uint32_t retrace_period = 17045;  // what measure_retrace reports; 0 = no retrace
  int shows = 0;
  std::vector<uint8_t> last_pixels;
  std::vector<uint8_t> last_dac;
  // Clock
  ClockHandler handler = nullptr;
  bool clock_running = false;
  uint32_t waits = 0;  // wait_change calls that had to let a Tick pass
  // Card
  bool audio_available = true;
  bool audio_is_open = false;
  AudioFormat audio_format = AudioFormat::Signed16;
  AudioFill fill = nullptr;
};

extern const Platform platform_test;
TestPlatform& test_platform();

// Installs the double with fresh state and resets every subsystem the core owns.
void test_platform_install();

// Fires the timer `elapsed` clocks late (512 = on time at the retrace); returns the handler's
// next firing. Does nothing while the clock is stopped or the machine paused.
uint32_t test_clock_fire(uint32_t elapsed = RETRACE_LEAD);

// Pulls `bytes` bytes from the open card into `out`, as the device's callback would; silence
// in the card's format, without asking the card, while the machine is paused.
void test_audio_pull(uint8_t* out, int bytes);
