// The picture's presentation: the 320x200 picture, already in 32-bit colours, scaled to the
// window's, the page's, a screenshot's or an export's size with the 4:3 shape of the screen, in
// one of three scaling modes (sharp, integer, nearest), with or without the look of a VGA
// monitor; the window's first size on a given screen; the export's scaling step into YUV 4:2:0.
// Called by the window backends, the screenshots and the export; the show never sees it.
#pragma once
#include <cstdint>

#include "core/machine.h"

// How the picture fills its output.
//   Sharp:   every source pixel covers the same area (an exact box filter, the same as a whole
//            prescale by nearest neighbour followed by a linear filter down): at most one
//            blended output pixel at each edge of a source pixel, none at whole multiples.
//   Integer: the largest whole multiple of 320x200 that fits, its factors as near 5:6 as whole
//            numbers allow, letterboxed; no blending at all.
//   Nearest: the 4:3 picture by nearest neighbour (pixels of uneven size).
enum class PresentMode : uint8_t { Sharp, Integer, Nearest };
// The look: the clean picture, or a VGA monitor's (400 scanlines, mask, bloom).
enum class PresentLook : uint8_t { Clean, Crt };

const char* present_mode_name(PresentMode mode);  // "sharp", "integer", "nearest"
const char* present_look_name(PresentLook look);  // "clean", "crt"

// The rectangle the picture takes inside an output of `width` x `height`; the rest is black.
struct PresentRect {
  int x, y, width, height;
};
// The largest 4:3 rectangle that fits, centred (Sharp, Nearest, and the CRT look).
PresentRect present_fit_4x3(int width, int height);
// Integer mode's whole factors and rectangle. When not even 320x200 fits, the factors are 0 and
// the picture is the Sharp mode's.
struct PresentInteger {
  int factor_x, factor_y;
  PresentRect rect;
};
PresentInteger present_fit_integer(int width, int height);

// The CRT look's mask at a picture height: none (scanlines alone) under 1000 lines, a thin
// two-pixel mask from 1000 lines, the full three-pixel aperture grille from 1440 lines.
enum class CrtMask : uint8_t { None, Thin, Full };
CrtMask present_crt_mask(int picture_height);

// One output's scaler: its tables depend on the output's size, mode and look only, so a window
// builds it again when it is resized. Everything it holds comes from mem_alloc.
struct PresentScaler {
  int width = 0, height = 0;  // the output
  PresentMode mode = PresentMode::Sharp;
  PresentLook look = PresentLook::Clean;
  PresentRect rect = {};  // the picture inside the output
  // Per picture column and row: the source column (row) and the weight, in 1/4096, of the one
  // after it; the source is a whole picture in the Integer and Nearest modes (weight 0).
  uint16_t* column_source = nullptr;
  uint16_t* column_weight = nullptr;
  uint16_t* row_source = nullptr;
  uint16_t* row_weight = nullptr;
  // The CRT look: per mask column and channel, the mask's factor in 1/256; per picture row,
  // mask column and channel, the level that each source level shows (beam, mask and its gain).
  uint16_t crt_mask[3][3] = {};
  uint8_t* crt_rows = nullptr;  // rect.height x crt_mask_period x 3 x 256
  int crt_mask_period = 1;
  // Work rows: a source row's colours blended vertically (three channels, times 4096), and one
  // output row.
  uint32_t* blend_row = nullptr;  // SCREEN_WIDTH x 3
  uint32_t* out_row = nullptr;    // rect.width
};

// Builds `s` for an output of `width` x `height` (each at least 1); false when its tables cannot
// be allocated (then `s` is empty). A scaler built before is released first.
bool present_scaler_build(PresentScaler& s, int width, int height, PresentMode mode,
                          PresentLook look);
void present_scaler_release(PresentScaler& s);

// Scales `source` (SCREEN_WIDTH x SCREEN_HEIGHT, 0xAARRGGBB, alpha ignored) into `out`
// (`s.width` x `s.height`, `pitch` pixels a row, 0xFFRRGGBB); letterbox bars are black.
void present_scale(const PresentScaler& s, const uint32_t* source, uint32_t* out, int pitch);

// The palette indices of one picture with their 32-bit colours (0xFFRRGGBB) as `source` above.
void present_source_from_indices(const uint8_t* pixels, const uint32_t* colours, uint32_t* source);

// The window's first size on a screen whose usable area is `work_width` x `work_height` points
// with `scale` pixels per point (1 on an ordinary display, 2 on a 200 % one): the largest 4:3
// size in steps of 4x3 that fits the area, at most about two thirds of its height on large
// screens (1920x1440 on a 2160-line screen) and not capped below 1280x960 where that fits;
// 320x240 at the least. In points (what a window is created with) and in pixels (what it draws).
struct PresentWindowSize {
  int points_width, points_height;
  int pixels_width, pixels_height;
};
PresentWindowSize present_window_first_size(int work_width, int work_height, double scale);

// The export's picture sizes: 1600x1200 (each source pixel a 5x6 block) and 2880x2160.
enum class ExportSize : uint8_t { Lines1200, Lines2160 };
struct ExportPlanes {  // BT.709 studio-range YUV 4:2:0, as an encoder's frame holds it
  uint8_t* y;
  int y_pitch;
  uint8_t* cb;
  int cb_pitch;
  uint8_t* cr;
  int cr_pitch;
};
int export_width(ExportSize size);
int export_height(ExportSize size);

// The export's scaling step: the AVI frame's picture (`source`, 320x200 0x00RRGGBB) into the
// export's planes. 1600x1200 with the clean look is the plain 5x6 block picture; 2160 lines
// and the CRT look go through a scaler built for the export's size (`scaler`, its mode Sharp),
// with `work` holding width x height 32-bit pixels. Returns false only when a needed scaler
// does not match the size asked for.
bool present_export_picture(const uint32_t* source, ExportSize size, const PresentScaler* scaler,
                            uint32_t* work, const ExportPlanes& out);

// Sharp scaling as a fragment shader in GLSL ES 1.00 (WebGL 1, and desktop OpenGL 2.1 with a
// `#version 120` line put before it): uniforms `picture` (the 320x200 texture, linear
// filtering), `source_size` (320, 200) and `output_size` (the picture's size in pixels);
// varying `uv` (0..1 over the picture).
extern const char* const PRESENT_SHARP_FRAGMENT_SHADER;
