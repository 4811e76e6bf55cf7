#ifndef ZOR_TEX_PARSER_SETTINGS_H
#define ZOR_TEX_PARSER_SETTINGS_H

// What a parser object is set up with: its collaborators and how it draws symbols. Every pass
// reads these; none writes them.

#include "zortex/collaborators.h"

namespace zortex {

template <class CharT, class String>
struct TexParserSettings {
  TexStrUtilTemplate<CharT, String>* strUtil;
  WarnerTemplate<CharT>* warner;
  bool texFontSymbols;       // symbols from the TeX fonts by their TeX-font code
  bool unicodeSymbols;       // symbols as their Unicode code point in the current font
  bool firstLineCorrection;  // vertical alignment includes the first line's correction
  int hintMultiplier = 1;    // multiplies the number of \fontsize{n}
};

// What differs between the 8-bit and the 16-bit parser at construction.
template <class CharT>
struct TexInstanceSettings;

template <>
struct TexInstanceSettings<char> {
  static constexpr bool firstLineCorrection = true;
  static constexpr bool unicodeSymbols(bool /*useTexFonts*/) { return false; }
};

// Wide text always has a symbol mode of its own: Unicode code points, or the TeX fonts.
template <>
struct TexInstanceSettings<char16_t> {
  static constexpr bool firstLineCorrection = false;
  static constexpr bool unicodeSymbols(bool useTexFonts) { return !useTexFonts; }
};

}  // namespace zortex

#endif
