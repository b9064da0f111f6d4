// Scene sequencing: the scene table, the show position in the playlist (or the built-in
// order), and the rules for going from one scene to the next. Start-up says whether the show
// ends after the last entry (a recording without a time limit) or starts again.
#pragma once
#include <array>
#include <cstdint>

#include "timer/tick_clock.h"

constexpr int SCENE_COUNT = 10;

using SceneDriver = void (*)();
using NextSceneCallback = void (*)(int scene);

extern const std::array<SceneDriver, SCENE_COUNT> scene_table;  // one driver a scene
extern int8_t scene_current;
extern Tick scene_start_tick;
extern NextSceneCallback next_scene_callback;

// On: after the last entry show_advance sets quit_requested instead of starting again at
// position 0. Off at program start.
void show_end_after_last(bool on);
void show_start(int position);
void show_advance(int ended_scene);
int show_length();
void scene_set(int scene);
void scene_run();
void scene_finished();

void sequencer_reset();  // tests: position 0, no scene, no callback, the show loops
