// The on-screen display's font: printable ASCII (32 .. 126) in 8x16 cells.
#pragma once
#include <cstdint>

constexpr int OSD_FONT_FIRST = 32;
constexpr int OSD_FONT_LAST = 126;
constexpr int OSD_GLYPH_WIDTH = 8;
constexpr int OSD_GLYPH_HEIGHT = 16;
// Row y of character c is osd_font_rows[c - OSD_FONT_FIRST][y].
extern const uint8_t osd_font_rows[OSD_FONT_LAST - OSD_FONT_FIRST + 1][16];
