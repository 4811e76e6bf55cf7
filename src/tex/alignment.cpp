/*
 * Turns a block's line metrics into the offset from the anchor to the layout origin, and into each
 * line's horizontal start inside the block, for the requested horizontal and vertical alignment.
 */
#include "tex/alignment.h"

#include "tex/layout_arithmetic.h"

namespace zortex {

TexAlignmentOffsets alignBlock(const TexBlockMetrics& block, TexTextHorzAlign horzAlign,
                               TexTextVertAlign vertAlign, bool firstLineCorrection) {
  // Top, cap and middle alignment subtract the correction; bottom alignment ignores it.
  const long long correction = firstLineCorrection ? block.firstLineAdjust : 0;
  const long long firstLineTop = block.firstLineTop;
  long long offsetY;
  switch (vertAlign) {
    case TexVertAlignTop:
      offsetY = -firstLineTop - correction;
      break;
    case TexVertAlignCap:
      offsetY = -static_cast<long long>(block.blockCapTop) - correction;
      break;
    case TexVertAlignMiddle:
      // E.g. firstLineTop 12, totalHeight 41, correction 3: -12 - 20 - 3 = -35, with the half
      // truncated.
      offsetY = -firstLineTop - block.totalHeight / 2 - correction;
      break;
    case TexVertAlignBottom:
      offsetY = -firstLineTop - block.totalHeight;
      break;
    default:
      offsetY = 0;
      break;
  }
  int offsetX;
  switch (horzAlign) {
    case TexHorzAlignCenter:
      offsetX = layout::centredBlockOffset(block.blockWidth);
      break;
    case TexHorzAlignRight:
      offsetX = layout::neg(block.blockWidth);
      break;
    default:
      offsetX = 0;
      break;
  }
  // dy is summed in long long so three ints cannot overflow before saturate narrows the result.
  return TexAlignmentOffsets{offsetX, layout::saturate(offsetY)};
}

int alignedLineStart(const TexBlockMetrics& block, int lineWidth, TexTextHorzAlign horzAlign) {
  switch (horzAlign) {
    case TexHorzAlignCenter:
      return layout::centredLineStart(block.blockWidth, lineWidth);
    case TexHorzAlignRight:
      return layout::sub(block.blockWidth, lineWidth);
    default:
      return 0;
  }
}

}  // namespace zortex
