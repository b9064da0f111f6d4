// Views of the street wall: a 320-column window copied from the finished panorama, the night
// sky put back after lighting, and zoomed views that redraw the wall from its description
// (plaster, seams, bolts, the mural band, every wall object at its scaled box, sky, coping and
// gravel). The night pan, the painting and the dawn use the window; the close-ups zoom.
#pragma once
#include <cstdint>

#include "effects/panorama.h"

constexpr int PANORAMA_VIEW_MAX_X = PANORAMA_WIDTH - 320;  // 2836: the last whole window
constexpr int ZOOM_EMPTY_COLOUR = 74;  // a zoomed view without a panorama

// Copies the window whose left edge is world column x (clamped to 0..2836) into draw_target.
void panorama_blit(const Panorama* pano, int x);

// For the window at world column x: every pixel above the wall top that holds its row's plain
// sky colour in the panorama becomes the darkest shade of that colour. Without a panorama
// nothing happens.
void sky_restore(int x);

// Draws the world point (cx, cy) at screen (160, 100) with scale/256 screen pixels per world
// pixel into draw_target (scale below 256 is taken as 256). Calls sound_pump after every
// object. Without a panorama the target is filled with ZOOM_EMPTY_COLOUR.
void panorama_zoom_view(int cx, int cy, int scale);

// A zoomed view at percent/100 magnification with the mural anchor at screen (px, py).
void panorama_zoom_at(int percent, int px, int py);
