#ifndef ZOR_TEX_LEGACY_LAYOUT_PASS_H
#define ZOR_TEX_LEGACY_LAYOUT_PASS_H

#include "tex/legacy/prelude.h"

// One pass over a label's lines. A measuring pass records each line's width, advance and
// baseline and the block's metrics; a drawing pass places every line from that record and turns
// runs into package items. Markup that cannot be interpreted is reported once and the label is
// laid out again as plain text.

#include "tex/legacy/character_emission.h"
#include "tex/legacy/group_geometry.h"
#include "tex/legacy/group_stack.h"
#include "tex/legacy/interpreter.h"
#include "tex/legacy/layout_arithmetic.h"
#include "tex/legacy/parse_line.h"
#include "tex/legacy/warning_text.h"

namespace zortex_legacy {

template <class CharT, class String>
int TexInterpreter<CharT, String>::runLayoutPass(Metrics* metrics, CharT** strings, int count,
                                                 bool interpret, FontInfo* font,
                                                 TexTextHorzAlign horzAlign, bool* failed) {
  if (strings == nullptr || count < 0) count = 0;
  const bool literal = *failed || !interpret;
  validating = false;
  firstItem = lastItem = nullptr;
  lineStartX = 0;
  runLength = 0;
  discardGroups();

  openRootGroup(metrics, font);
  currentFont = &currentFontStorage;
  fontDirty = true;
  applyFont(metrics);

  int result = 0;
  bool failure = false;
  if (measuring) {
    // An empty label measures as a zero-sized block, not as what the previous call left.
    resetBlockMetrics();
    lineTable.prepare(count);
    if (count > 0) {
      result = literal ? measureLiteralLines(metrics, strings, count)
                       : measureInterpretedLines(metrics, strings, count);
    }
    failure = result < 0;
  } else {
    for (int i = 0; i < count && groupDepth > 0; ++i) {
      result = placeLine(metrics, strings[i], i, literal, horzAlign);
      if (result < 0) {
        failure = true;
        break;
      }
    }
  }

  // Unwind. Closing groups flushes runs, so the font stays available until the stack is empty.
  const char* reason = nullptr;
  if (groupDepth == 0) {
    reason = "unmatched '}'";
  } else {
    popGroup(metrics);
    if (groupDepth > 0) {
      while (groupDepth > 0) popGroup(metrics);
      reason = "incomplete command";
    }
  }
  currentFont = nullptr;
  if (reason == nullptr && !failure) return result;
  // Plain text always lays out, so a literal pass never gets here; the test only keeps a faulty
  // collaborator from sending this into a loop.
  if (literal) return result < 0 ? 0 : result;

  if (reason != nullptr) warnUninterpretable(reason, strings, count);
  // Items of the abandoned attempt were never handed out.
  discardWorkingItems();
  *failed = true;
  return runLayoutPass(metrics, strings, count, interpret, font, horzAlign, failed);
}

template <class CharT, class String>
void TexInterpreter<CharT, String>::openRootGroup(Metrics* metrics, FontInfo* font) {
  pushGroup(metrics, TexGroupBraced, TexPlacementInline);
  Group& root = *currentGroup;
  if (font == nullptr) {
    root.fontName[0] = CharT(0);
    root.pointSize = 0;
    root.weight = TexFontWeightNormal;
    root.angle = TexFontAngleNormal;
    placePen(metrics, root, 0, 0);
    return;
  }
  const String name = font->getName();
  const std::size_t length =
      name.size() < Group::kFontNameSize - 1 ? name.size() : Group::kFontNameSize - 1;
  name.copy(root.fontName, length);
  root.fontName[length] = CharT(0);
  root.pointSize = layout::truncToInt(font->getPointSize());
  root.weight = font->getWeight();
  root.angle = font->getAngle();
  placePen(metrics, root, 0, 0);
}

template <class CharT, class String>
void TexInterpreter<CharT, String>::resetBlockMetrics() {
  lineTop = lineCapTop = lineBottom = lineWidth = lineAdvance = 0;
  blockWidth = totalHeight = firstLineTop = firstLineAdjust = blockCapTop = 0;
}

template <class CharT, class String>
int TexInterpreter<CharT, String>::measureInterpretedLines(Metrics* metrics, CharT** strings,
                                                           int count) {
  int result = 0;
  int widest = 0;
  int capTop = 1000000000;
  totalHeight = 0;
  for (int i = 0; i < count && groupDepth > 0; ++i) {
    applyFont(metrics);
    // Groups left open by the previous line carry on here: font, size and script position.
    placePen(metrics, *currentGroup, 0, 0);
    lineTop = layout::neg(metrics->getAscent());
    lineCapTop = layout::neg(layout::abs(layout::sub(metrics->getHeight(), metrics->getDescent())));
    lineBottom = metrics->getDescent();
    lineWidth = 0;
    lineAdvance = metrics->getLineSpacing();

    if (parseLine(metrics, strings[i]) < 0) result = -1;

    if (i == 0) {
      firstLineTop = lineTop;
      firstLineAdjust = layout::sub(layout::sub(lineBottom, lineTop), lineAdvance);
    }
    const int advance = i == 0 ? layout::sub(lineBottom, lineTop) : lineAdvance;
    totalHeight = layout::add(totalHeight, advance);
    lineTable.set(i, lineWidth, advance, layout::sub(totalHeight, lineBottom));
    widest = layout::max(widest, lineWidth);
    capTop = layout::min(capTop, lineCapTop);
  }
  blockWidth = widest;
  blockCapTop = capTop;
  return result;
}

template <class CharT, class String>
int TexInterpreter<CharT, String>::measureLiteralLines(Metrics* metrics, CharT** strings,
                                                       int count) {
  const int ascent = metrics->getAscent();
  const int descent = metrics->getDescent();
  const int spacing = metrics->getLineSpacing();
  firstLineTop = layout::neg(ascent);
  firstLineAdjust = layout::sub(layout::add(ascent, descent), spacing);
  totalHeight = 0;
  int widest = 0;
  for (int i = 0; i < count; ++i) {
    // Plain text is measured as the caller wrote it, without prepareString.
    const CharT* line = strings[i];
    if (line != nullptr) {
      measureText.assign(line);
    } else {
      measureText.clear();
    }
    const int width = metrics->getStringWidth(measureText);
    const int advance = i == 0 ? layout::add(descent, ascent) : spacing;
    totalHeight = layout::add(totalHeight, advance);
    lineTable.set(i, width, advance, layout::sub(totalHeight, descent));
    widest = i == 0 ? width : layout::max(widest, width);
  }
  blockWidth = widest;
  blockCapTop = layout::neg(layout::abs(layout::sub(metrics->getHeight(), metrics->getDescent())));
  return 1;
}

template <class CharT, class String>
int TexInterpreter<CharT, String>::placeLine(Metrics* metrics, const CharT* line, int index,
                                             bool literal, TexTextHorzAlign horzAlign) {
  const int width = lineTable.width(index);
  int startX;
  switch (horzAlign) {
    case TexHorzAlignCenter:
      startX = layout::centredLineStart(blockWidth, width);
      break;
    case TexHorzAlignRight:
      startX = layout::sub(blockWidth, width);
      break;
    default:
      startX = 0;
      break;
  }
  Group& group = *currentGroup;
  placePen(metrics, group, startX, layout::sub(lineTable.baseline(index), lineTable.baseline(0)));
  lineStartX = group.penX;

  if (!literal) return parseLine(metrics, line);
  if (line == nullptr) return 0;
  const CharT* text = strUtil->prepareString(line);
  if (text == nullptr) return 0;
  // The item refers to the caller's line when it is used unchanged; the pen stays where it is.
  appendPackageItem(group, text, TexTextOps<CharT>::length(text), text != line);
  return 1;
}

template <class CharT, class String>
void TexInterpreter<CharT, String>::warnUninterpretable(const char* reason, CharT** strings,
                                                        int count) {
  if (warner == nullptr) return;
  const std::basic_string<CharT> joined =
      joinWarningText<CharT>(strings, count, static_cast<std::size_t>(kWarningTextBudget));
  warner->warnWithReasonAndText("%s in TeX text string: \n'%s'", reason, joined.c_str());
}

}  // namespace zortex_legacy

#endif
