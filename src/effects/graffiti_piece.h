// Graffiti pieces: large outlined words in four styles. The letters are first drawn as class
// labels into a private mask buffer (outline, fill, highlight, inner line, extrusion, rim),
// then composited onto the draw target in the style's colours over its background decorations.
// Drawn by the wall objects; the panorama build and the zoomed view release the mask.
#pragma once
#include <cstdint>

#include "render/rng.h"
#include "video/frame_buffer.h"

// Mask labels.
enum PieceLabel : uint8_t {
  LABEL_EMPTY = 0,
  LABEL_OUTLINE = 1,
  LABEL_FILL = 2,
  LABEL_HIGHLIGHT = 3,
  LABEL_INNER_LINE = 5,
  LABEL_EXTRUSION = 7,
  LABEL_RIM = 8,
};

// Pen kinds of piece_letter.
enum PieceLetterKind {
  PEN_ROUND = 0,   // thick lines with round caps, jitter 1
  PEN_SQUARE = 1,  // offset segments with square caps, no jitter
  PEN_SHARP = 2,   // offset segments, strong jitter, arrow tips
};

struct PieceState {
  FrameBuffer* mask;  // taken on the first piece, kept until piece_mask_release
};
extern PieceState piece_state;

void piece_mask_release();

void spray_dots(Rng& rng, int cx, int cy, int radius, int count, int colour);
void offset_segment(int x0, int y0, int x1, int y1, int width, int extend, int colour);
void piece_letter(Rng& rng, char letter, int x, int y, int cell_w, int cell_h, int slant, int width,
                  int colour, int kind);
void piece_draw(Rng& rng, int x, int y, int w, int h, int style);
