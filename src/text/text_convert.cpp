// UTF-8 decoding and the conversion to code page 850 with its replacement table.
#include "text/text_convert.h"

#include <cstring>

namespace {
struct ConvertState {
  char buffers[TEXT_TEMP_BUFFERS][TEXT_TEMP_SIZE];
  int next;  // the buffer the next temporary conversion writes
};
ConvertState convert_state = {};

// Code page 850 byte of U+00A0..U+00FF (the whole Latin-1 upper half is in the code page).
constexpr uint8_t LATIN1_TO_CP850[96] = {
    0xFF, 0xAD, 0xBD, 0x9C, 0xCF, 0xBE, 0xDD, 0xF5,  // U+00A0: nbsp ¡ ¢ £ ¤ ¥ ¦ §
    0xF9, 0xB8, 0xA6, 0xAE, 0xAA, 0xF0, 0xA9, 0xEE,  // U+00A8: ¨ © ª « ¬ soft hyphen ® ¯
    0xF8, 0xF1, 0xFD, 0xFC, 0xEF, 0xE6, 0xF4, 0xFA,  // U+00B0: ° ± ² ³ ´ µ ¶ ·
    0xF7, 0xFB, 0xA7, 0xAF, 0xAC, 0xAB, 0xF3, 0xA8,  // U+00B8: ¸ ¹ º » ¼ ½ ¾ ¿
    0xB7, 0xB5, 0xB6, 0xC7, 0x8E, 0x8F, 0x92, 0x80,  // U+00C0: À Á Â Ã Ä Å Æ Ç
    0xD4, 0x90, 0xD2, 0xD3, 0xDE, 0xD6, 0xD7, 0xD8,  // U+00C8: È É Ê Ë Ì Í Î Ï
    0xD1, 0xA5, 0xE3, 0xE0, 0xE2, 0xE5, 0x99, 0x9E,  // U+00D0: Ð Ñ Ò Ó Ô Õ Ö ×
    0x9D, 0xEB, 0xE9, 0xEA, 0x9A, 0xED, 0xE8, 0xE1,  // U+00D8: Ø Ù Ú Û Ü Ý Þ ß
    0x85, 0xA0, 0x83, 0xC6, 0x84, 0x86, 0x91, 0x87,  // U+00E0: à á â ã ä å æ ç
    0x8A, 0x82, 0x88, 0x89, 0x8D, 0xA1, 0x8C, 0x8B,  // U+00E8: è é ê ë ì í î ï
    0xD0, 0xA4, 0x95, 0xA2, 0x93, 0xE4, 0x94, 0xF6,  // U+00F0: ð ñ ò ó ô õ ö ÷
    0x9B, 0x97, 0xA3, 0x96, 0x81, 0xEC, 0xE7, 0x98,  // U+00F8: ø ù ú û ü ý þ ÿ
};

struct Replacement {
  uint32_t code_point;
  const char* text;
};

// Characters outside Latin-1 that the fonts lack, written with plain ones.
constexpr Replacement REPLACEMENTS[] = {
    {0x2009, " "},    // thin space
    {0x202F, " "},    // narrow no-break space
    {0x0152, "OE"},   // Œ
    {0x0153, "oe"},   // œ
    {0x02BC, "'"},    // modifier letter apostrophe
    {0x2018, "'"},    // left single quotation mark
    {0x2019, "'"},    // right single quotation mark
    {0x2013, "-"},    // en dash
    {0x2014, "-"},    // em dash
    {0x2212, "-"},    // minus sign
    {0x201C, "\""},   // left double quotation mark
    {0x201D, "\""},   // right double quotation mark
    {0x2026, "..."},  // horizontal ellipsis
    {0x20AC, "EUR"},  // euro sign
};

// The bytes that stand for one code point, or an empty text for nothing.
void code_point_bytes(uint32_t c, char* bytes) {
  bytes[0] = bytes[1] = 0;
  if (c == 0x0D) return;  // carriage returns vanish
  if (c >= 0x01 && c <= 0x7F) {
    bytes[0] = char(c);
    return;
  }
  if (c == 0xA0) {
    bytes[0] = ' ';
    return;
  }
  if (c >= 0xA1 && c <= 0xFF) {
    bytes[0] = char(LATIN1_TO_CP850[c - 0xA0]);
    return;
  }
  bytes[0] = '?';
}
}  // namespace

uint32_t utf8_read_char(const char** cursor) {
  const auto* p = reinterpret_cast<const uint8_t*>(*cursor);
  const uint8_t b = p[0];
  if (b < 0x80) {
    *cursor += 1;
    return b;
  }
  int continuations;
  uint32_t value;
  if ((b & 0xE0) == 0xC0) {
    continuations = 1;
    value = b & 0x1Fu;
  } else if ((b & 0xF0) == 0xE0) {
    continuations = 2;
    value = b & 0x0Fu;
  } else if ((b & 0xF8) == 0xF0) {
    continuations = 3;
    value = b & 0x07u;
  } else {
    *cursor += 1;
    return REPLACEMENT_CHARACTER;
  }
  for (int n = 1; n <= continuations; ++n) {
    if ((p[n] & 0xC0) != 0x80) {
      *cursor += n;  // read this byte again as the start of the next character
      return REPLACEMENT_CHARACTER;
    }
    value = value << 6 | (p[n] & 0x3Fu);
  }
  *cursor += 1 + continuations;
  return value;
}

int text_from_utf8(char* out, int size, const char* text) {
  if (size <= 0) return 0;
  int length = 0;
  const char* cursor = text;
  while (*cursor != '\0' && length < size - 1) {
    const uint32_t c = utf8_read_char(&cursor);
    char single[2];
    const char* bytes = single;
    code_point_bytes(c, single);
    for (const Replacement& r : REPLACEMENTS) {
      if (r.code_point == c) bytes = r.text;
    }
    for (; *bytes != '\0' && length < size - 1; ++bytes) out[length++] = *bytes;
  }
  out[length] = '\0';
  return length;
}

const char* text_from_utf8_temp(const char* text) {
  char* buffer = convert_state.buffers[convert_state.next];
  text_from_utf8(buffer, TEXT_TEMP_SIZE, text);
  convert_state.next = (convert_state.next + 1) % TEXT_TEMP_BUFFERS;
  return buffer;
}

void text_convert_reset() { std::memset(&convert_state, 0, sizeof convert_state); }
