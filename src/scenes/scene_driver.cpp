// The scene driver protocol and the scene table.
#include "scenes/scene_driver.h"

#include "scenes/sequencer.h"

namespace {
SceneDriverState driver_states[SCENE_COUNT] = {};

template <int N>
void scene_driver() {
  scene_drive(SCENE_TIMINGS[N], *scene_units[N], driver_states[N]);
}
}  // namespace

const SceneDriver scene_table[SCENE_COUNT] = {
    scene_driver<0>, scene_driver<1>, scene_driver<2>, scene_driver<3>, scene_driver<4>,
    scene_driver<5>, scene_driver<6>, scene_driver<7>, scene_driver<8>, scene_driver<9>,
};

PhaseProgress scene_phase_progress(const SceneTiming& t, uint32_t elapsed) {
  if (t.opening > 0 && elapsed < t.opening) return {Opening, int(elapsed * 1000 / t.opening)};
  if (t.closing > 0 && elapsed >= t.total - t.closing) {
    return {Closing, int((elapsed - (t.total - t.closing)) * 1000 / t.closing)};
  }
  return {Main, int((elapsed - t.opening) * 1000 / (t.total - t.opening - t.closing))};
}

int scene_fade_level(ScenePhase phase, int progress, int level) {
  if (phase == Opening) return progress * level / 1000;
  if (phase == Closing) return (1000 - progress) * level / 1000;
  return level;
}

void scene_drive(const SceneTiming& timing, const SceneUnit& unit, SceneDriverState& state) {
  Tick now = time_now();
  if (!state.started) {
    state.started = 1;
    scene_start_tick = now;
    state.last_frame = now;
    unit.init();
    return;
  }
  uint32_t elapsed = tick_diff(scene_start_tick, now);
  if (elapsed >= timing.total || (unit.finished && unit.finished())) {
    unit.cleanup();
    state.started = 0;  // before scene_finished, which may start this scene again
    scene_finished();
    return;
  }
  if (tick_diff(state.last_frame, now) < 2) return;
  state.last_frame += 2;
  if (tick_diff(state.last_frame, now) >= 2) state.last_frame = now;  // fell behind: resume now
  PhaseProgress pp = scene_phase_progress(timing, elapsed);
  unit.frame(elapsed, pp.phase, pp.progress);
}

SceneDriverState& scene_driver_state(int scene) { return driver_states[scene]; }

void scene_drivers_reset() {
  for (SceneDriverState& s : driver_states) s = SceneDriverState{};
}
