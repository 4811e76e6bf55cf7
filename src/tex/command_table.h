#ifndef ZOR_TEX_COMMAND_TABLE_H
#define ZOR_TEX_COMMAND_TABLE_H

namespace zortex {

enum TexCommandKind {
  TexCmdCaret = 0,
  TexCmdUnderscore = 1,
  TexCmdOpenBrace = 2,
  TexCmdCloseBrace = 3,
  TexCmdBackslash = 4,
  TexCmdRoman = 5,
  TexCmdBold = 6,
  TexCmdItalic = 7,
  TexCmdSlanted = 8,
  TexCmdFontName = 9,
  TexCmdFontSize = 10,
  TexCmdSymbol = 11,
  TexCmdNewline = 12,
  TexCmdColor = 13
};

struct TexCommandEntry {
  int kind;
  const char* name;
  int symbolCode;
  int unicodeCode;
  int texFontCode;  // TeX font number * 256 + position; 0 without a TeX glyph
};

constexpr int kTexCommandCount = 118;
// 118 command rows in their significant order, then the terminator (symbolCode 255).
extern const TexCommandEntry texCommandTable[kTexCommandCount + 1];

// Indexed by TeX font number - 1 (cmmi10, cmsy10, cmr10).
extern const char* const texFontNames[3];
extern const char* const texFontNamesShifted[3];

}  // namespace zortex

#endif
