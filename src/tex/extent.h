#ifndef ZOR_TEX_EXTENT_H
#define ZOR_TEX_EXTENT_H

// How much room a label takes: its box relative to the anchor, the four corners of that box
// after rotation, and the axis-aligned extent that covers the rotated box.

#include "tex/alignment.h"
#include "tex/line_metrics.h"
#include "zortex/types.h"

namespace zortex {

// Unrotated box of the label relative to the anchor, in layout units.
struct TexBox {
  int top;
  int left;
  int bottom;
  int right;
};

TexBox boxOfBlock(const TexBlockMetrics& block, TexAlignmentOffsets offsets);

// Corners in the order (left, bottom), (right, bottom), (right, top), (left, top), widened by
// the margin and turned counterclockwise by `angle` degrees about the anchor. An unrotated box
// keeps its exact corners; a rotated one is rounded to whole units, halves away from zero.
void rotateBoxCorners(const TexBox& box, double angle, double margin, double* xs, double* ys);

// The extent grows by one unit past each corner that extends it, as hosts have always been
// given it.
TexRect extentOfBox(const TexBox& box, double angle);

}  // namespace zortex

#endif
