// The scene table: each scene's row (its timing and functions, defined beside its code) by
// scene number. A new scene adds its own files and its line here.
#include <iterator>

#include "scenes/scene0_opening.h"
#include "scenes/scene1_night_pan.h"
#include "scenes/scene2_painting.h"
#include "scenes/scene3_closeup.h"
#include "scenes/scene4_midshot.h"
#include "scenes/scene5_corridor.h"
#include "scenes/scene6_window.h"
#include "scenes/scene7_dawn.h"
#include "scenes/scene8_storm.h"
#include "scenes/scene9_credits.h"
#include "scenes/scene_driver.h"

// Written without its size, so that a scene left out fails the check below instead of leaving
// a null row at the end.
constexpr const SceneRow* scene_rows[] = {
    &scene0_row,  // 0 preparation ring
    &scene1_row,  // 1 night pan along the wall
    &scene2_row,  // 2 the figure painted on the wall
    &scene3_row,  // 3 close-up and shouts
    &scene4_row,  // 4 mid shot with heartbeat and sparks
    &scene5_row,  // 5 corridor of arches and the eye
    &scene6_row,  // 6 stained-glass window
    &scene7_row,  // 7 the painted wall until dawn
    &scene8_row,  // 8 the figure melting in the storm
    &scene9_row,  // 9 credits
};

static_assert(std::size(scene_rows) == SCENE_COUNT,
              "every scene number up to SCENE_COUNT has its row");
