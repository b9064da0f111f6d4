// Scene 5, the corridor: a walk through pointed arches toward a glow that spreads, a boom per
// arch passed and a wandering melody; the walk slows and stops, then an eye opens in the light
// and its pupil pulses and finally dilates over the whole picture. The scene table runs it
// through the driver protocol.
#pragma once
#include <cstdint>

#include "render/rng.h"
#include "scenes/scene_driver.h"
#include "video/frame_buffer.h"
#include "video/palette.h"

constexpr int ARCH_POINTS = 7;  // points of the left half of an arch, foot to apex
constexpr int MELODY_STEPS = 9;

// Pitch offsets of the melody, in semitones, by melody_index.
inline constexpr int32_t melody_scale[MELODY_STEPS] = {-12, -9, -7, -5, -2, 0, 3, 5, 7};

// Scene 5's state, one record with one reset (scene5_reset, for tests). The design's scene5_palette
// and scene5_rng are scene5.palette and scene5.rng; the other fields keep the design's names.
struct Scene5State {
  Palette palette[PALETTE_BYTES];        // standard; a recoloured copy is shown each frame
  Palette shown_palette[PALETTE_BYTES];  // this frame's recoloured copy
  Rng rng;                               // the melody's draws, and nothing else
  FrameBuffer* corridor_backdrop;        // the radial glow; null when it could not be allocated
  int32_t arch_x[ARCH_POINTS];           // 1/256 of the arch's half-width
  int32_t arch_y[ARCH_POINTS];
  int32_t corridor_travel;  // distance walked, 64 units from arch to arch
  int32_t melody_index;     // into melody_scale
  uint32_t melody_next;     // elapsed Tick of the next melody note
};
extern Scene5State scene5;

void scene5_init();
void scene5_frame(uint32_t elapsed, ScenePhase phase, int progress);
void scene5_cleanup();

extern const SceneRow scene5_row;  // the scene's timing and functions, in the scene table

// Fills `out` with the radial glow: palette index 224 at the centre (160, 96), growing by one
// every 5 pixels of distance (rows count 1.5 times) up to 255.
void corridor_backdrop_fill(FrameBuffer* out);
// Fills arch_x and arch_y.
void corridor_arch_fill();
// The picture at `elapsed` for the distance walked so far: backdrop, floor lines, the arches
// far to near and the eye. Needs the backdrop.
void corridor_draw(uint32_t elapsed);

// At `elapsed`, when the next note is due and before Tick 2030: moves melody_index by -2..2
// (reflecting to 1 or 7 when it leaves 0..8), plays the tone at volume `v` + 0..29 and sets the
// next note `n` + 0..n/2 Ticks later.
void melody_step(uint32_t elapsed, uint32_t n, int32_t v);

// The eye's radius r and pupil radius p at `elapsed` for full radius `R`: both 0 before Tick
// 1190; r opens to R over 175 Ticks, p pulses about r/3 and after Tick 1925 grows by up to 260.
struct EyeSize {
  int32_t r;
  int32_t p;
};
EyeSize eye_size(uint32_t elapsed, int32_t R);
// The eye at (x, y): dark rim, white, red and blue iris rings, pupil and, while the pupil is
// smaller than the eye, a highlight up and to the left. Nothing when r < 2.
void eye_draw(int32_t x, int32_t y, int32_t r, int32_t p);

void scene5_reset();  // tests: the scene's state as at program start (frees the backdrop)
