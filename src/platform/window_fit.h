// The window's size at open: the largest 4:3 size, at most 1280x960 and in steps of 4x3, that
// fits an area of `width` x `height` pixels (320x240 at the least).
#pragma once

constexpr int WINDOW_WIDTH_MAX = 1280;
constexpr int WINDOW_HEIGHT_MAX = 960;
struct WindowSize {
  int width;
  int height;
};
WindowSize window_fit(int width, int height);
