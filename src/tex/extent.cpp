/*
 * Measures the room a label needs. It builds the unrotated box from the block's metrics and
 * alignment offsets, then widens its corners by a margin and turns them with the sine and cosine
 * from rotationForAngle. Last, it takes the axis-aligned rectangle around those turned corners.
 */
#include "tex/extent.h"

#include <cmath>

#include "tex/layout_arithmetic.h"
#include "tex/rotation.h"

namespace zortex {

TexBox boxOfBlock(const TexBlockMetrics& block, TexAlignmentOffsets offsets) {
  TexBox box;
  // E.g. dy -35, firstLineTop 12, totalHeight 41: top -23, bottom 18.
  box.top = layout::add(offsets.dy, block.firstLineTop);
  box.left = offsets.dx;
  box.bottom = layout::add(box.top, block.totalHeight);
  box.right = layout::add(offsets.dx, block.blockWidth);
  return box;
}

void rotateBoxCorners(const TexBox& box, double angle, double margin, double* xs, double* ys) {
  // A NaN angle takes the rotated path, since NaN == 0.0 is false.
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

TexRect extentOfBox(const TexBox& box, double angle) {
  // An unrotated box is its own extent, with neither margin nor extra units.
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
    // The unit is added on each of the three later corners: xs 0, 10, 10, 0 give right 13.
    right = layout::add(layout::max(right, x), 1);
    left = layout::sub(layout::min(left, x), 1);
    top = layout::sub(layout::min(top, y), 1);
    bottom = layout::add(layout::max(bottom, y), 1);
  }
  return TexRect{top, left, bottom, right};
}

}  // namespace zortex
