// The browser build's entry point. The page's address stands in for the command line: `play`
// is the playlist (one entry per comma, written as the playlist file), `blaster` the BLASTER
// setting, and `frames` the fixed-time mode, which runs the show as a recording without
// pacing and shows the listed frames (page.js reads the list). Then the show runs exactly as
// on the desktop, and the page learns when it has ended.
#include <emscripten.h>

#include <cstdio>
#include <cstdlib>

#include "core/startup.h"

namespace {
constexpr const char* PLAYLIST_FILE = "DEMO.TXT";
constexpr const char* SINK_FILE = "/dev/sink";

// A device that takes every write and every seek and keeps nothing: where the fixed-time
// recording goes (the recorder seeks back to finish its header; /dev/null cannot seek).
EM_JS(void, page_make_sink, (), {
  const device = FS.makedev(64, 0);
  FS.registerDevice(device, {
    read: () => 0,
    write: (stream, buffer, offset, length) => length,
    llseek: (stream, offset, whence) => {
      const position = whence === 1 ? stream.position + offset : offset;
      if (position < 0) throw new FS.ErrnoError(28);
      return position;
    },
  });
  FS.mkdev('/dev/sink', device);
});

// The value of the address parameter `name` into `out`; false when the address has none.
EM_JS(int, page_param, (const char* name, char* out, int size), {
  const value = CorvandelPage.param(UTF8ToString(name));
  if (value === null) return -1;
  stringToUTF8(value, out, size);
  return 0;
});
EM_JS(void, page_show_ended, (int status), { CorvandelPage.ended(status); });

bool param(const char* name, char* out, int size) { return page_param(name, out, size) == 0; }

// Writes the playlist file: each comma-separated entry of `list` on a line of its own.
bool write_playlist(const char* list) {
  FILE* file = std::fopen(PLAYLIST_FILE, "w");
  if (!file) return false;
  for (const char* c = list; *c; ++c) std::fputc(*c == ',' ? '\n' : *c, file);
  std::fputc('\n', file);
  return std::fclose(file) == 0;
}
}  // namespace

int main() {
  static char play[4096];
  static char blaster[256];
  static char frames[4096];
  const char* argv[8];
  int argc = 0;
  argv[argc++] = "corvandel";
  if (param("frames", frames, sizeof frames)) {
    // Fixed time: a recording that goes nowhere, paced by nothing but the page's frames.
    page_make_sink();
    argv[argc++] = "/REC";
    argv[argc++] = SINK_FILE;
  }
  if (param("play", play, sizeof play) && write_playlist(play)) {
    argv[argc++] = "/PLAY";
    argv[argc++] = PLAYLIST_FILE;
  }
  if (param("blaster", blaster, sizeof blaster)) setenv("BLASTER", blaster, 1);
  int status = corvandel_main(argc, argv, stdout);
  page_show_ended(status);
  return status;
}
