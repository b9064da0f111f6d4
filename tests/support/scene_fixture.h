// Test support for the scenes: sound running without a card with every instrument made, and the
// wall and the figure, as the opening scene leaves them; a fixture that drives one scene
// through its driver Tick by Tick on the fixed time; and helpers that read what a frame
// started, drew and showed.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "scenes/scene_driver.h"
#include "sound/voices.h"

// Sound started in the no-card recording mode on the test double and every instrument made, as
// after the opening scene; the shade tables start unprepared, as in a fresh program.
void scene_sound_ready();
// Sound, the instruments, the shade tables and the display list back to their state at load.
void scene_sound_release();

// The wall and the figure built from the show's seed, as the opening scene leaves them; a fatal
// failure when either cannot be built.
void scene_wall_and_figure_ready();

// The instrument whose slot `slot` is, -1 for none.
int32_t instrument_of_slot(int32_t slot);

// The active voices started since voice_sequence was `sequence`, in the order they started.
std::vector<const Voice*> voices_started_since(uint32_t sequence);

// A started voice: its instrument, volume and pitch.
struct VoiceStart {
  int32_t instrument, volume, pitch;
  bool operator==(const VoiceStart&) const = default;
};
std::vector<VoiceStart> started_since(uint32_t sequence);

// Copies of the palette shown and of the picture in the draw target.
std::vector<uint8_t> shown_palette();
std::vector<uint8_t> drawn_picture();
bool drawn_black();  // every pixel of the draw target is 0

// The frame of `frames` drawn at `elapsed`; a failure, and the first frame, when there is none.
template <class Frame>
const Frame& frame_in(const std::vector<Frame>& frames, uint32_t elapsed) {
  for (const Frame& f : frames) {
    if (f.elapsed == elapsed) return f;
  }
  ADD_FAILURE() << "no frame at " << elapsed;
  return frames.front();
}

// One scene run through its driver: the sound of scene_sound_ready for the whole suite, and for
// each test the main FrameBuffer, the fixed time from 1, all voices stopped, the scene's state
// reset through its row before and after, and `finished` counting the scene's hand-overs;
// afterwards no allocation is made to fail.
class SceneTest : public ::testing::Test {
 protected:
  enum Mixing { Unmixed, Mixed };
  // Scene number `scene`, on its row's timing; `unit` is usually the scene's functions with a
  // frame that records what it left. Mixed: a Tick of sound is mixed after every driver call,
  // as when recording, so voices run out.
  SceneTest(int scene, const SceneUnit& unit, Mixing mixing = Unmixed)
      : row_(*scene_rows[scene]), unit_(unit), mixed_(mixing == Mixed) {}

  static void SetUpTestSuite() { scene_sound_ready(); }
  static void TearDownTestSuite() { scene_sound_release(); }
  void SetUp() override;
  void TearDown() override;

  // Calls the driver once per Tick, the fixed time moved on after each call, until the scene
  // has handed over once; `after_start` (if any) runs right after the first call.
  void run_showing(void (*after_start)() = nullptr);

  SceneDriverState state{};
  static inline int finished = 0;

 private:
  const SceneRow& row_;
  const SceneUnit& unit_;
  bool mixed_;
};
