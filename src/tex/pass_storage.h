#ifndef ZOR_TEX_PASS_STORAGE_H
#define ZOR_TEX_PASS_STORAGE_H

#include "tex/group_state.h"
#include "zortex/types.h"

namespace zortex {

// Storage a parser object keeps for its passes, reserved once so that a pass allocates nothing
// for it: the font description handed to setFont, and the strings handed to the metrics object
// and to font descriptions.
template <class CharT, class String>
struct TexPassStorage {
  TexPassStorage() {
    measureText.reserve(kRunUnits);
    fontNameText.reserve(TexGroupState<CharT>::kFontNameSize);
    // Assigning a shorter name later keeps the room reserved here.
    currentFont.setName(String(TexGroupState<CharT>::kFontNameSize, CharT(' ')));
    currentFont.setName(String());
  }

  static constexpr int kRunUnits = 136;

  FontInfoTemplate<CharT, String> currentFont;
  String measureText;
  String fontNameText;
};

}  // namespace zortex

#endif
