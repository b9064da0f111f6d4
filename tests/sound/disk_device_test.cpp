// The card on a real host audio device: SDL's disk driver stands in for the sound hardware and
// writes everything the device plays to a file, at the real pace. A known sound is pumped
// into the ring as the show does it; the file must hold exactly that sound, in order, whole.
// This test takes real time (about two seconds).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "sound/blaster.h"
#include "sound/capture.h"
#include "sound/mix_ring.h"
#include "sound/voices.h"
#include "support/sound_double.h"
#include "support/test_platform.h"

namespace {
constexpr uint32_t SOUND_SAMPLES = MIX_RATE * 3 / 2;  // a second and a half
constexpr int ATTEMPTS = 3;  // a run in which the machine stalled the test is run again

int16_t sound_value(uint32_t i) { return int16_t(i * 37 % 30000 + 256); }

std::vector<int16_t> read_samples(const std::string& path) {
  std::vector<int16_t> samples;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return samples;
  int16_t buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, sizeof(int16_t), 4096, f)) > 0) {
    samples.insert(samples.end(), buffer, buffer + got);
  }
  std::fclose(f);
  return samples;
}

// Plays the sound once through the device, pumping after every buffer the device takes, until
// the sound and a lead behind it have been played. Returns the underruns of the run.
uint32_t play_through_device(const std::string& path) {
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
  sound_double_install();
  platform_use(&platform_sdl);
  EXPECT_EQ(sound_start(), SOUND_START_OK);
  if (!blaster.sound_active) return 0;
  int slot = slot_with(SOUND_SAMPLES, MIX_RATE, sound_value);
  sound_pump();
  EXPECT_EQ(sound_play(slot, 256, 256), SOUND_OK);
  uint32_t blocks = (SOUND_SAMPLES + 2 * PUMP_LEAD) / BLOCK_SAMPLES + 1;
  while (irq_count.load() < blocks) {
    uint32_t count = blaster_card.dma_count.load();
    sound_pump();
    blaster_card.dma_count.wait(count);  // until the device takes its next buffer
  }
  uint32_t underruns = sound_underruns();
  sound_stop();
  platform_use(&platform_test);
  return underruns;
}

TEST(DiskDevice, PlaysTheMixedSoundWholeAndInOrder) {
  // One file per process: two test runs on one machine must not play into the same file.
  std::string path =
      testing::TempDir() + "corvandel_disk_audio." + std::to_string(getpid()) + ".raw";
  uint32_t underruns = 0;
  for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
    underruns = play_through_device(path);
    if (underruns == 0 || testing::Test::HasFailure()) break;
  }
  ASSERT_FALSE(testing::Test::HasFailure());
  ASSERT_EQ(underruns, 0u) << "the pump fell behind the device in every attempt";
  std::vector<int16_t> heard = read_samples(path);
  std::remove(path.c_str());
  size_t first = 0;
  while (first < heard.size() && heard[first] == 0) ++first;
  ASSERT_GE(heard.size(), first + SOUND_SAMPLES);
  for (uint32_t i = 0; i < SOUND_SAMPLES; ++i) ASSERT_EQ(heard[first + i], sound_value(i)) << i;
  for (size_t i = first + SOUND_SAMPLES; i < heard.size(); ++i) ASSERT_EQ(heard[i], 0) << i;
}
}  // namespace
