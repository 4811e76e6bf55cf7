/*
 * Turns an angle in degrees into a float sine and cosine, then uses them to rotate integer layout
 * offsets onto device positions. For 90 degrees the sine is 1 and the cosine a tiny float. A pen
 * at x 10 on baseline 0 then gets offsets round(10·cos) = 0 and round(-10·1) = -10, so it lands 10
 * units above the origin's y.
 */
#include "tex/rotation.h"

#include <cmath>

#include "tex/layout_arithmetic.h"

namespace zortex {

TexRotation rotationForAngle(double degrees) {
  const double pi = 3.141592653589793;
  const double radians = (pi * degrees) / 180.0;
  return {static_cast<float>(std::sin(radians)), static_cast<float>(std::cos(radians))};
}

TexPoint rotatedOrigin(const TexRotation& rotation, double anchorX, double anchorY, int dx,
                       int dy) {
  const float offsetX = static_cast<float>(dx);
  const float offsetY = static_cast<float>(dy);
  const float s = rotation.sine;
  const float c = rotation.cosine;
  // The anchor is truncated, not rounded.
  return TexPoint{
      layout::add(layout::truncToInt(anchorX),
                  layout::truncToInt(std::roundf(c * offsetX + s * offsetY))),
      layout::add(layout::truncToInt(anchorY),
                  layout::truncToInt(std::roundf(c * offsetY - s * offsetX)))};
}

TexPoint rotatedPosition(const TexRotation& rotation, TexPoint origin, int x, int baseline) {
  const float penX = static_cast<float>(x);
  const float penY = static_cast<float>(baseline);
  // Each rotated offset is rounded to the nearest whole value before truncation, so truncToInt
  // only converts.
  const float offsetX = std::roundf(penX * rotation.cosine + penY * rotation.sine);
  const float offsetY = std::roundf(-penX * rotation.sine + penY * rotation.cosine);
  return TexPoint{layout::add(origin.x, layout::truncToInt(offsetX)),
                  layout::add(origin.y, layout::truncToInt(offsetY))};
}

}  // namespace zortex
