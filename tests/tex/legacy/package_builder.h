#ifndef ZOR_TEX_LEGACY_PACKAGE_BUILDER_H
#define ZOR_TEX_LEGACY_PACKAGE_BUILDER_H

#include "tex/legacy/prelude.h"

// The drawing package: a list of positioned text runs, each with its own font and colour,
// already aligned and rotated about the caller's anchor point.

#include <cmath>
#include <cstddef>
#include <memory>

#include "tex/legacy/alignment.h"
#include "tex/legacy/interpreter.h"
#include "tex/legacy/layout_arithmetic.h"
#include "tex/legacy/layout_pass.h"
#include "tex/legacy/rotation.h"
#include "tex/legacy/text_ops.h"

namespace zortex_legacy {

// Releases a whole list, item by item in list order, so long lists need no deep call stack.
template <class CharT, class String>
void destroyTexPackage(TexPackageTemplate<CharT, String>* item) {
  while (item != nullptr) {
    TexPackageTemplate<CharT, String>* next = item->next;
    if (item->ownsText && item->text != nullptr) delete[] item->text;
    delete item->fontInfo;
    delete item;
    item = next;
  }
}

template <class CharT, class String>
void TexInterpreter<CharT, String>::appendPackageItem(const Group& group, const CharT* text,
                                                      std::size_t length, bool copyText) {
  std::unique_ptr<Package> item(new Package());
  std::unique_ptr<FontInfo> fontInfo(new FontInfo());
  fontNameText.assign(group.fontName, TexTextOps<CharT>::length(group.fontName));
  fontInfo->setName(fontNameText);
  fontInfo->setSize(static_cast<double>(group.pointSize));
  fontInfo->setWeight(group.weight);
  fontInfo->setAngle(group.angle);
  if (copyText) {
    CharT* copy = new CharT[length + 1];
    for (std::size_t i = 0; i < length; ++i) copy[i] = text[i];
    copy[length] = CharT(0);
    item->text = copy;
    item->ownsText = true;
  } else {
    item->text = const_cast<CharT*>(text);
    item->ownsText = false;
  }
  item->fontInfo = fontInfo.release();
  item->reserved = 0;
  item->red = group.red;
  item->green = group.green;
  item->blue = group.blue;
  item->hasColor = group.hasColor;

  // The pen position turned about the layout origin, in single precision. The offset is kept
  // whole: runs far from the origin are not folded into a 16-bit range.
  const float penX = static_cast<float>(group.penX);
  const float baseline = static_cast<float>(group.baseline);
  const float offsetX = std::roundf(penX * cosAngle + baseline * sinAngle);
  const float offsetY = std::roundf(-penX * sinAngle + baseline * cosAngle);
  item->x = layout::add(originX, layout::truncToInt(offsetX));
  item->y = layout::add(originY, layout::truncToInt(offsetY));
  item->next = nullptr;

  Package* appended = item.release();
  if (lastItem != nullptr) {
    lastItem->next = appended;
  } else {
    firstItem = appended;
  }
  lastItem = appended;
}

template <class CharT, class String>
void TexInterpreter<CharT, String>::discardWorkingItems() {
  destroyTexPackage(firstItem);
  firstItem = lastItem = nullptr;
}

template <class CharT, class String>
int TexInterpreter<CharT, String>::createPackage(CharT** strings, int count, bool interpret,
                                                 Metrics* metrics, FontInfo* font,
                                                 TexTextHorzAlign horzAlign,
                                                 TexTextVertAlign vertAlign, bool* failed,
                                                 double angle, const TexReal_point3* anchor,
                                                 Package** package) {
  runLength = 0;
  *package = nullptr;
  int dx = 0;
  int dy = 0;
  computeAlignmentOffsets(metrics, strings, count, interpret, font, horzAlign, vertAlign, failed,
                          &dx, &dy);

  const TexRotation rotation = rotationForAngle(angle);
  sinAngle = rotation.sine;
  cosAngle = rotation.cosine;
  const float offsetX = static_cast<float>(dx);
  const float offsetY = static_cast<float>(dy);
  // The anchor is truncated, not rounded.
  originX = layout::add(layout::truncToInt(anchor->x),
                        layout::truncToInt(std::roundf(cosAngle * offsetX + sinAngle * offsetY)));
  originY = layout::add(layout::truncToInt(anchor->y),
                        layout::truncToInt(std::roundf(cosAngle * offsetY - sinAngle * offsetX)));

  measuring = false;
  int result;
  try {
    result = runLayoutPass(metrics, strings, count, interpret, font, horzAlign, failed);
  } catch (...) {
    // A collaborator threw: the list was never handed out, so it goes with the pass.
    discardWorkingItems();
    discardGroups();
    throw;
  }
  *package = firstItem;
  firstItem = lastItem = nullptr;
  return result;
}

}  // namespace zortex_legacy

#endif
