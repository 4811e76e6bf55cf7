#ifndef ZOR_TEX_LEGACY_CHARACTER_EMISSION_H
#define ZOR_TEX_LEGACY_CHARACTER_EMISSION_H

#include "tex/legacy/prelude.h"

// What happens to one character of text: the measuring pass measures it where the pen stands,
// the drawing pass collects it into the current run, and a finished run is handed over as a
// package item and moves the pen by its width. The metrics object hears of a font change only
// just before a character needs it.

#include "tex/legacy/group_geometry.h"
#include "tex/legacy/interpreter.h"
#include "tex/legacy/layout_arithmetic.h"
#include "tex/legacy/text_ops.h"

namespace zortex_legacy {

template <class CharT, class String>
int TexInterpreter<CharT, String>::characterUnits(CharT* units) const {
  constexpr int kUnitBits = 8 * static_cast<int>(sizeof(CharT));
  constexpr unsigned kUnitMask = (1u << kUnitBits) - 1u;
  const unsigned code = static_cast<unsigned>(scratch.currentChar);
  // The first unit always; each further one only while it is not zero.
  int count = 0;
  units[count++] = static_cast<CharT>(code & kUnitMask);
  for (int i = 1; i < kMaxCharacterUnits; ++i) {
    const unsigned unit = (code >> (kUnitBits * i)) & kUnitMask;
    if (unit == 0) break;
    units[count++] = static_cast<CharT>(unit);
  }
  return count;
}

template <class CharT, class String>
void TexInterpreter<CharT, String>::applyFont(Metrics* metrics) {
  if (!fontDirty || currentGroup == nullptr || currentFont == nullptr) return;
  fontDirty = false;
  const Group& group = *currentGroup;
  fontNameText.assign(group.fontName, TexTextOps<CharT>::length(group.fontName));
  currentFont->setName(fontNameText);
  currentFont->setSize(static_cast<double>(group.pointSize));
  currentFont->setWeight(group.weight);
  currentFont->setAngle(group.angle);
  metrics->setFont(currentFont);
}

template <class CharT, class String>
void TexInterpreter<CharT, String>::emitCharacter(Metrics* metrics) {
  if (validating || currentGroup == nullptr) return;
  applyFont(metrics);
  if (measuring) {
    measureCharacter(metrics);
    return;
  }
  if (runLength > kRunFlushLength) flushRun(metrics);
  runLength += characterUnits(runBuffer + runLength);
}

template <class CharT, class String>
void TexInterpreter<CharT, String>::measureCharacter(Metrics* metrics) {
  CharT units[kMaxCharacterUnits];
  const int count = characterUnits(units);
  measureText.assign(units, static_cast<std::size_t>(count));
  const int width = metrics->getStringWidth(measureText);

  // Glyphs of the TeX symbol fonts are measured without their vertical metrics.
  int ascent = 0;
  int descent = 0;
  int capHeight = 0;
  int spacing = 0;
  if (!texFontGlyph) {
    ascent = metrics->getAscent();
    descent = metrics->getDescent();
    capHeight = layout::abs(layout::sub(metrics->getHeight(), metrics->getDescent()));
    spacing = metrics->getLineSpacing();
  }

  Group& group = *currentGroup;
  const int x = group.penX;
  const int y = group.baseline;
  lineWidth = layout::max(lineWidth, layout::add(x, width));
  lineTop = layout::min(lineTop, layout::sub(y, ascent));
  lineCapTop = layout::min(lineCapTop, layout::sub(y, capHeight));
  lineBottom = layout::max(lineBottom, layout::add(y, descent));
  if (metrics->useTightLineSpacing()) {
    lineAdvance = layout::max(lineAdvance, layout::add(layout::abs(y), metrics->getLineSpacing()));
  } else {
    lineAdvance = layout::max(layout::max(layout::sub(lineBottom, lineTop), lineAdvance), spacing);
  }
  advancePen(group, width);
}

template <class CharT, class String>
void TexInterpreter<CharT, String>::flushRun(Metrics* metrics) {
  if (runLength == 0 || currentGroup == nullptr) return;
  Group& group = *currentGroup;
  runBuffer[runLength] = CharT(0);
  appendPackageItem(group, runBuffer, static_cast<std::size_t>(runLength), true);
  measureText.assign(runBuffer, static_cast<std::size_t>(runLength));
  // Emptied before measuring: a metrics object that throws must not leave a run that the
  // next pass would hand over again.
  runLength = 0;
  advancePen(group, metrics->getStringWidth(measureText));
}

}  // namespace zortex_legacy

#endif
