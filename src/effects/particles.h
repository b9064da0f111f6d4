// Point particles: a pool of particles in Fixed16 coordinates moved by constant accelerations,
// random jitter, drag, a bouncing floor and screen bounds that kill or wrap them, whose colour
// shifts over their life, drawn as pixels or small squares, optionally through a colour remap.
// The mid-shot scene owns one set for the sparks that rise from the figure's chest.
#pragma once
#include <cstdint>

#include "render/fixed.h"
#include "render/rng.h"

struct Particle {
  Fixed16 x, y;    // position in pixels
  Fixed16 vx, vy;  // velocity in pixels per step
  uint16_t life;   // steps to live, 0 = forever
  uint16_t age;    // steps lived
  uint16_t delay;  // steps to wait before moving
  uint8_t colour;  // palette index at birth
  int8_t shift;    // colour change over the whole life
  uint16_t size;   // 1 = one pixel, more = a square of that side; the low byte counts
};

// A 256 x 256 colour table: row = particle colour, column = the pixel under it.
using ParticleRemap = const uint8_t (*)[256];

struct ParticleSet {
  Particle* particles;  // capacity records, null when the set could not be created
  int capacity;         // 0 when the allocation failed
  int count;            // particles in use, at the front of the array
  Fixed16 ay;           // added to vy every step
  Fixed16 ax;           // added to vx every step
  Fixed16 ay2;          // a second term added to vy
  int32_t drag;         // velocity factor per step in 1/256; 256 = none
  int32_t jitter;       // amplitude of a random velocity change per step; 0 = none
  int32_t floor;        // row of a bouncing floor, -1 = none
  int32_t bounce;       // bounce factor in 1/256
  int32_t x0, y0;       // bounds in pixels, inclusive
  int32_t x1, y1;       // exclusive
  int wrap;             // 1: leaving the bounds wraps around, 0: it kills
  ParticleRemap remap;  // null: particles paint their colour
  Rng rng;              // the jitter's draws
};

// Allocates room for `capacity` particles (a set that held an array must be freed first) and
// sets the defaults: no accelerations, drag 256, no jitter, no floor, bounds (-32, -32, 352,
// 232) without wrap, no remap, rng seeded with 1. Returns 0, or 1 when the allocation failed
// or the capacity is not positive; the set is then empty with capacity 0 and takes nothing.
int particles_init(ParticleSet& set, int capacity);
void particles_free(ParticleSet& set);
void particles_set_bounds(ParticleSet& set, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                          int wrap);

// A new particle at the end of the set with age, delay 0 and size 1, or null when the set is
// full (nothing changes then). A negative life becomes 0 (forever), one above 65535 becomes
// 65535; the shift is clamped to -128..127 and the colour's low byte is kept.
Particle* particle_emit(ParticleSet& set, Fixed16 x, Fixed16 y, Fixed16 vx, Fixed16 vy,
                        int32_t life, int32_t colour, int32_t shift);

// One step of one particle: 1 while it lives, 0 once it is dead.
int particle_step(ParticleSet& set, Particle& p);
// Steps every particle `passes` times, removing the dead: the last particle moves into a dead
// one's slot and is stepped there, so each is stepped once per pass and the order changes.
void particles_step(ParticleSet& set, int passes);

// The colour at the particle's age: colour + shift * age / life (truncating), colour for life 0.
int particle_colour(const Particle& p);

// A pixel at (x, y), or for size above 1 (low byte) the square of that side whose top-left is
// (x - size/2, y - size/2), clipped to the screen, in `colour` (low byte) or through the
// set's remap of the pixel under it.
void particle_plot(const ParticleSet& set, int32_t x, int32_t y, int size, int colour);
// Every particle in index order onto draw_target; later ones paint over earlier ones.
void particles_draw(const ParticleSet& set);
