#ifndef ZORTEX_PACKAGE_H
#define ZORTEX_PACKAGE_H

#include "zortex/export.h"
#include "zortex/types.h"

namespace zortex {

// One positioned text run of a drawing package; items form a singly linked list. Draw each
// run's text in its font, starting at (x, y) on its baseline, rotated by the label's angle
// around that point. The font may be one of the interpreter's own names ("Symbol", the zora_
// and zorb_ TeX fonts, "serif"): see AbstractFontMetricsTemplate.
template <class CharT, class String>
struct TexPackageTemplate {
  CharT* text;                                // NUL-terminated run text
  int reserved;                               // always 0
  int x;                                      // start of the run on its baseline, layout units
  int y;
  FontInfoTemplate<CharT, String>* fontInfo;  // owned by the item
  double red;
  double green;
  double blue;
  bool hasColor;
  TexPackageTemplate* next;
  bool ownsText;  // false: `text` points into the caller's string
};

}  // namespace zortex

#endif
