// The scenes' titles, as the README's scene table names them: a recording's chapters carry
// them, "3 – close-up and shouts" (the scene's number, an en dash, its name).
#pragma once

// The chapter title of scene `scene` (0..9), UTF-8; "" for any other number.
const char* scene_chapter_title(int scene);
