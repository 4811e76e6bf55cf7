#ifndef ZOR_TEX_LEGACY_TOKEN_H
#define ZOR_TEX_LEGACY_TOKEN_H

#include "tex/legacy/prelude.h"

namespace zortex_legacy {

enum TexTokenType {
  TexTokenChar = 0,
  TexTokenSubscript = 1,
  TexTokenNewline = 2,
  TexTokenSuperscript = 3,
  TexTokenCommand = 4,
  TexTokenOpenBrace = 5,
  TexTokenCloseBrace = 6,
  TexTokenSymbol = 7,
  TexTokenEnd = 8,
  TexTokenError = 9
};

// What the tokenizer leaves behind for the interpreter: the last character or command looked
// up, and the finished argument of \fontsize, \fontname or \color.
template <class CharT>
struct TexCommandScratch {
  int currentChar = 0;  // first byte lowest (8-bit: up to two bytes); one unit in 16-bit text
  int commandKind = 0;
  int unicodeCode = 0;
  int texFontCode = 0;
  int fontSizeArg = 0;
  CharT fontNameArg[81] = {};
  double colorArg[3] = {0.0, 0.0, 0.0};
};

}  // namespace zortex_legacy

#endif
