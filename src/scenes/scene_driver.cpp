// The scene driver protocol, and the scene table's drivers made from the scenes' rows.
#include "scenes/scene_driver.h"

#include <utility>

namespace {
// Drives scenes through one protocol: a scene's first call runs init, later calls draw frames, and
// the call that finds it over runs cleanup and hands over. Each table entry is a template instance
// tied to one row and one element of this array, so started flags and frame times stay separate
// while scene_start_tick is shared.
SceneDriverState driver_states[SCENE_COUNT] = {};

// Scene N's driver: the protocol on its row and its state.
template <size_t N>
void scene_driver() {
  const SceneRow& row = *scene_rows[N];
  scene_drive(row.timing, row.unit, driver_states[N]);
}

template <size_t... N>
constexpr std::array<SceneDriver, sizeof...(N)> drivers_for(std::index_sequence<N...>) {
  return {scene_driver<N>...};
}
}  // namespace

const std::array<SceneDriver, SCENE_COUNT> scene_table =
    drivers_for(std::make_index_sequence<SCENE_COUNT>());

PhaseProgress scene_phase_progress(const SceneTiming& t, uint32_t elapsed) {
  if (t.opening > 0 && elapsed < t.opening)
    return {ScenePhase::Opening, int(elapsed * 1000 / t.opening)};
  if (t.closing > 0 && elapsed >= t.total - t.closing) {
    return {ScenePhase::Closing, int((elapsed - (t.total - t.closing)) * 1000 / t.closing)};
  }
  return {ScenePhase::Main, int((elapsed - t.opening) * 1000 / (t.total - t.opening - t.closing))};
}

int scene_fade_level(ScenePhase phase, int progress, int level) {
  if (phase == ScenePhase::Opening) return progress * level / 1000;
  if (phase == ScenePhase::Closing) return (1000 - progress) * level / 1000;
  return level;
}

void scene_drive(const SceneTiming& timing, const SceneUnit& unit, SceneDriverState& state) {
  Tick now = time_now();
  if (!state.started) {
    state.started = true;
    scene_start_tick = now;
    state.last_frame = now;
    unit.init();
    return;
  }
  uint32_t elapsed = tick_diff(scene_start_tick, now);
  if (elapsed >= timing.total || (unit.finished && unit.finished())) {
    unit.cleanup();
    state.started = false;  // before scene_finished, which may start this scene again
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

void scenes_reset() {
  // The running scene gives back what its set-up took, as its driver would at its end.
  for (int s = 0; s < SCENE_COUNT; ++s) {
    if (driver_states[s].started) scene_rows[s]->unit.cleanup();
  }
  scene_drivers_reset();
  for (const SceneRow* row : scene_rows) row->reset();
}
