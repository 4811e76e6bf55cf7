#ifndef ZOR_TEX_LEGACY_NAMED_COLORS_H
#define ZOR_TEX_LEGACY_NAMED_COLORS_H

#include "tex/legacy/prelude.h"

namespace zortex_legacy {

struct TexNamedColor {
  const char* name;  // compared without regard to case, over the name's length only
  double red;
  double green;
  double blue;
};

constexpr int kTexNamedColorCount = 12;
// In the order they are tried: the first name that begins the text wins.
extern const TexNamedColor texNamedColors[kTexNamedColorCount];

}  // namespace zortex_legacy

#endif
