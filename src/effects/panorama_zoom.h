// Zoomed views of the street wall: the neighbourhood of a world point redrawn from the wall's
// description (plaster, seams, bolts, the mural band, every wall object at its scaled box, sky,
// coping and gravel). The close-up scenes render one into an off-screen buffer at set-up.
#pragma once

constexpr int ZOOM_EMPTY_COLOUR = 74;  // a zoomed view without a panorama

// Draws the world point (cx, cy) at screen (160, 100) with scale/256 screen pixels per world
// pixel into draw_target (scale below 256 is taken as 256). Calls sound_pump after every
// object. Without a panorama the target is filled with ZOOM_EMPTY_COLOUR.
void panorama_zoom_view(int cx, int cy, int scale);

// A zoomed view at percent/100 magnification with the mural anchor at screen (px, py).
void panorama_zoom_at(int percent, int px, int py);
