#ifndef ZOR_TEX_LEGACY_GROUP_GEOMETRY_H
#define ZOR_TEX_LEGACY_GROUP_GEOMETRY_H

#include "tex/legacy/prelude.h"

// Where groups put their text: pen positions and baselines when a group opens, what it hands
// back to its parent when it closes, the shrinking of scripts, and pen moves for new lines.

#include "tex/legacy/interpreter.h"
#include "tex/legacy/layout_arithmetic.h"

namespace zortex_legacy {

template <class CharT, class String>
int TexInterpreter<CharT, String>::halfOf(Metrics* metrics, int pointSize) const {
  return layout::halfHeight(layout::nominalHeight(metrics->getPointScale(), pointSize));
}

// Puts the pen of `group` at (x, baseline) with both script positions there too.
template <class CharT, class String>
void TexInterpreter<CharT, String>::placePen(Metrics* metrics, Group& group, int x,
                                             int baseline) {
  placePenWithHalf(group, x, baseline, halfOf(metrics, group.pointSize));
}

// As placePen, with the script offset `half` given by the caller.
template <class CharT, class String>
void TexInterpreter<CharT, String>::placePenWithHalf(Group& group, int x, int baseline, int half) {
  group.penX = group.subscriptX = group.superscriptX = x;
  group.baseline = baseline;
  group.subscriptBaseline = layout::add(baseline, half);
  group.superscriptBaseline = layout::sub(baseline, half);
}

// Moves the pen past text of this width; scripts opened afterwards start no earlier.
template <class CharT, class String>
void TexInterpreter<CharT, String>::advancePen(Group& group, int width) {
  group.penX = layout::add(group.penX, width);
  group.subscriptX = layout::max(group.subscriptX, group.penX);
  group.superscriptX = layout::max(group.superscriptX, group.penX);
}

template <class CharT, class String>
void TexInterpreter<CharT, String>::openGroupGeometry(Metrics* metrics, Group& child,
                                                      const Group& parent) {
  int x;
  int baseline;
  switch (child.placement) {
    case TexPlacementSubscript:
      x = parent.subscriptX;
      baseline = parent.subscriptBaseline;
      break;
    case TexPlacementSuperscript:
      x = parent.superscriptX;
      baseline = parent.superscriptBaseline;
      break;
    default:
      x = parent.penX;
      baseline = parent.baseline;
      break;
  }
  // The script baselines inside the new group come from the parent's size: a script's own
  // reduction follows afterwards and does not move them.
  placePenWithHalf(child, x, baseline, halfOf(metrics, parent.pointSize));
}

// In x^a_b both scripts start where x ends, and what follows starts after the wider of them.
template <class CharT, class String>
void TexInterpreter<CharT, String>::closeGroupGeometry(Group& parent, const Group& child) {
  switch (child.placement) {
    case TexPlacementSubscript:
      parent.subscriptX = child.penX;
      break;
    case TexPlacementSuperscript:
      parent.superscriptX = child.penX;
      break;
    default:
      parent.subscriptX = parent.superscriptX = child.penX;
      break;
  }
  parent.penX = layout::max(parent.penX, child.penX);
}

// Three levels of scripts shrink to four fifths each; deeper ones keep the third level's size.
template <class CharT, class String>
void TexInterpreter<CharT, String>::reduceScriptSize(Group& group) {
  const int level = group.scriptLevel;
  group.scriptLevel = layout::add(level, 1);
  if (level < 3) {
    const int reduced = layout::scriptSize(group.pointSize);
    if (reduced != group.pointSize) {
      group.pointSize = reduced;
      fontDirty = true;
    }
  }
}

template <class CharT, class String>
void TexInterpreter<CharT, String>::startNewLine(Metrics* metrics) {
  if (validating || currentGroup == nullptr) return;
  Group& group = *currentGroup;
  const int nominal = layout::nominalHeight(metrics->getPointScale(), group.pointSize);
  flushRun(metrics);
  group.penX = group.subscriptX = group.superscriptX = lineStartX;
  group.baseline = layout::add(group.baseline, layout::newlineAdvance(nominal));
  const int half = layout::halfHeight(nominal);
  group.subscriptBaseline = layout::add(group.baseline, half);
  group.superscriptBaseline = layout::sub(group.baseline, half);
}

}  // namespace zortex_legacy

#endif
