// Character mapping: the program's UTF-8 texts become code page 850 byte strings, the codes of
// the glyph sets, with typographic characters the fonts lack replaced by plain ones. Owns the
// eight rotating conversion buffers; the scenes convert their texts here before drawing.
#pragma once
#include <cstdint>

constexpr int TEXT_TEMP_BUFFERS = 8;
constexpr int TEXT_TEMP_SIZE = 512;
constexpr uint32_t REPLACEMENT_CHARACTER = 0xFFFD;

// Reads one code point and advances the cursor past it; 0xFFFD for a malformed sequence, whose
// first byte that is not a continuation byte is then read again as the next character.
uint32_t utf8_read_char(const char** cursor);

// Converts zero-terminated UTF-8 text into at most size - 1 bytes of code page 850 and a zero
// byte; returns the number of bytes before the zero. Nothing is written when size <= 0.
int text_from_utf8(char* out, int size, const char* text);

// Converts into the next of 8 rotating buffers of 512 bytes: the results of the last 8 calls
// stay valid together.
const char* text_from_utf8_temp(const char* text);

void text_convert_reset();  // tests: buffers cleared, rotation from buffer 0
