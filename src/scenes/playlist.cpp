// Playlist file reading: each line's digits form a scene number; bad lines are counted.
#include "scenes/playlist.h"

#include <cstdio>

namespace {
struct PlaylistState {
  int8_t entries[PLAYLIST_MAX] = {};
  int count = 0;
  int ignored = 0;
};
PlaylistState playlist;

constexpr int LINE_BUFFER = 128;
}  // namespace

int playlist_load(const char* filename, int scene_count) {
  playlist.count = 0;
  playlist.ignored = 0;
  FILE* file = std::fopen(filename, "r");
  if (!file) return 0;
  char line[LINE_BUFFER];
  while (std::fgets(line, sizeof line, file)) {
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

void playlist_reset() { playlist = PlaylistState{}; }
