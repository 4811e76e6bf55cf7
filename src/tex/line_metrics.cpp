/*
 * Turns measured lines into block metrics and line table rows. Layout passes call start, addLine
 * for each line, then finish; plain text calls startLiteral, addLiteralLine, then finishLiteral.
 * Each row holds the line's width, its advance and its baseline measured from the block top.
 */
#include "tex/line_metrics.h"

#include "tex/layout_arithmetic.h"

namespace zortex {

TexLineMetrics startLineMetrics(int ascent, int capHeight, int descent, int spacing) {
  // Ascent and cap height become negative because the baseline is at y 0 and y grows downwards.
  return TexLineMetrics{layout::neg(ascent), layout::neg(capHeight), descent, 0, spacing};
}

void TexBlockMeasure::start(int count) {
  // An empty label measures as a zero-sized block, not as what the previous call left.
  block_ = TexBlockMetrics();
  table_.prepare(count);
  widest_ = 0;
  // A large start value lets the first line's cap line win the minimum.
  capTop_ = 1000000000;
}

void TexBlockMeasure::addLine(int index, const TexLineMetrics& line) {
  const int extent = layout::sub(line.bottom, line.top);
  if (index == 0) {
    block_.firstLineTop = line.top;
    // A first line from -8 to 3 with advance 12 has extent 11 and adjust -1.
    block_.firstLineAdjust = layout::sub(extent, line.advance);
  }
  // The first line advances by its own extent, the others by their advance.
  const int advance = index == 0 ? extent : line.advance;
  block_.totalHeight = layout::add(block_.totalHeight, advance);
  // The baseline is the running height minus the line's descent. For example, a running height of
  // 11 and a bottom of 3 put the baseline at 8.
  table_.set(index, line.width, advance, layout::sub(block_.totalHeight, line.bottom));
  widest_ = layout::max(widest_, line.width);
  capTop_ = layout::min(capTop_, line.capTop);
}

void TexBlockMeasure::finish() {
  block_.blockWidth = widest_;
  block_.blockCapTop = capTop_;
}

void TexBlockMeasure::startLiteral(int ascent, int descent, int spacing) {
  block_.firstLineTop = layout::neg(ascent);
  block_.firstLineAdjust = layout::sub(layout::add(ascent, descent), spacing);
  literalDescent_ = descent;
  literalFirstAdvance_ = layout::add(descent, ascent);
  literalAdvance_ = spacing;
}

void TexBlockMeasure::addLiteralLine(int index, int width) {
  const int advance = index == 0 ? literalFirstAdvance_ : literalAdvance_;
  block_.totalHeight = layout::add(block_.totalHeight, advance);
  table_.set(index, width, advance, layout::sub(block_.totalHeight, literalDescent_));
  // Index 0 overwrites the widest value, so a previous literal pass leaves nothing behind.
  widest_ = index == 0 ? width : layout::max(widest_, width);
}

void TexBlockMeasure::finishLiteral(int capHeight) {
  block_.blockWidth = widest_;
  block_.blockCapTop = layout::neg(capHeight);
}

}  // namespace zortex
