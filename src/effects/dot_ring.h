// A ring of dot pairs with a shadow dot under each, growing clockwise from the top: the
// progress ring of the opening scene and the unwinding ring of the credits.
#pragma once
#include <cstdint>

// Dots for angle steps 0, 2, 4, ... below `extent` (1024 steps a turn, so 1024 gives 512 dots)
// on a circle of `radius` around (cx, cy): two pixels of `colour` side by side and one of
// `shadow` below the first.
void dot_ring_at(int32_t cx, int32_t cy, int32_t radius, int32_t extent, int colour, int shadow);

// The opening scene's ring, centred on the screen, its shadow four entries down the ramp.
void dot_ring(int32_t radius, int32_t extent, int colour);
