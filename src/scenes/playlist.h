// The playlist file: one scene number per line, '#' comments, at most 256 entries. What went
// wrong while reading it is kept for start-up to tell (the file cannot be opened or read, or it
// is longer than the bound).
#pragma once
#include <cstdint>

constexpr int PLAYLIST_MAX = 256;
// Reading stops after this many lines (a line longer than 127 characters is read in pieces,
// each piece a line): a file that never ends, such as a device, cannot hold up the start.
constexpr int PLAYLIST_LINES_MAX = 65536;

enum PlaylistTrouble : int {
  PLAYLIST_READ = 0,         // read to its end, or to the 257th entry
  PLAYLIST_CANNOT_OPEN = 1,  // fopen failed (playlist_error_number says why)
  PLAYLIST_READ_FAILED = 2,  // a read failed part-way or at once (a folder, a device error)
  PLAYLIST_TOO_LONG = 3,     // PLAYLIST_LINES_MAX lines were read and the file went on
  PLAYLIST_INTERRUPTED = 4,  // the show was asked to end while the file was being read
};

int playlist_load(const char* filename, int scene_count);  // the count; 0 if it cannot be opened
int playlist_ignored();
int playlist_count();
int playlist_get(int position);  // 0 outside 0..count-1
// How the last load ended, and the system's error number (errno) when it failed.
int playlist_trouble();
int playlist_error_number();
void playlist_reset();
