// The playlist file: one scene number per line, '#' comments, at most 256 entries.
#pragma once
#include <cstdint>

constexpr int PLAYLIST_MAX = 256;

int playlist_load(const char* filename, int scene_count);  // the count; 0 if it cannot be opened
int playlist_ignored();
int playlist_count();
int playlist_get(int position);  // 0 outside 0..count-1
void playlist_reset();
