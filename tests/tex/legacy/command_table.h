#ifndef ZOR_TEX_LEGACY_COMMAND_TABLE_H
#define ZOR_TEX_LEGACY_COMMAND_TABLE_H

#include "tex/legacy/prelude.h"

#include <cstddef>
#include <type_traits>

namespace zortex_legacy {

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

// The rows grouped by the first byte of their name, each group longest name first, so that a
// lookup tries only the few names that can begin the text and the first hit is the longest.
// Built at compile time from the table; the terminator is not in it.
struct TexCommandIndex {
  // Rows whose name begins with byte b are rows[start[b]] .. rows[start[b + 1] - 1].
  unsigned char start[129];
  unsigned char rows[kTexCommandCount];
  unsigned char nameLength[kTexCommandCount];  // by row
};
extern const TexCommandIndex texCommandIndex;

// The row of the longest command name that begins `text` (which points just after a backslash),
// with that name's length in `*length`; null when none does. Nothing is required of the
// character after the name. Names are ASCII, so a unit above 127 matches nothing.
template <class CharT>
const TexCommandEntry* findTexCommand(const CharT* text, std::size_t* length) {
  using Unit = std::make_unsigned_t<CharT>;
  const Unit lead = static_cast<Unit>(text[0]);
  if (lead == 0 || lead > 127) return nullptr;
  for (int k = texCommandIndex.start[lead]; k < texCommandIndex.start[lead + 1]; ++k) {
    const int row = texCommandIndex.rows[k];
    const std::size_t n = texCommandIndex.nameLength[row];
    const char* name = texCommandTable[row].name;
    // A NUL in the text differs from every name byte, so this never reads past the text's end.
    std::size_t i = 1;
    while (i < n && static_cast<Unit>(text[i]) == static_cast<unsigned char>(name[i])) ++i;
    if (i == n) {
      *length = n;
      return &texCommandTable[row];
    }
  }
  return nullptr;
}

// Indexed by TeX font number - 1 (cmmi10, cmsy10, cmr10).
extern const char* const texFontNames[3];
extern const char* const texFontNamesShifted[3];

}  // namespace zortex_legacy

#endif
