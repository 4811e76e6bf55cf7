#ifndef ZOR_TEX_GROUP_GEOMETRY_H
#define ZOR_TEX_GROUP_GEOMETRY_H

// Where groups put their text: pen positions and baselines when a group opens, what it hands
// back to its parent when it closes, the shrinking of scripts, and the pen moves of text, lines
// and new lines. `half` is half the nominal height of the size named by each rule.

#include "tex/group_state.h"
#include "tex/layout_arithmetic.h"

namespace zortex {

// Puts the pen at (x, baseline) with both script positions there too.
void placePen(TexGroupFrame& group, int x, int baseline, int half);

// Moves the pen past text of this width; scripts opened afterwards start no earlier. Inline:
// the measuring pass moves the pen once per character.
inline void advancePen(TexGroupFrame& group, int width) {
  group.penX = layout::add(group.penX, width);
  group.subscriptX = layout::max(group.subscriptX, group.penX);
  group.superscriptX = layout::max(group.superscriptX, group.penX);
}

// The pen of a group opened now at `placement` in `parent`; `half` comes from the parent's size
// (a script's own reduction follows and does not move these baselines).
void openGroupGeometry(TexGroupFrame& child, int placement, const TexGroupFrame& parent, int half);

// In x^a_b both scripts start where x ends, and what follows starts after the wider of them.
void closeGroupGeometry(TexGroupFrame& parent, int placement, const TexGroupFrame& child);

// Counts one more script level; the size of the group afterwards. Three levels shrink to four
// fifths each, deeper ones keep the third level's size.
int enterScriptLevel(TexGroupFrame& group, int pointSize);

// A new line within a line: back to `lineStartX`, down by 1.4 nominal heights.
void moveToNewLine(TexGroupFrame& group, int lineStartX, int nominal);

}  // namespace zortex

#endif
