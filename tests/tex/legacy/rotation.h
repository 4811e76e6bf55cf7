#ifndef ZOR_TEX_LEGACY_ROTATION_H
#define ZOR_TEX_LEGACY_ROTATION_H

#include "tex/legacy/prelude.h"

// The sine and cosine of a label's rotation. They are computed in double precision and then
// held as floats: rotated positions and corners depend on that rounding (at 90 degrees the
// cosine is a tiny positive float, not zero), and hosts compare against those values.

#include <cmath>

namespace zortex_legacy {

struct TexRotation {
  float sine;
  float cosine;
};

inline TexRotation rotationForAngle(double degrees) {
  const double pi = 3.141592653589793;
  const double radians = (pi * degrees) / 180.0;
  return {static_cast<float>(std::sin(radians)), static_cast<float>(std::cos(radians))};
}

}  // namespace zortex_legacy

#endif
