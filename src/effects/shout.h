// The four shouts of the close-up: their schedule and pitches, the start of their sounds, the
// loudness envelope of the loudest shout, and the mouth that opens with it over the figure's
// face. The close-up scene fills the track at its set-up and calls the rest every frame.
#pragma once
#include <cstdint>

#include "render/rng.h"

constexpr int SHOUT_COUNT = 4;
constexpr int32_t SHOUT_FULL = 256;  // envelope level of a shout at its hold

// Twelve signed 32-bit values, in this order.
struct ShoutTrack {
  int32_t start[SHOUT_COUNT];      // Ticks since the scene started
  int32_t pitch[SHOUT_COUNT];      // semitone offsets
  int32_t triggered[SHOUT_COUNT];  // 0 or 1
};
static_assert(sizeof(ShoutTrack) == 12 * sizeof(int32_t), "twelve words");

// Draws the four starts and three pitches from `rng`; every shout not yet sounded.
void shout_track_fill(ShoutTrack& track, Rng& rng);

// Starts the sounds of every shout whose time has come (t at or past its start, unsigned) and
// that has not sounded yet, in order; returns the last index started by this call, or -1.
int shout_trigger(ShoutTrack& track, uint32_t t);

// Loudness of the loudest shout at t (0 when none sounds; a release Tick may come a little
// above SHOUT_FULL) and, when it is positive, its index in out_index (the earlier shout wins
// ties); out_index is left alone otherwise.
int32_t shout_envelope(const ShoutTrack& track, uint32_t t, int& out_index);

// The length in Ticks of a shout at `pitch` semitones: 224 at the unchanged pitch.
int32_t shout_length(int32_t pitch);

// Draws the mouth opened by `amount` (0..256) with its face anchor at (x, y) at scale/256: a
// dark octagon, the tongue (redder as it opens) and its shadow.
void mouth_draw(int32_t amount, int32_t x, int32_t y, int32_t scale);
