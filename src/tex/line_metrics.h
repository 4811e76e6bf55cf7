#ifndef ZOR_TEX_LINE_METRICS_H
#define ZOR_TEX_LINE_METRICS_H

// The arithmetic of a measuring pass: the extent of the line being measured as glyphs are added
// to it, and the block of lines they make, recorded in the line table.

#include "tex/layout_arithmetic.h"
#include "tex/line_table.h"

namespace zortex {

// The line being measured: least glyph top and cap line, greatest glyph bottom and x reached,
// and the line's vertical advance (y grows downwards).
struct TexLineMetrics {
  int top;
  int capTop;
  int bottom;
  int width;
  int advance;
};

// What a measuring pass leaves for alignment and extents.
struct TexBlockMetrics {
  int blockWidth = 0;       // greatest line width
  int totalHeight = 0;      // sum of the line advances
  int firstLineTop = 0;     // top of the first line
  int firstLineAdjust = 0;  // first line's bottom - top - advance
  int blockCapTop = 0;      // least cap line of all lines
};

// A line starts from the current font's own extent; `capHeight` is |height - descent|.
TexLineMetrics startLineMetrics(int ascent, int capHeight, int descent, int spacing);

// The three below run once per measured character, so they are inline.

// A glyph of this width at (x, y), reaching `ascent` up, `descent` down and its cap line
// `capHeight` above y.
inline void addGlyph(TexLineMetrics& line, int x, int y, int width, int ascent, int descent,
                     int capHeight) {
  line.width = layout::max(line.width, layout::add(x, width));
  line.top = layout::min(line.top, layout::sub(y, ascent));
  line.capTop = layout::min(line.capTop, layout::sub(y, capHeight));
  line.bottom = layout::max(line.bottom, layout::add(y, descent));
}

// The advance after a glyph: the line's extent, but at least the spacing.
inline void growLooseAdvance(TexLineMetrics& line, int spacing) {
  line.advance = layout::max(layout::max(layout::sub(line.bottom, line.top), line.advance), spacing);
}

// The advance after a glyph on baseline y with tight spacing: |y| plus the spacing, at least.
inline void growTightAdvance(TexLineMetrics& line, int y, int spacing) {
  line.advance = layout::max(line.advance, layout::add(layout::abs(y), spacing));
}

// Collects the lines of one measuring pass into the block metrics and the line table.
class TexBlockMeasure {
 public:
  TexBlockMeasure(TexBlockMetrics& block, TexLineTable& table) : block_(block), table_(table) {}

  // A new pass over `count` lines: everything measured before is forgotten.
  void start(int count);

  void addLine(int index, const TexLineMetrics& line);
  void finish();

  // Plain text: every line has the base font's extent and its own width.
  void startLiteral(int ascent, int descent, int spacing);
  void addLiteralLine(int index, int width);
  void finishLiteral(int capHeight);

 private:
  TexBlockMetrics& block_;
  TexLineTable& table_;
  int widest_ = 0;
  int capTop_ = 1000000000;
  int literalDescent_ = 0;
  int literalAdvance_ = 0;
  int literalFirstAdvance_ = 0;
};

}  // namespace zortex

#endif
