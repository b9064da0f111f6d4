// Playlist files: what each line becomes, what is ignored and counted, the 256 bound, the bound
// of lines read and how a load ended.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "scenes/playlist.h"

namespace {
struct Loaded {
  std::vector<int> entries;
  int ignored;
};

Loaded load_text(const std::string& text) {
  char path[] = "/tmp/corvandel-playlist-XXXXXX";
  int fd = mkstemp(path);
  FILE* f = fdopen(fd, "w");
  std::fputs(text.c_str(), f);
  std::fclose(f);
  playlist_reset();
  int count = playlist_load(path, 10);
  std::remove(path);
  Loaded result{{}, playlist_ignored()};
  for (int i = 0; i < count; ++i) result.entries.push_back(playlist_get(i));
  return result;
}

TEST(Playlist, LinesAndWhatTheyBecome) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<int> entries;
    int ignored;
  } cases[] = {
      {"order with repeats", "9\n0\n9\n", {9, 0, 9}, 0},
      {"indented comment", "  #5\n", {}, 0},
      {"comment after a number", "5 #7\n", {5}, 0},
      {"digits are gathered", "1 2\nscene 4\n", {4}, 1},  // 12 is too large; "scene 4" is 4
      {"too large and no digit", "12\nx\n", {}, 2},
      {"comma joins digits", "3,5\n", {}, 1},
      {"leading zeros", std::string(39, '0') + "7\n", {7}, 0},
      {"forty nines stop at 9999", std::string(40, '9') + "\n", {}, 1},
      {"blank and empty lines", "\n   \n\t\n\r\n3\n", {3}, 0},
      {"no final line feed", "2", {2}, 0},
      {"carriage returns", "1\r\n2\r\n", {1, 2}, 0},
  };
  for (const Case& c : cases) {
    Loaded l = load_text(c.text);
    EXPECT_EQ(l.entries, c.entries) << c.name;
    EXPECT_EQ(l.ignored, c.ignored) << c.name;
  }
}

TEST(Playlist, LongLineIsReadInPiecesOf127) {
  // 130 characters: a piece of 127 spaces and a piece "  5\n" that is a line of its own.
  Loaded l = load_text(std::string(127, ' ') + "  5\n");
  EXPECT_EQ(l.entries, std::vector<int>{5});
}

TEST(Playlist, StopsAt256Entries) {
  std::string text;
  for (int i = 0; i < 300; ++i) text += "1\n";
  text += "x\n";  // after the stop: neither used nor counted
  Loaded l = load_text("y\n" + text);
  EXPECT_EQ(l.entries.size(), 256u);
  EXPECT_EQ(l.ignored, 1);
}

// How a load ended, kept for start-up to tell: a file that cannot be opened or read, and a file
// that goes on past the bound of lines (a device that never ends is read to the bound only).
TEST(Playlist, TroubleAndTheBoundOfLines) {
  std::string at_bound;
  for (int i = 0; i < PLAYLIST_LINES_MAX; ++i) at_bound += "#\n";
  struct Case {
    const char* name;
    const char* path;  // null: the text below in a file
    std::string text;
    int trouble;
    int error_number;
  } cases[] = {
      {"read to its end", nullptr, "1\n2\n", PLAYLIST_READ, 0},
      {"missing", "/nonexistent/DEMO.TXT", "", PLAYLIST_CANNOT_OPEN, ENOENT},
      {"a folder", "/", "", PLAYLIST_READ_FAILED, EISDIR},
      {"endless device", "/dev/zero", "", PLAYLIST_TOO_LONG, 0},
      {"exactly the bound", nullptr, at_bound, PLAYLIST_READ, 0},
      {"one line past the bound", nullptr, at_bound + "5\n", PLAYLIST_TOO_LONG, 0},
      {"a piece past the bound", nullptr, at_bound + "x", PLAYLIST_TOO_LONG, 0},
  };
  for (const Case& c : cases) {
    playlist_reset();
    if (c.path) {
      playlist_load(c.path, 10);
    } else {
      load_text(c.text);
    }
    EXPECT_EQ(playlist_trouble(), c.trouble) << c.name;
    EXPECT_EQ(playlist_error_number(), c.error_number) << c.name;
  }
  Loaded past = load_text(at_bound + "5\n");
  EXPECT_TRUE(past.entries.empty());  // the line past the bound is not read
}

TEST(Playlist, MissingFileAndPositionsOutside) {
  playlist_reset();
  EXPECT_EQ(playlist_load("/nonexistent/DEMO.TXT", 10), 0);
  EXPECT_EQ(playlist_ignored(), 0);
  load_text("4\n");
  EXPECT_EQ(playlist_get(-1), 0);
  EXPECT_EQ(playlist_get(1), 0);
}
}  // namespace
