// The scene units by scene number: the table that the scenes' drivers run.
#include "scenes/scene_closeup.h"
#include "scenes/scene_corridor.h"
#include "scenes/scene_credits.h"
#include "scenes/scene_dawn.h"
#include "scenes/scene_driver.h"
#include "scenes/scene_midshot.h"
#include "scenes/scene_night_pan.h"
#include "scenes/scene_opening.h"
#include "scenes/scene_painting.h"
#include "scenes/scene_storm.h"
#include "scenes/scene_window.h"

const SceneUnit* const scene_units[10] = {
    &scene_opening,    // 0 preparation ring
    &scene_night_pan,  // 1 night pan along the wall
    &scene_painting,   // 2 the figure painted on the wall
    &scene_closeup,    // 3 close-up and shouts
    &scene_midshot,    // 4 mid shot with heartbeat and sparks
    &scene_corridor,   // 5 corridor of arches and the eye
    &scene_window,     // 6 stained-glass window
    &scene_dawn,       // 7 the painted wall until dawn
    &scene_storm,      // 8 the figure melting in the storm
    &scene_credits,    // 9 credits
};
