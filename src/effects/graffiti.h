// Graffiti lettering: the stroke font of 26 capitals, the word generator with its ring of
// buffers, the letter drawer, tags and throw-ups. Used by the pieces and the wall objects;
// every routine draws from the caller's generator in a fixed order.
#pragma once
#include <cstdint>

#include "render/rng.h"

constexpr int WORD_RING_SIZE = 8;
constexpr int WORD_BUFFER_BYTES = 8;
constexpr int WORD_MAX_LENGTH = WORD_BUFFER_BYTES - 1;

// Strokes of a letter A..Z: digit pairs "xy" on a 5 x 7 grid, a blank lifts the pen.
const char* stroke_font_letter(char letter);

// Walks a letter's strokes (pairs of grid digits, a blank lifting the pen): for every point,
// `place(gx, gy, x, y)` maps it to the screen (drawing its jitter), then `join(x0, y0, x1, y1,
// ends_stroke)` connects it to the previous point of the same stroke.
template <typename Place, typename Join>
void stroke_walk(const char* strokes, Place place, Join join) {
  bool pen_down = false;
  int px = 0, py = 0;
  for (const char* s = strokes; *s;) {
    if (*s == ' ') {
      pen_down = false;
      ++s;
      continue;
    }
    const int gx = s[0] - '0', gy = s[1] - '0';
    s += 2;
    const bool ends_stroke = *s == ' ' || *s == '\0';
    int qx = 0, qy = 0;
    place(gx, gy, qx, qy);
    if (pen_down) join(px, py, qx, qy, ends_stroke);
    px = qx;
    py = qy;
    pen_down = true;
  }
}

struct GraffitiState {
  char words[WORD_RING_SIZE][WORD_BUFFER_BYTES];
  int next;  // ring index of the next word buffer
};
extern GraffitiState graffiti;
void graffiti_reset();

// A word of letters from the pool, valid until seven more words have been generated.
const char* graffiti_word(Rng& rng, int min_len, int max_len);
void stroke_letter(Rng& rng, char letter, int x, int y, int cell_w, int cell_h, int slant,
                   int width, int colour);
void tag_draw(Rng& rng, int x, int y, int w, int h, int width);
void throwup_draw(Rng& rng, int x, int y, int w, int h, int base_colour, int width);
