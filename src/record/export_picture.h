// The export's pictures: each recorded Tick's 320x200 palette indices, with its DAC palette
// and fade, turned into a 1600x1200 BT.709 YUV 4:2:0 frame of 5x6 blocks. Called by the
// export module (record/video_export_ffmpeg.cpp) for every new picture.
#pragma once
#include <cstdint>

#include "core/machine.h"

extern "C" {
#include <libavutil/frame.h>
}

namespace export_ffmpeg {
// Colours of the 256 palette entries: luma, and chroma in 1/256 steps so that two can be
// averaged before rounding.
struct ColourTable {
  uint8_t luma[DAC_COLOURS];
  int32_t cb[DAC_COLOURS];
  int32_t cr[DAC_COLOURS];
};

// BT.709 with studio range (luma 16..235, chroma 16..240), as the streams are tagged.
void colour_table_build(const uint8_t* palette, uint32_t fade, ColourTable& t);

// Scales the 320x200 picture into the 1600x1200 frame: each pixel a 5x6 luma block. Chroma
// has one sample per 2x2 luma pixels; six rows are three chroma rows, but five columns are two
// and a half chroma columns, so every fifth chroma sample straddles two source pixels and
// takes the mean of their chroma, as a box filter over the full picture would.
void picture_fill(const uint8_t* pixels, const ColourTable& t, AVFrame* f);
}  // namespace export_ffmpeg
