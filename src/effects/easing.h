// Easing curves: map a progress t in [0, 1] to an eased value in [0, 1], both Fixed16 0..65536.
// Scenes shape their camera moves, zooms and openings with them.
#pragma once
#include <cstdint>

#include "render/fixed.h"

enum EaseCurve : int {
  EASE_QUAD_IN = 1,       // t^2
  EASE_QUAD_OUT = 2,      // 1 - (1 - t)^2
  EASE_CUBIC_IN_OUT = 3,  // 4 t^3, then 1 - (2 (1 - t))^3 / 2
  EASE_SINE_IN_OUT = 6,   // (1 - cos(pi t)) / 2
};

// t <= 0 gives 0 and t >= 65536 gives 65536 for every curve. A curve number without a shape
// of its own leaves t unchanged (linear).
Fixed16 ease(int curve, Fixed16 t);
