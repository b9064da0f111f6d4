// Playlist file reading: each line's digits form a scene number; bad lines are counted. Reading
// stops at a bound of lines and when the show is asked to end; how it ended is kept.
#include "scenes/playlist.h"

#include <cerrno>
#include <cstdio>

#include "platform/platform.h"
#include "timer/quit_and_idle.h"

namespace {
struct PlaylistState {
  int8_t entries[PLAYLIST_MAX] = {};
  int count = 0;
  int ignored = 0;
  int trouble = PLAYLIST_READ;
  int error_number = 0;
};
PlaylistState playlist;

constexpr int LINE_BUFFER = 128;

// The next piece of the file, as fgets reads it into `line`: at most LINE_BUFFER - 1
// characters, up to and with a line end; false at the end, on an error, or when the show is
// asked to end while the file keeps the reader waiting. Such a file (`waits`: a pipe, a
// terminal) is read unbuffered, one character after each wait, so that Ctrl+C never waits for
// its writer.
bool read_piece(FILE* file, bool waits, char* line) {
  if (!waits) return std::fgets(line, LINE_BUFFER, file) != nullptr;
  int n = 0;
  while (n < LINE_BUFFER - 1 && platform_wait_to_read(file, quit_requested)) {
    const int c = std::fgetc(file);
    if (c == EOF) break;
    line[n++] = char(c);
    if (c == '\n') break;
  }
  line[n] = '\0';
  return n > 0 && !std::ferror(file);
}

// Whether anything follows in the file (false also when the show is asked to end first).
bool more_follows(FILE* file, bool waits) {
  if (waits && !platform_wait_to_read(file, quit_requested)) return false;
  return std::fgetc(file) != EOF;
}
}  // namespace

int playlist_load(const char* filename, int scene_count) {
  playlist.count = 0;
  playlist.ignored = 0;
  playlist.trouble = PLAYLIST_READ;
  playlist.error_number = 0;
  FILE* file = platform_fopen(filename, "rb");  // the parser takes "\r\n" line ends too
  if (!file) {
    playlist.error_number = errno;
    playlist.trouble = quit_requested.load() ? PLAYLIST_INTERRUPTED : PLAYLIST_CANNOT_OPEN;
    return 0;
  }
  const bool waits = platform_file_waits(file);
  if (waits) std::setvbuf(file, nullptr, _IONBF, 0);
  char line[LINE_BUFFER];
  int lines = 0;
  for (;;) {
    if (quit_requested.load()) {
      playlist.trouble = PLAYLIST_INTERRUPTED;
      break;
    }
    if (lines == PLAYLIST_LINES_MAX) {
      if (more_follows(file, waits)) playlist.trouble = PLAYLIST_TOO_LONG;
      if (quit_requested.load()) playlist.trouble = PLAYLIST_INTERRUPTED;
      break;
    }
    errno = 0;
    if (!read_piece(file, waits, line)) {
      if (quit_requested.load()) {
        playlist.trouble = PLAYLIST_INTERRUPTED;
      } else if (std::ferror(file)) {
        playlist.trouble = PLAYLIST_READ_FAILED;
        playlist.error_number = errno;
      }
      break;
    }
    ++lines;
    const char* c = line;
    while (*c == ' ' || *c == '\t') ++c;
    if (*c == '\0' || *c == '#' || *c == '\n' || *c == '\r') continue;
    int number = 0;
    bool digits = false;
    for (; *c != '\0' && *c != '\n' && *c != '#'; ++c) {
      if (*c < '0' || *c > '9') continue;
      number = number * 10 + (*c - '0');
      digits = true;
      if (number > 999) break;
    }
    if (digits && number < scene_count && number < 100) {
      if (playlist.count == PLAYLIST_MAX) break;
      playlist.entries[playlist.count++] = int8_t(number);
    } else {
      ++playlist.ignored;
    }
  }
  std::fclose(file);
  return playlist.count;
}

int playlist_ignored() { return playlist.ignored; }
int playlist_count() { return playlist.count; }

int playlist_get(int position) {
  if (position < 0 || position >= playlist.count) return 0;
  return playlist.entries[position];
}

int playlist_trouble() { return playlist.trouble; }
int playlist_error_number() { return playlist.error_number; }

void playlist_reset() { playlist = PlaylistState{}; }
