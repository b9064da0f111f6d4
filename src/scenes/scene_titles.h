// The scenes' titles, from their rows: a recording's chapters carry "3 – close-up and shouts"
// (the scene's number, an en dash, its title), the show map beside the seek bar the short one.
#pragma once

// The chapter title of scene `scene` (0..9), UTF-8; "" for any other number.
const char* scene_chapter_title(int scene);
// The short title of scene `scene` ("night pan"); "" for any other number.
const char* scene_short_title(int scene);
