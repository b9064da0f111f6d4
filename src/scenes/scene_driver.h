// The scene driver protocol shared by the ten scenes: start on the first call, a frame every
// second Tick with elapsed time, phase and progress, and the hand-over when the time is up.
#pragma once
#include <cstdint>

#include "core/tick_clock.h"

enum ScenePhase : int { Opening = 0, Main = 1, Closing = 2 };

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
  int (*finished)();
};

struct SceneDriverState {
  int started;
  Tick last_frame;
};

constexpr SceneTiming SCENE_TIMINGS[10] = {
    {6300, 0, 0},      // 0 preparation ring
    {7070, 105, 0},    // 1 night pan along the wall
    {2800, 0, 0},      // 2 the figure painted on the wall
    {2170, 42, 126},   // 3 close-up and shouts
    {2940, 210, 315},  // 4 mid shot with heartbeat and sparks
    {2240, 140, 0},    // 5 corridor of arches and the eye
    {2520, 245, 210},  // 6 stained-glass window
    {2520, 175, 210},  // 7 the painted wall until dawn
    {2520, 175, 245},  // 8 the figure melting in the storm
    {1190, 175, 245},  // 9 credits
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

// The scene units, by scene number, and the drivers' states.
extern const SceneUnit* const scene_units[10];
SceneDriverState& scene_driver_state(int scene);
void scene_drivers_reset();  // tests: every driver idle
