// The show position and the hand-over from one scene to the next.
#include "scenes/sequencer.h"

#include "scenes/playlist.h"
#include "timer/quit_and_idle.h"

int8_t scene_current = -1;
Tick scene_start_tick = 0;
NextSceneCallback next_scene_callback = nullptr;

namespace {
struct SequencerState {
  int position = 0;
  bool end_after_last = false;
};
SequencerState sequencer;

bool playlist_in_use() { return playlist_count() >= 1; }
}  // namespace

void show_end_after_last(bool on) { sequencer.end_after_last = on; }

int show_length() { return playlist_in_use() ? playlist_count() : SCENE_COUNT; }

void show_start(int position) {
  sequencer.position = position;
  // The built-in order plays scene p at position p.
  scene_set(playlist_in_use() ? playlist_get(position) : position);
}

void show_advance(int) {
  if (sequencer.position + 1 < show_length()) {
    show_start(sequencer.position + 1);
  } else if (sequencer.end_after_last) {
    quit_requested.store(1);
  } else {
    show_start(0);
  }
}

void scene_set(int scene) {
  scene_current = int8_t(scene);
  scene_start_tick = time_now();
}

void scene_run() {
  if (uint8_t(scene_current) < SCENE_COUNT) scene_table[uint8_t(scene_current)]();
}

void scene_finished() {
  if (next_scene_callback) next_scene_callback(scene_current);
}

void sequencer_reset() {
  sequencer = SequencerState{};
  scene_current = -1;
  scene_start_tick = 0;
  next_scene_callback = nullptr;
}
