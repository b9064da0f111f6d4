// The scene driver protocol shared by the ten scenes: start on the first call, a frame every
// second Tick with elapsed time, phase and progress, and the hand-over when the time is up.
#pragma once
#include <cstdint>

#include "scenes/sequencer.h"
#include "timer/tick_clock.h"

enum class ScenePhase : int { Opening = 0, Main = 1, Closing = 2 };

struct SceneTiming {
  uint32_t total;    // the scene ends when this many Ticks have elapsed
  uint32_t opening;  // length of the Opening phase, 0 for none
  uint32_t closing;  // length of the Closing phase, 0 for none
};

// The three functions of a scene unit. `finished`, if set, ends the scene before its total
// (the opening scene's end flag).
struct SceneUnit {
  void (*init)();
  void (*frame)(uint32_t elapsed, ScenePhase phase, int progress);
  void (*cleanup)();
  bool (*finished)() = nullptr;
};

// A scene's row in the scene table: its name, its timing, its unit and its reset. Each scene's
// own source defines its row (`sceneN_row`); `scene_rows` lists them by scene number. The
// title is the one name of the scene: the recordings' chapters, the window's and the page's
// show map and the README's scene table are made from it or checked against it.
struct SceneRow {
  const char* title;        // "night pan along the wall"
  const char* short_title;  // "night pan": the show map's, beside the seek bar
  SceneTiming timing;
  SceneUnit unit;
  void (*reset)();  // the scene's state as at program start (what its set-up took, freed)
};

struct SceneDriverState {
  bool started;
  Tick last_frame;
};

// Phase and progress (per mille) of a scene at `elapsed` Ticks.
struct PhaseProgress {
  ScenePhase phase;
  int progress;
};
PhaseProgress scene_phase_progress(const SceneTiming& timing, uint32_t elapsed);

// A scene's palette level `level` faded in over its Opening and out over its Closing:
// progress * level / 1000 in the Opening, (1000 - progress) * level / 1000 in the Closing.
int scene_fade_level(ScenePhase phase, int progress, int level);

// One call of a scene's driver.
void scene_drive(const SceneTiming& timing, const SceneUnit& unit, SceneDriverState& state);

// The scenes' rows by scene number (scene_rows.cpp), and the drivers' states.
extern const SceneRow* const scene_rows[SCENE_COUNT];
SceneDriverState& scene_driver_state(int scene);
void scene_drivers_reset();  // tests: every driver idle
// Every scene as at program start: the running one cleaned up, the drivers idle, each row's
// reset called in scene order.
void scenes_reset();
