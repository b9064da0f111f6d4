// The window on the street wall: a 320-column window copied from the finished panorama and the
// night sky put back after lighting. The night pan, the painting and the dawn use it; the
// close-ups zoom instead (panorama_zoom.h).
#pragma once
#include <cstdint>

#include "effects/panorama.h"

constexpr int PANORAMA_VIEW_MAX_X = PANORAMA_WIDTH - 320;  // 2836: the last whole window

// Copies the window whose left edge is world column x (clamped to 0..2836) into draw_target.
void panorama_blit(const Panorama* pano, int x);

// For the window at world column x: every pixel above the wall top that holds its row's plain
// sky colour in the panorama becomes the darkest shade of that colour. Without a panorama
// nothing happens.
void sky_restore(int x);
