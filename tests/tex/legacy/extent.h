#ifndef ZOR_TEX_LEGACY_EXTENT_H
#define ZOR_TEX_LEGACY_EXTENT_H

#include "tex/legacy/prelude.h"

// How much room a label takes: its box relative to the anchor, the four corners of that box
// after rotation, and the axis-aligned extent that covers the rotated box.

#include <cmath>

#include "tex/legacy/alignment.h"
#include "tex/legacy/interpreter.h"
#include "tex/legacy/layout_arithmetic.h"
#include "tex/legacy/rotation.h"
#include "zortex/types.h"

namespace zortex_legacy {

// Unrotated box of the label relative to the anchor, in layout units.
struct TexBox {
  int top;
  int left;
  int bottom;
  int right;
};

template <class CharT, class String>
TexBox measureLabelBox(TexInterpreter<CharT, String>& interpreter,
                       AbstractFontMetricsTemplate<CharT, String>* metrics, CharT** strings,
                       int count, bool interpret, FontInfoTemplate<CharT, String>* font,
                       TexTextHorzAlign horzAlign, TexTextVertAlign vertAlign, bool* failed) {
  int dx = 0;
  int dy = 0;
  interpreter.computeAlignmentOffsets(metrics, strings, count, interpret, font, horzAlign,
                                      vertAlign, failed, &dx, &dy);
  TexBox box;
  box.top = layout::add(dy, interpreter.firstLineTop);
  box.left = dx;
  box.bottom = layout::add(box.top, interpreter.totalHeight);
  box.right = layout::add(dx, interpreter.blockWidth);
  return box;
}

// Corners in the order (left, bottom), (right, bottom), (right, top), (left, top), widened by
// the margin and turned counterclockwise by `angle` degrees about the anchor. An unrotated box
// keeps its exact corners; a rotated one is rounded to whole units, halves away from zero.
inline void rotateBoxCorners(const TexBox& box, double angle, double margin, double* xs,
                             double* ys) {
  const bool rotated = !(angle == 0.0);
  // A rotated box with no margin asked for still gets one unit of room for rounding.
  const double pad = (margin == 0.0 && rotated) ? 1.0 : margin;
  const double left = static_cast<double>(box.left) - pad;
  const double right = static_cast<double>(box.right) + pad;
  const double top = static_cast<double>(box.top) - pad;
  const double bottom = static_cast<double>(box.bottom) + pad;
  const double cornersX[4] = {left, right, right, left};
  const double cornersY[4] = {bottom, bottom, top, top};
  if (!rotated) {
    for (int k = 0; k < 4; ++k) {
      xs[k] = cornersX[k];
      ys[k] = cornersY[k];
    }
    return;
  }
  const TexRotation rotation = rotationForAngle(angle);
  const double s = rotation.sine;
  const double c = rotation.cosine;
  for (int k = 0; k < 4; ++k) {
    xs[k] = std::round(cornersX[k] * c + cornersY[k] * s);
    ys[k] = std::round(cornersY[k] * c - cornersX[k] * s);
  }
}

// The extent grows by one unit past each corner that extends it, as hosts have always been
// given it.
inline TexRect extentOfBox(const TexBox& box, double angle) {
  if (angle == 0.0) return TexRect{box.top, box.left, box.bottom, box.right};
  double xs[4];
  double ys[4];
  rotateBoxCorners(box, angle, 1.0, xs, ys);
  int right = layout::truncToInt(xs[0]);
  int left = right;
  int top = layout::truncToInt(ys[0]);
  int bottom = top;
  for (int k = 1; k < 4; ++k) {
    const int x = layout::truncToInt(xs[k]);
    const int y = layout::truncToInt(ys[k]);
    right = layout::add(layout::max(right, x), 1);
    left = layout::sub(layout::min(left, x), 1);
    top = layout::sub(layout::min(top, y), 1);
    bottom = layout::add(layout::max(bottom, y), 1);
  }
  return TexRect{top, left, bottom, right};
}

}  // namespace zortex_legacy

#endif
