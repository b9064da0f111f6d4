// The playlist file: any bytes, read by playlist_load from a file, against a plain model of the
// format (128-byte line pieces, blanks, '#', the digits of a line, the 999 stop, the 256 bound,
// the bound of lines read and whether the file went on past it).
#include "scenes/playlist.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "scenes/sequencer.h"

namespace {
struct Model {
  std::vector<int> entries;
  int ignored = 0;
  bool too_long = false;  // the bound of lines was reached with bytes left
};

// The file as fgets hands it over: pieces of at most 127 bytes, each ending after a line feed
// or at the end of the file; a piece is then read as text up to its first zero byte.
Model model_load(const uint8_t* data, size_t size) {
  Model m;
  size_t at = 0;
  int lines = 0;
  while (at < size) {
    if (lines == PLAYLIST_LINES_MAX) {
      m.too_long = true;
      break;
    }
    ++lines;
    size_t end = at;
    while (end < size && end - at < 127) {
      if (data[end++] == '\n') break;
    }
    std::vector<uint8_t> piece(data + at, data + end);
    at = end;
    piece.push_back(0);
    size_t i = 0;
    while (piece[i] == ' ' || piece[i] == '\t') ++i;
    if (piece[i] == 0 || piece[i] == '#' || piece[i] == '\n' || piece[i] == '\r') continue;
    int number = 0;
    bool digit = false;
    for (; piece[i] != 0 && piece[i] != '\n' && piece[i] != '#'; ++i) {
      if (piece[i] >= '0' && piece[i] <= '9') {
        number = number * 10 + (piece[i] - '0');
        digit = true;
        if (number > 999) break;
      }
    }
    if (digit && number < SCENE_COUNT) {
      if (m.entries.size() == size_t(PLAYLIST_MAX)) break;
      m.entries.push_back(number);
    } else {
      ++m.ignored;
    }
  }
  return m;
}

// The input lives in a memory file that playlist_load opens by its /proc name.
struct MemoryFile {
  int fd = -1;
  char path[64] = {};
  MemoryFile() {
    fd = memfd_create("playlist", 0);
    if (fd < 0) std::abort();
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  }
  void hold(const uint8_t* data, size_t size) {
    if (ftruncate(fd, 0) != 0) std::abort();
    if (size > 0 && pwrite(fd, data, size, 0) != ssize_t(size)) std::abort();
  }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static MemoryFile file;
  file.hold(data, size);
  int count = playlist_load(file.path, SCENE_COUNT);
  Model m = model_load(data, size);
  if (count != int(m.entries.size()) || count != playlist_count()) std::abort();
  if (playlist_ignored() != m.ignored) std::abort();
  if ((playlist_trouble() == PLAYLIST_TOO_LONG) != m.too_long) std::abort();
  if (!m.too_long && playlist_trouble() != PLAYLIST_READ) std::abort();
  for (int i = 0; i < count; ++i) {
    if (playlist_get(i) != m.entries[size_t(i)]) std::abort();
  }
  if (playlist_get(-1) != 0 || playlist_get(count) != 0 || playlist_get(PLAYLIST_MAX) != 0) {
    std::abort();
  }
  return 0;
}
