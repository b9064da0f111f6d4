// Character mapping: UTF-8 decoding, the code page 850 conversion with its replacements and
// cut-offs, and the rotating buffers.
#include <gtest/gtest.h>

#include <string>

#include "text/text_convert.h"

namespace {
std::string convert(const char* text, int size = 64) {
  char out[512];
  int n = text_from_utf8(out, size, text);
  EXPECT_EQ(n, int(std::string(out).size()));
  return std::string(out, size_t(n));
}

TEST(TextConvert, ConversionCases) {
  struct Case {
    const char* utf8;
    std::string cp850;
  };
  // clang-format off
  const Case cases[] = {
      {"No\xC3\xABl \xE2\x80\x93 5 \xE2\x82\xAC\xE2\x80\xA6", "No\x89l - 5 EUR..."},
      {"\xC5\x92uvre", "OEuvre"},                 // Œ
      {"c\xC5\x93ur", "coeur"},                   // œ
      {"\xE2\x80\x9E" "x", "?x"},                 // U+201E low double quote
      {"\xE9x", "?x"},                            // a lone Latin-1 byte
      {"a\r\nb", "a\nb"},                         // carriage returns vanish
      {"\xC2\xA0|\xE2\x80\x89|\xE2\x80\xAF", " | | "},  // no-break, thin, narrow no-break
      {"\xE2\x80\x98l\xE2\x80\x99\xCA\xBC", "'l''"},
      {"\xE2\x80\x9Cq\xE2\x80\x9D \xE2\x80\x94\xE2\x88\x92", "\"q\" --"},
      {"\xC3\x89t\xC3\xA9 \xC3\xA0 \xC3\x87\xC3\xA7 \xC2\xA1\xC3\xBF",
       "\x90t\x82 \x85 \x80\x87 \xAD\x98"},   // Latin-1 letters in their code page 850 places
      {"\xC2\x85\xF0\x9F\x98\x80!", "??" "!"},   // a C1 control, an emoji
      {"\xEF\xBF\xBD", "?"},                  // U+FFFD itself
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(convert(c.utf8), c.cp850) << c.utf8;
}

TEST(TextConvert, OutputIsCutToTheBuffer) {
  char out[8] = "zzzzzzz";
  EXPECT_EQ(text_from_utf8(out, 4,
                           "\xE2\x82\xAC"
                           "x"),
            3);  // € then x: the x is dropped
  EXPECT_STREQ(out, "EUR");
  EXPECT_EQ(convert("ab\xE2\x80\xA6", 4), "ab.");  // a replacement that does not fit is cut
  EXPECT_EQ(convert("abc", 1), "");
  out[0] = 'q';
  EXPECT_EQ(text_from_utf8(out, 0, "abc"), 0);
  EXPECT_EQ(out[0], 'q');  // size 0: nothing written
  EXPECT_EQ(text_from_utf8(out, -5, "abc"), 0);
}

TEST(TextConvert, Utf8Reading) {
  struct Case {
    const char* bytes;
    uint32_t code_point;
    int advance;
  };
  // clang-format off
  const Case cases[] = {
      {"A", 'A', 1},
      {"\xC3\xA9", 0xE9, 2},
      {"\xE2\x82\xAC", 0x20AC, 3},
      {"\xF0\x9F\x98\x80", 0x1F600, 4},
      {"\x80x", 0xFFFD, 1},            // stray continuation byte
      {"\xF8\x80", 0xFFFD, 1},         // 11111xxx
      {"\xE2\x82x", 0xFFFD, 2},        // a missing continuation: x is read next
      {"\xE2", 0xFFFD, 1},             // the zero byte ends the text next
      {"\xC0\x80", 0, 2},              // overlong forms are accepted as they are
      {"\xED\xA0\x80", 0xD800, 3},     // so are surrogates
      {"\xF7\xBF\xBF\xBF", 0x1FFFFF, 4},  // and values above 0x10FFFF
  };
  // clang-format on
  for (const Case& c : cases) {
    const char* cursor = c.bytes;
    EXPECT_EQ(utf8_read_char(&cursor), c.code_point) << c.bytes;
    EXPECT_EQ(cursor - c.bytes, c.advance) << c.bytes;
  }
}

TEST(TextConvert, EightTemporaryResultsStayValidTogether) {
  text_convert_reset();
  const char* results[9];
  const std::string texts[9] = {"0", "1", "2", "3", "4", "5", "6", "7", "8"};
  for (int i = 0; i < 8; ++i) results[i] = text_from_utf8_temp(texts[i].c_str());
  for (int i = 0; i < 8; ++i) EXPECT_EQ(std::string(results[i]), texts[i]);
  results[8] = text_from_utf8_temp(texts[8].c_str());
  EXPECT_EQ(results[8], results[0]);  // the ninth call reuses the first buffer
  EXPECT_EQ(std::string(results[0]), "8");
  EXPECT_EQ(std::string(results[1]), "1");
  // A long text is cut to 511 bytes.
  std::string long_text(600, 'x');
  EXPECT_EQ(std::string(text_from_utf8_temp(long_text.c_str())).size(), 511u);
}
}  // namespace
