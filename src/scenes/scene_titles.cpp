// The scenes' titles.
#include "scenes/scene_titles.h"

#include "scenes/sequencer.h"

namespace {
// Maps a scene number straight to its array index, so the order of the entries matters; a number
// outside the table gives an empty text instead of an out-of-range read.
constexpr const char* TITLES[SCENE_COUNT] = {
    "0 – preparation ring",
    "1 – night pan along the wall",
    "2 – the figure painted on the wall",
    "3 – close-up and shouts",
    "4 – mid shot with heartbeat and sparks",
    "5 – corridor of arches and the eye",
    "6 – stained-glass window",
    "7 – the painted wall until dawn",
    "8 – the figure melting in the storm",
    "9 – credits",
};
}  // namespace

const char* scene_chapter_title(int scene) {
  return scene >= 0 && scene < SCENE_COUNT ? TITLES[scene] : "";
}
