// Shouts and mouth: the schedule, the sounds, the envelope and the drawing.
#include "effects/shout.h"

#include "render/fixed.h"
#include "render/raster.h"
#include "sound/instruments/instrument_table.h"

namespace {
// Turns a clock in Ticks into four timed shouts: their sounds, a loudness level and a drawn mouth.
// shout_track_fill must run first, because triggering and the envelope both read its starts and
// pitches. Triggering also sets a flag per shout so that it sounds once, while the envelope
// ignores the flags and depends on time alone.
constexpr int32_t VOICE_INSTRUMENT = 9;     // vowel-like voice
constexpr int32_t BOOM_INSTRUMENT = 10;     // deep falling boom
constexpr int32_t SHIMMER_INSTRUMENT = 11;  // shimmer of high partials
constexpr int LAST_SHOUT = SHOUT_COUNT - 1;

// Ticks of sound at voice pitch 256: the voice's samples last 224 Ticks.
constexpr int32_t SHOUT_TICKS_AT_256 = 57344;
static_assert(SHOUT_TICKS_AT_256 / 256 == 224);

constexpr int MOUTH_COLOUR = 2;
constexpr int TONGUE_COLOUR = 132;  // plus amount/64
constexpr int TONGUE_SHADOW_COLOUR = 129;
constexpr int OCTAGON_CORNERS = 8;

// Scale 256 leaves v unchanged, and 512 turns 15 into 30.
int32_t scaled(int32_t scale, int32_t v) { return int32_t((int64_t(scale) * v) >> 8); }
}  // namespace

void shout_track_fill(ShoutTrack& track, Rng& rng) {
  const int32_t r1 = int32_t(rng_below(rng, 60));
  const int32_t r2 = int32_t(rng_below(rng, 90));
  const int32_t r3 = int32_t(rng_below(rng, 70));
  const int32_t r4 = int32_t(rng_below(rng, 50));
  // The offsets add up, so the starts always ascend, with gaps of at least 546, 462 and 392 Ticks.
  // Reordering the draws would change the schedule a given seed produces.
  track.start[0] = r1 + 154;
  track.start[1] = r1 + r2 + 700;
  track.start[2] = r1 + r2 + r3 + 1162;
  track.start[3] = r1 + r2 + r3 + r4 + 1554;
  track.pitch[0] = rng_range(rng, -1, 2);
  track.pitch[1] = rng_range(rng, -4, -2);
  track.pitch[2] = rng_range(rng, 1, 4);
  track.pitch[3] = -7;
  for (int32_t& flag : track.triggered) flag = 0;
}

int shout_trigger(ShoutTrack& track, uint32_t t) {
  int started = -1;
  for (int i = 0; i < SHOUT_COUNT; ++i) {
    // A late call catches up: if the first call comes at t = 2000, all four shouts start and 3 is
    // returned.
    if (track.triggered[i] != 0 || t < uint32_t(track.start[i])) continue;
    track.triggered[i] = 1;
    started = i;
    const int32_t pitch = track.pitch[i];
    instrument_play(VOICE_INSTRUMENT, i == LAST_SHOUT ? 255 : 215, pitch);
    instrument_play(BOOM_INSTRUMENT, 150, pitch);
    // The last shout gets a second, quieter voice an octave lower.
    if (i == LAST_SHOUT) instrument_play(VOICE_INSTRUMENT, 120, pitch - 12);
    if (i >= 2) instrument_play(SHIMMER_INSTRUMENT, 70, pitch - 5);
  }
  return started;
}

// A higher pitch plays the samples faster and so ends sooner: a pitch factor of 512 would last 112
// Ticks.
int32_t shout_length(int32_t pitch) { return SHOUT_TICKS_AT_256 / pitch_from_semitones(pitch); }

int32_t shout_envelope(const ShoutTrack& track, uint32_t t, int& out_index) {
  int32_t best = 0;
  for (int i = 0; i < SHOUT_COUNT; ++i) {
    if (t < uint32_t(track.start[i])) continue;
    const uint32_t length = uint32_t(shout_length(track.pitch[i]));
    const uint32_t e = t - uint32_t(track.start[i]);
    if (e >= length) continue;
    int32_t level;
    // For length 224 the level rises over 18 Ticks, holds until 156 and then falls. Below length
    // 12 this branch is never entered, which avoids dividing by zero.
    if (e < length / 12) {
      level = int32_t(256 * e / (length / 12));
    } else if (e < 7 * length / 10) {
      level = SHOUT_FULL;
    } else {
      // The divisor is rounded down, so for length 224 the first release Tick gives 256 * 68 / 67
      // = 259.
      level = int32_t(256 * (length - e) / (3 * length / 10));
    }
    if (level > best) {
      best = level;
      out_index = i;
    }
  }
  return best;
}

void mouth_draw(int32_t a, int32_t x, int32_t y, int32_t s) {
  const int32_t cy = y + scaled(s, 122) + scaled(s, 2 * a / 256);  // drops as it opens
  // At scale 256 the radii grow from 15 by 18 when closed to 19 by 24 at a = 256.
  const int32_t rx = scaled(s, 4 * a / 256 + 15);
  const int32_t ry = scaled(s, 6 * a / 256 + 18);
  const int32_t m = 5 * s / 300;  // outline margin

  RasterPoint corners[OCTAGON_CORNERS];
  for (int k = 0; k < OCTAGON_CORNERS; ++k) {
    const int32_t angle = k * (ANGLE_STEPS / OCTAGON_CORNERS);
    corners[k] = {x + int32_t((int64_t(fixed_cos(angle)) * (rx + m)) >> 16),
                  cy + int32_t((int64_t(fixed_sin(angle)) * (ry + m)) >> 16)};
  }
  raster_polygon(corners, OCTAGON_CORNERS, MOUTH_COLOUR);
  // Painted over the octagon, with the shadow last, so the order of these three calls matters.
  // Fully open at scale 256, the tongue has radius 12 and the shadow 6, set 3 rows lower.
  raster_disc(x, cy + ry / 3, 2 * rx / 3, TONGUE_COLOUR + a / 64);
  raster_disc(x, cy + ry / 3 + 4 * s / 300, rx / 3, TONGUE_SHADOW_COLOUR);
}
