/*
 * Computes where groups put their pens and baselines: a group's frame is set from its parent's on
 * open, and some of its positions are written back to the parent on close. y grows downwards, so a
 * subscript baseline lies `half` below the base baseline and a superscript baseline `half` above
 * it.
 */
#include "tex/group_geometry.h"

#include "tex/layout_arithmetic.h"

namespace zortex {

void placePen(TexGroupFrame& group, int x, int baseline, int half) {
  group.penX = group.subscriptX = group.superscriptX = x;
  group.baseline = baseline;
  // With baseline 100 and half 6, subscripts sit on 106 and superscripts on 94.
  group.subscriptBaseline = layout::add(baseline, half);
  group.superscriptBaseline = layout::sub(baseline, half);
}

void openGroupGeometry(TexGroupFrame& child, int placement, const TexGroupFrame& parent,
                       int half) {
  switch (placement) {
    case TexPlacementSubscript:
      placePen(child, parent.subscriptX, parent.subscriptBaseline, half);
      break;
    case TexPlacementSuperscript:
      placePen(child, parent.superscriptX, parent.superscriptBaseline, half);
      break;
    default:
      placePen(child, parent.penX, parent.baseline, half);
      break;
  }
}

// A closing script moves only its own start, so the other script of the same base still starts
// where the base ended.
void closeGroupGeometry(TexGroupFrame& parent, int placement, const TexGroupFrame& child) {
  switch (placement) {
    case TexPlacementSubscript:
      parent.subscriptX = child.penX;
      break;
    case TexPlacementSuperscript:
      parent.superscriptX = child.penX;
      break;
    default:
      // Inline text resets both script starts to its end, so a later script attaches to it.
      parent.subscriptX = parent.superscriptX = child.penX;
      break;
  }
  parent.penX = layout::max(parent.penX, child.penX);
}

int enterScriptLevel(TexGroupFrame& group, int pointSize) {
  const int level = group.scriptLevel;
  group.scriptLevel = layout::add(level, 1);
  // Levels 0, 1 and 2 shrink; from level 3 on the size stays put, though the level still counts
  // up.
  return level < 3 ? layout::scriptSize(pointSize) : pointSize;
}

void moveToNewLine(TexGroupFrame& group, int lineStartX, int nominal) {
  placePen(group, lineStartX, layout::add(group.baseline, layout::newlineAdvance(nominal)),
           layout::halfHeight(nominal));
}

}  // namespace zortex
