#ifndef ZOR_TEX_TOKEN_H
#define ZOR_TEX_TOKEN_H

// One token of a line of markup, as the tokenizer hands it to the walker: a value that carries
// everything the walker needs (where the token begins and ends, its character, the command row
// it matched and the command's finished argument), so nothing is left behind between tokens.

#include "tex/command_table.h"

namespace zortex {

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

// Which member holds the argument follows from the command's kind (\fontsize, \fontname,
// \color); the others leave it unset.
template <class CharT>
union TexCommandArgument {
  int fontSize;
  CharT fontName[81];  // at most 79 units and the terminator when readable
  double color[3];     // red, green, blue, each within 0..1
};

template <class CharT>
struct TexToken {
  TexTokenType type;
  const CharT* begin;  // the token's first unit in the line
  const CharT* next;   // the position after it; `begin` for TexTokenEnd and TexTokenError
  // TexTokenChar: the character, first unit lowest (8-bit text: one or two bytes). A command or
  // symbol: its row's Symbol-font code.
  int character;
  // The row of a command, symbol or escape. For TexTokenError: the row whose argument could not
  // be read, or null when no command name matched.
  const TexCommandEntry* command;
  TexCommandArgument<CharT> argument;
};

}  // namespace zortex

#endif
