// /SCALE and /LOOK: each word in either case, a value that names no mode or look refused with
// one line and the choice before it kept, the word at the end without its value, and neither
// taken as /REC's file name.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/options.h"

namespace {
struct Parsed {
  Options options;
  std::string lines;
};

Parsed parse_with_lines(std::vector<const char*> args) {
  args.insert(args.begin(), "corvandel");
  char* text = nullptr;
  size_t size = 0;
  FILE* messages = open_memstream(&text, &size);
  Parsed p;
  p.options = parse_options(int(args.size()), args.data(), messages);
  std::fclose(messages);
  p.lines = text;
  std::free(text);
  return p;
}

TEST(ScaleLookOptions, ChosenRefusedOrIgnoredWithOneLine) {
  struct Case {
    std::vector<const char*> args;
    PresentMode mode;
    PresentLook look;
    std::string lines;
  } cases[] = {
      {{}, PresentMode::Sharp, PresentLook::Clean, ""},
      {{"/SCALE", "integer"}, PresentMode::Integer, PresentLook::Clean, ""},
      {{"/scale", "NEAREST"}, PresentMode::Nearest, PresentLook::Clean, ""},
      {{"/SCALE", "nearest", "/SCALE", "sharp"}, PresentMode::Sharp, PresentLook::Clean, ""},
      {{"/LOOK", "crt"}, PresentMode::Sharp, PresentLook::Crt, ""},
      {{"/Look", "CRT", "/LOOK", "clean"}, PresentMode::Sharp, PresentLook::Clean, ""},
      {{"/SCALE", "integer", "/SCALE", "bilinear"},
       PresentMode::Integer,
       PresentLook::Clean,
       "corvandel: /SCALE \"bilinear\" is not sharp, integer or nearest and is ignored\n"},
      {{"/SCALE", ""},
       PresentMode::Sharp,
       PresentLook::Clean,
       "corvandel: /SCALE \"\" is not sharp, integer or nearest and is ignored\n"},
      {{"/LOOK", "crt", "/LOOK", "tv"},
       PresentMode::Sharp,
       PresentLook::Crt,
       "corvandel: /LOOK \"tv\" is not clean or crt and is ignored\n"},
      {{"/LOOK"},
       PresentMode::Sharp,
       PresentLook::Clean,
       "corvandel: /LOOK at the end has no value and is ignored\n"},
      {{"/SCALE"},
       PresentMode::Sharp,
       PresentLook::Clean,
       "corvandel: /SCALE at the end has no value and is ignored\n"},
  };
  for (const Case& c : cases) {
    const Parsed p = parse_with_lines(c.args);
    const std::string name = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(p.options.scale, c.mode) << name;
    EXPECT_EQ(p.options.look, c.look) << name;
    EXPECT_EQ(p.lines, c.lines) << name;
  }
}

TEST(ScaleLookOptions, NotTakenAsTheRecordingsFileName) {
  const Parsed p = parse_with_lines({"/REC", "/scale", "integer", "/REC", "/LOOK", "crt"});
  EXPECT_EQ(std::string(p.options.record_file), "DEMO.AVI");
  EXPECT_EQ(p.options.scale, PresentMode::Integer);
  EXPECT_EQ(p.options.look, PresentLook::Crt);
  EXPECT_EQ(p.lines, "");
}
}  // namespace
