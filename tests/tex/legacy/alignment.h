#ifndef ZOR_TEX_LEGACY_ALIGNMENT_H
#define ZOR_TEX_LEGACY_ALIGNMENT_H

#include "tex/legacy/prelude.h"

// Offset from the anchor point to the layout origin of a label (the start of the first line's
// baseline), from the block metrics of a measuring pass.

#include "tex/legacy/interpreter.h"
#include "tex/legacy/layout_arithmetic.h"
#include "tex/legacy/layout_pass.h"

namespace zortex_legacy {

template <class CharT, class String>
void TexInterpreter<CharT, String>::computeAlignmentOffsets(
    Metrics* metrics, CharT** strings, int count, bool interpret, FontInfo* font,
    TexTextHorzAlign horzAlign, TexTextVertAlign vertAlign, bool* failed, int* dx, int* dy) {
  measuring = true;
  runLayoutPass(metrics, strings, count, interpret, font, horzAlign, failed);

  // The 8-bit parser also lifts top-, cap- and middle-aligned labels by how much the first
  // line's glyphs reach beyond its line spacing.
  const long long correction = firstLineCorrection ? firstLineAdjust : 0;
  long long offsetY;
  switch (vertAlign) {
    case TexVertAlignTop:
      offsetY = -static_cast<long long>(firstLineTop) - correction;
      break;
    case TexVertAlignCap:
      offsetY = -static_cast<long long>(blockCapTop) - correction;
      break;
    case TexVertAlignMiddle:
      offsetY = -static_cast<long long>(firstLineTop) - totalHeight / 2 - correction;
      break;
    case TexVertAlignBottom:
      offsetY = -static_cast<long long>(firstLineTop) - totalHeight;
      break;
    default:
      offsetY = 0;
      break;
  }
  int offsetX;
  switch (horzAlign) {
    case TexHorzAlignCenter:
      offsetX = layout::centredBlockOffset(blockWidth);
      break;
    case TexHorzAlignRight:
      offsetX = layout::neg(blockWidth);
      break;
    default:
      offsetX = 0;
      break;
  }
  *dx = offsetX;
  *dy = layout::saturate(offsetY);
}

}  // namespace zortex_legacy

#endif
