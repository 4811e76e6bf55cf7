#ifndef ZOR_TEX_ALIGNMENT_H
#define ZOR_TEX_ALIGNMENT_H

// Where a block of lines goes relative to its anchor, and where each line starts within it.

#include "tex/line_metrics.h"
#include "zortex/types.h"

namespace zortex {

// Offset from the anchor to the layout origin (the start of the first line's baseline).
struct TexAlignmentOffsets {
  int dx;
  int dy;
};

// `firstLineCorrection` also lifts top-, cap- and middle-aligned labels by how much the first
// line's glyphs reach beyond its line spacing (the 8-bit parser does).
TexAlignmentOffsets alignBlock(const TexBlockMetrics& block, TexTextHorzAlign horzAlign,
                               TexTextVertAlign vertAlign, bool firstLineCorrection);

// Start of a line of this width within the block.
int alignedLineStart(const TexBlockMetrics& block, int lineWidth, TexTextHorzAlign horzAlign);

}  // namespace zortex

#endif
