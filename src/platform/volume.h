// The output volume of a window's sound: a level in steps of 10 % and a mute, applied by the
// audio device's callback to what it plays, after the card has filled the block (the card, its
// play position and every recording never see it). Set from the window's keys on its thread,
// read by the device's thread.
#pragma once
#include <cstdint>

#include "platform/backend.h"

constexpr int VOLUME_STEPS = 10;  // the level runs from 0 (silent) to 10 (the card's own level)

struct VolumeState {
  int level;         // 0 .. VOLUME_STEPS
  bool muted;        // by the viewer (`m`)
  bool hushed;       // by the show's speed (slowed or fast, its sound means nothing)
  uint32_t changes;  // counts the viewer's changes, so that a display notices a new one
};
VolumeState volume_state();

// The viewer's changes: a step up (> 0) or down (< 0), bounded to 0 .. VOLUME_STEPS (a step up
// while muted also unmutes); mute on and off.
void volume_step(int steps);
void volume_mute_toggle();
// The show's speed silences what is played while it is not 1 (not a viewer's change).
void volume_hush(bool hushed);
// Back to full level, unmuted (start-up, tests).
void volume_reset();

// Scales `bytes` bytes of sound in `format`, as the card filled them, by `state`: untouched at
// full level, silence (the format's silent value) when muted, hushed or at level 0.
void volume_apply(uint8_t* sound, int bytes, AudioFormat format, const VolumeState& state);
