// Playlist file reading: each line's digits form a scene number; bad lines are counted. Reading
// stops at a bound of lines and when the show is asked to end; how it ended is kept.
#include "scenes/playlist.h"

#include <cerrno>
#include <cstdio>

#include "core/quit_and_idle.h"
#include "platform/platform.h"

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
  char line[LINE_BUFFER];
  int lines = 0;
  for (;;) {
    if (quit_requested.load()) {
      playlist.trouble = PLAYLIST_INTERRUPTED;
      break;
    }
    if (lines == PLAYLIST_LINES_MAX) {
      if (std::fgetc(file) != EOF) playlist.trouble = PLAYLIST_TOO_LONG;
      break;
    }
    errno = 0;
    if (!std::fgets(line, sizeof line, file)) {
      if (std::ferror(file)) {
        playlist.trouble = quit_requested.load() ? PLAYLIST_INTERRUPTED : PLAYLIST_READ_FAILED;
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
