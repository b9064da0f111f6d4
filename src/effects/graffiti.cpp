// Graffiti lettering: stroke font, words, letters, tags and throw-ups.
#include "effects/graffiti.h"

#include <cstring>

#include "effects/shapes.h"
#include "render/raster.h"

namespace {

// Draws lettering stroke by stroke from a digit-coded font. graffiti_word writes a random word
// into the next ring buffer; tag_draw and throwup_draw choose its size and slant, and stroke_walk
// takes a letter through two callbacks, one placing a jittered grid point and one joining it to
// the last. The order and number of draws from the caller's generator decide the picture, so an
// added draw shifts what follows.
constexpr const char* STROKE_FONT[26] = {
    "062046 1333",               // A
    "060030414233034445361606",  // B
    "4130100105163645",          // C
    "0600304145360606",          // D
    "40000646 0333",             // E
    "400006 0323",               // F
    "4130100105163645 4523",     // G
    "0006 4046 0343",            // H
    "2026",                      // I
    "40453616 05",               // J
    "0006 400346",               // K
    "000646",                    // L
    "0600234046",                // M
    "06004640",                  // N
    "103041453616050110",        // O
    "06003041423303",            // P
    "103041453616050110 3446",   // Q
    "06003041423303 2346",       // R
    "413010010213334445361605",  // S
    "0040 2026",                 // T
    "000516364540",              // U
    "002640",                    // V
    "0016234640",                // W
    "0046 4006",                 // X
    "0023 4023 2326",            // Y
    "00400646",                  // Z
};

// The letters words are made of: hard, angular ones; K, R, S, Z and E twice as likely.
constexpr char LETTER_POOL[] = "KRSZXMNWVTEAOKRZSE";
// Leaves out the terminating zero, so a draw cannot end a word early.
constexpr uint32_t LETTER_POOL_SIZE = sizeof LETTER_POOL - 1;
static_assert(LETTER_POOL_SIZE == 18);

constexpr int INK_BLACK = 2;
constexpr int INK_RED = 178;

uint32_t below(Rng& rng, uint32_t n) { return rng_below(rng, n); }
int32_t range(Rng& rng, int32_t lo, int32_t hi) { return rng_range(rng, lo, hi); }
int imax(int a, int b) { return a > b ? a : b; }
int thinner(int width) { return width <= 2 ? 1 : width - 1; }

}  // namespace

GraffitiState graffiti = {};

// Clears the buffers in place: words handed out earlier become empty strings, and the ring starts
// at slot 0 again.
void graffiti_reset() { graffiti = {}; }

const char* stroke_font_letter(char letter) {
  if (letter < 'A' || letter > 'Z') return nullptr;
  return STROKE_FONT[letter - 'A'];
}

// Takes one draw for the length and one per letter. For 3 and 6 the length is 3 + 0..3. A minimum
// above the maximum wins at first, then the cap applies: 9 and 5 give 9 and then 7, which with the
// closing zero fills the 8-byte buffer.
const char* graffiti_word(Rng& rng, int min_len, int max_len) {
  char* word = graffiti.words[graffiti.next];
  graffiti.next = (graffiti.next + 1) % WORD_RING_SIZE;
  if (max_len > WORD_MAX_LENGTH) max_len = WORD_MAX_LENGTH;
  if (min_len < 2) min_len = 2;
  int length = min_len + static_cast<int>(below(
                             rng, static_cast<uint32_t>(imax(max_len, min_len) - min_len + 1)));
  if (length > WORD_MAX_LENGTH) length = WORD_MAX_LENGTH;  // a longer minimum cannot fit
  for (int i = 0; i < length; ++i) word[i] = LETTER_POOL[below(rng, LETTER_POOL_SIZE)];
  word[length] = '\0';
  return word;
}

// Grid x 0..4 spans cell_w and grid y 0..6 spans cell_h; slant shifts the top row by its full
// amount and the bottom row by nothing. With x = 100, cell_w = 20 and slant = 6, the digits 20
// land at 100 + 10 + 6 = 116 before jitter.
void stroke_letter(Rng& rng, char letter, int x, int y, int cell_w, int cell_h, int slant,
                   int width, int colour) {
  const char* strokes = stroke_font_letter(letter);
  if (!strokes) return;
  stroke_walk(
      strokes,
      [&](int gx, int gy, int& px, int& py) {
        const int jx = range(rng, -1, 1);
        const int jy = range(rng, -1, 1);
        px = x + cell_w * gx / 4 + (6 - gy) * slant / 6 + jx;
        py = y + cell_h * gy / 6 + jy;
      },
      [&](int x0, int y0, int x1, int y1, bool) { thick_line(x0, y0, x1, y1, width, colour); });
}

void tag_draw(Rng& rng, int x, int y, int w, int h, int width) {
  const char* word = graffiti_word(rng, 3, 6);
  const int n = static_cast<int>(std::strlen(word));
  const int ink = below(rng, 5) != 0 ? INK_BLACK : INK_RED;
  // The word has at least 3 letters here, so n is not 0.
  const int cell_w = imax(3, w / n - 2);
  const int slant = range(rng, h / 6, h / 2);
  for (int i = 0; i < n; ++i) {
    const int lx = x + (w / n) * i;
    const int ly = y + range(rng, -h / 6, h / 6);
    const int lh = h + range(rng, -h / 4, h / 3);
    const char* strokes = stroke_font_letter(word[i]);
    if (!strokes) continue;
    // Holds the last point placed, where the flourish may be attached after the walk.
    int last_x = lx, last_y = ly;
    stroke_walk(
        strokes,
        [&](int gx, int gy, int& px, int& py) {
          const int jx = range(rng, -1, 1);
          const int jy = range(rng, -1, 1);
          px = lx + cell_w * gx / 4 + (6 - gy) * slant / 6 + jx;
          py = ly + lh * gy / 6 + jy;
          last_x = px;
          last_y = py;
        },
        [&](int x0, int y0, int x1, int y1, bool) {
          // A chisel nib: broad on steep strokes, thin on flat ones.
          const int dx = x1 - x0, dy = y1 - y0;
          // Comparing squares tests the slope without regard to sign: width 3 becomes 4 where the
          // stroke is steeper than 45 degrees and 2 otherwise.
          const int nib = dy * dy > dx * dx ? width + 1 : thinner(width);
          thick_line(x0, y0, x1, y1, nib, ink);
        });
    if (below(rng, 4) == 0) {  // a small loop flourish
      const int u = 2 + static_cast<int>(below(rng, static_cast<uint32_t>(h / 4 + 1)));
      raster_circle(last_x + u, last_y - u, u, ink);
    }
  }
  // Underline swoosh with its two end ticks.
  const int ry = y + 2 * h / 3 + range(rng, -2, 2);
  const int xs = x - 10 - static_cast<int>(below(rng, 10));
  const int xe = x + w + 10 + static_cast<int>(below(rng, 14));
  const int xm = (xs + xe) / 2;
  thick_line(xs, ry + 2, xm, ry, width, ink);
  thick_line(xm, ry, xe, ry - 3, thinner(width), ink);
  raster_line(xs + 3, ry - 3, xs + 3, ry + 6, ink);
  raster_line(xe - 3, ry - 7, xe - 3, ry + 2, ink);
  // Exclamation marks above; the bound is drawn anew before every mark.
  for (uint32_t i = 0; i < below(rng, 3) + 1; ++i) {
    // The loop yields 1 to 3 marks: the first test, 0 < 1..3, always passes and the fourth, 3 <
    // 1..3, never does. Each test costs a draw, so moving the bound out of the loop would alter
    // the later draws.
    const int mx = x + static_cast<int>(below(rng, static_cast<uint32_t>(w + 1)));
    const int a = static_cast<int>(below(rng, 6));
    thick_line(mx, y - 10 - a, mx, y - 4 - a, 2, ink);
    raster_disc(mx, y - 1 - a, 1, ink);
  }
  if (below(rng, 2) != 0) {  // three dots
    raster_disc(xe - 14, ry + 6, 1, ink);
    raster_disc(xe - 10, ry + 6, 1, ink);
    raster_disc(xe - 6, ry + 6, 1, ink);
  }
  for (uint32_t i = 0; i < below(rng, 4) + 2; ++i) {  // drips, bound drawn anew each time
    // By the same reckoning there are 2 to 5 drips.
    const int dx = x + static_cast<int>(below(rng, static_cast<uint32_t>(w + 1)));
    const int end = y + h + 1 + static_cast<int>(below(rng, 12));
    raster_line(dx, y + h - 2, dx, end, ink);
    raster_pixel(dx + 1, end, ink);
  }
}

// Paints the word in a wide black pass, when outlined, and then in the fill colour, so black is
// left round the edges. Thin work on base colour 96 becomes a tag instead.
void throwup_draw(Rng& rng, int x, int y, int w, int h, int base_colour, int width) {
  if (base_colour == 96 && width <= 4) {
    tag_draw(rng, x, y, w, h, imax(width, 2));
    return;
  }
  const char* word = graffiti_word(rng, 3, 5);
  const int n = static_cast<int>(std::strlen(word));
  const int cell_w = imax(3, w / n - width - 1);
  const int slant = range(rng, 0, h / 2);
  // No draw is taken when width is 2 or less, because && stops early.
  const bool outlined = width > 2 && below(rng, 2) != 0;
  const int fill = base_colour + 20 + static_cast<int>(below(rng, 6));
  // One draw seeds both passes, so rng advances equally with or without the outline.
  const uint32_t pass_seed = rng_next(rng);
  const struct {
    bool enabled;
    int width;
    int colour;
  } passes[2] = {
      {outlined, width + 3, INK_BLACK},  // outline
      {true, width, fill},               // fill
  };
  for (const auto& pass : passes) {
    if (!pass.enabled) continue;
    Rng jitter;
    rng_seed(jitter, pass_seed);  // both passes jitter identically
    for (int i = 0; i < n; ++i) {
      const int jx = range(jitter, -1, 1);
      const int jy = range(jitter, -h / 8, h / 8);
      stroke_letter(jitter, word[i], x + (w / n) * i + jx, y + jy, cell_w, h, slant, pass.width,
                    pass.colour);
    }
  }
  // The count, 1 to 5, is drawn once before the loop, unlike in tag_draw.
  const uint32_t drips = below(rng, 5) + 1;
  for (uint32_t i = 0; i < drips; ++i) {
    const int dx = x + static_cast<int>(below(rng, static_cast<uint32_t>(w + 1)));
    const int dy = y + h / 2 + static_cast<int>(below(rng, static_cast<uint32_t>(h / 2 + 1)));
    const int len = static_cast<int>(below(rng, 14)) + 3;
    raster_line(dx, dy, dx, dy + len, fill - 3);
    raster_pixel(dx, dy + len + 1, fill - 3);
  }
  if (below(rng, 3) == 0) {
    const int end_y = y + h - 2 + static_cast<int>(below(rng, 5));
    thick_line(x - 2, y + h + 3, x + w + 4, end_y, thinner(width), fill);
  }
}
