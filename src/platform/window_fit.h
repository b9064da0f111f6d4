// The window's size at open: the largest 4:3 size in steps of 4x3 that fits an area of `width` x
// `height` points, up to about two thirds of its height on large screens and not capped below
// 1280x960 where that fits (present_window_first_size at one pixel a point); 320x240 at the
// least. WINDOW_WIDTH_MAX x WINDOW_HEIGHT_MAX is the area assumed when the screen's is unknown.
#pragma once

constexpr int WINDOW_WIDTH_MAX = 1280;
constexpr int WINDOW_HEIGHT_MAX = 960;
struct WindowSize {
  int width;
  int height;
};
WindowSize window_fit(int width, int height);
