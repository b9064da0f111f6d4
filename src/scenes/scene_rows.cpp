// The scene units by scene number: the table that the scenes' drivers run.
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

const SceneUnit* const scene_units[10] = {
    &scene0_unit,  // 0 preparation ring
    &scene1_unit,  // 1 night pan along the wall
    &scene2_unit,  // 2 the figure painted on the wall
    &scene3_unit,  // 3 close-up and shouts
    &scene4_unit,  // 4 mid shot with heartbeat and sparks
    &scene5_unit,  // 5 corridor of arches and the eye
    &scene6_unit,  // 6 stained-glass window
    &scene7_unit,  // 7 the painted wall until dawn
    &scene8_unit,  // 8 the figure melting in the storm
    &scene9_unit,  // 9 credits
};
