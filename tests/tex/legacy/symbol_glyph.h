#ifndef ZOR_TEX_LEGACY_SYMBOL_GLYPH_H
#define ZOR_TEX_LEGACY_SYMBOL_GLYPH_H

#include "tex/legacy/prelude.h"

namespace zortex_legacy {

// Which character to draw for a symbol command, and in which font.
template <class CharT>
struct TexSymbolGlyph {
  int character;
  const CharT* fontName;  // null: the current font of the group (no one-symbol group)
  bool texFontGlyph;      // measured without vertical metrics
};

// Chooses by the parser's symbol mode; the codes are those of the matched table row.
// Font names point to static storage and stay valid for the life of the process.
// Defined for char and char16_t.
template <class CharT>
TexSymbolGlyph<CharT> chooseSymbolGlyph(int symbolCode, int unicodeCode, int texFontCode,
                                        bool unicodeSymbols, bool texFontSymbols);

}  // namespace zortex_legacy

#endif
