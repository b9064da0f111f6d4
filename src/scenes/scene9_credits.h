// Scene 9, the credits: the title CORVANDEL in double size, the author line and the build
// date, centred on black and fading in and out under a ring of dots that unwinds, with a low
// chord once. The scene table runs it through the driver protocol.
#pragma once
#include <cstdint>

#include "scenes/scene_driver.h"
#include "text/text_draw.h"
#include "video/palette.h"

constexpr int CREDITS_AUTHOR_MAX = 47;  // characters of the author line
constexpr int CREDITS_DATE_MAX = 23;    // characters of the date line

// The author credit, in UTF-8 as the program carries it.
extern const char* const CREDITS_AUTHOR_TEXT;
extern const char* const CREDITS_TITLE;

// Scene 9's state, one record with one reset (scene9_reset, for tests). The design's scene9_palette
// is scene9.palette; the other fields keep the design's names.
struct Scene9State {
  Palette palette[PALETTE_BYTES];
  TextStyle title_style;  // style_8x16 at double size, spacing 4
  char author_line[CREDITS_AUTHOR_MAX + 1];
  char date_line[CREDITS_DATE_MAX + 1];
  int chord_done;
};
extern Scene9State scene9;

void scene9_init();
void scene9_frame(uint32_t elapsed, ScenePhase phase, int progress);
void scene9_cleanup();

extern const SceneRow scene9_row;  // the scene's timing and functions, in the scene table

// The author line: `utf8` converted to code page 850 and cut to CREDITS_AUTHOR_MAX characters.
void credits_author_line(char* out, const char* utf8);

// Dots of the ring still drawn at `elapsed`: 1024 at the start, 0 from Tick 1050 on.
int credits_ring_extent(uint32_t elapsed);

void scene9_reset();  // tests: the scene's state as at program start
