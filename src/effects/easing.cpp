// The easing curves, in Fixed16 products and one sine table read.
#include "effects/easing.h"

Fixed16 ease(int curve, Fixed16 t) {
  if (t <= 0) return 0;
  if (t >= FIXED_ONE) return FIXED_ONE;
  const Fixed16 u = FIXED_ONE - t;
  switch (curve) {
    case EASE_QUAD_IN: return fixed_mul(t, t);
    case EASE_QUAD_OUT: return FIXED_ONE - fixed_mul(u, u);
    case EASE_CUBIC_IN_OUT:
      if (t < FIXED_ONE / 2) return fixed_mul(fixed_mul(t, t), t) * 4;
      {
        const Fixed16 v = 2 * u;
        return FIXED_ONE - fixed_mul(fixed_mul(v, v), v) / 2;
      }
    case EASE_SINE_IN_OUT:
      // t >> 7 runs over half a turn, 0..511 steps of the 1024-step table.
      return (FIXED_ONE - fixed_cos(t >> 7)) / 2;
    default: return t;
  }
}
