// The scenes' titles, made from their rows.
#include "scenes/scene_titles.h"

#include <cstdio>

#include "scenes/scene_driver.h"

namespace {
// "3 – close-up and shouts": formed once from each row's title.
struct ChapterTitles {
  char text[SCENE_COUNT][80] = {};
  ChapterTitles() {
    for (int s = 0; s < SCENE_COUNT; ++s) {
      std::snprintf(text[s], sizeof text[s], "%d \xE2\x80\x93 %s", s, scene_rows[s]->title);
    }
  }
};
// The rows are constant data, there before any constructor runs.
const ChapterTitles chapter_titles;
}  // namespace

const char* scene_chapter_title(int scene) {
  return scene >= 0 && scene < SCENE_COUNT ? chapter_titles.text[scene] : "";
}

const char* scene_short_title(int scene) {
  return scene >= 0 && scene < SCENE_COUNT ? scene_rows[scene]->short_title : "";
}
