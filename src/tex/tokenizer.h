#ifndef ZOR_TEX_TOKENIZER_H
#define ZOR_TEX_TOKENIZER_H

#include <cstring>

#include "tex/argument_readers.h"
#include "tex/command_table.h"
#include "tex/token.h"
#include "tex/tokenizer_traits.h"
#include "zortex/collaborators.h"

namespace zortex {

// Splits one line of markup into tokens in place, resolving commands through the command
// table and reading command arguments into the scratch record.
template <class CharT, class String>
class TexTokenizer {
 public:
  using StrUtil = TexStrUtilTemplate<CharT, String>;

  explicit TexTokenizer(TexCommandScratch<CharT>& scratch) : scratch_(scratch) {}

  // Classifies the token at `position`; `*next` receives the position after it (the backslash
  // itself for TexTokenError).
  TexTokenType nextToken(StrUtil* strUtil, const CharT* position, const CharT** next);

  const CharT* readCharacter(const CharT* position);
  // `text` is just after a backslash; null when no row matches or the argument is unreadable.
  const CharT* lookupCommand(StrUtil* strUtil, const CharT* text);
  const CharT* readFontSizeArgument(StrUtil* strUtil, const CharT* position);
  const CharT* readFontNameArgument(StrUtil* strUtil, const CharT* position);
  const CharT* readColorArgument(StrUtil* strUtil, const CharT* position);

 private:
  TexCommandScratch<CharT>& scratch_;
};

template <class CharT, class String>
TexTokenType TexTokenizer<CharT, String>::nextToken(StrUtil* strUtil, const CharT* position,
                                                    const CharT** next) {
  switch (*position) {
    case CharT(0):
      *next = position;
      return TexTokenEnd;
    case CharT('_'):
      *next = position + 1;
      return TexTokenSubscript;
    case CharT('^'):
      *next = position + 1;
      return TexTokenSuperscript;
    case CharT('{'):
      *next = position + 1;
      return TexTokenOpenBrace;
    case CharT('}'):
      *next = position + 1;
      return TexTokenCloseBrace;
    case CharT('\n'):
      *next = position + 1;
      return TexTokenNewline;
    case CharT('\\'): {
      const CharT* after = lookupCommand(strUtil, position + 1);
      if (after == nullptr) {
        *next = position;
        return TexTokenError;
      }
      *next = after;
      if (scratch_.commandKind <= TexCmdBackslash) return TexTokenChar;
      if (scratch_.commandKind == TexCmdSymbol) return TexTokenSymbol;
      return TexTokenCommand;
    }
    default:
      *next = readCharacter(position);
      return TexTokenChar;
  }
}

template <class CharT, class String>
const CharT* TexTokenizer<CharT, String>::readCharacter(const CharT* position) {
  return TexTokenizerTraits<CharT>::readCharacter(position, &scratch_.currentChar);
}

// The first row whose whole name begins the text wins. The table keeps every name ahead of the
// shorter names that are prefixes of it, so this is the longest command the text starts with;
// nothing is required of the character after the name (\alphabet is \alpha then "bet").
template <class CharT, class String>
const CharT* TexTokenizer<CharT, String>::lookupCommand(StrUtil* strUtil, const CharT* text) {
  constexpr int kTerminatorCode = 255;
  for (int row = 0; row < kTexCommandCount; ++row) {
    const TexCommandEntry& entry = texCommandTable[row];
    // The terminator's empty name would match any text, so it is recognised by its code first.
    if (entry.symbolCode == kTerminatorCode) break;
    const std::size_t length = std::strlen(entry.name);
    if (!TexTokenizerTraits<CharT>::nameMatches(text, entry.name, length)) continue;

    scratch_.commandKind = entry.kind;
    scratch_.currentChar = entry.symbolCode;
    scratch_.unicodeCode = entry.unicodeCode;
    scratch_.texFontCode = entry.texFontCode;
    const CharT* after = text + length;
    switch (entry.kind) {
      case TexCmdFontSize:
        return readFontSizeArgument(strUtil, after);
      case TexCmdFontName:
        return readFontNameArgument(strUtil, after);
      case TexCmdColor:
        return readColorArgument(strUtil, after);
      default:
        return after;
    }
  }
  return nullptr;
}

template <class CharT, class String>
const CharT* TexTokenizer<CharT, String>::readFontSizeArgument(StrUtil* strUtil,
                                                               const CharT* position) {
  return zortex::readFontSizeArgument(strUtil, position, &scratch_.fontSizeArg);
}

template <class CharT, class String>
const CharT* TexTokenizer<CharT, String>::readFontNameArgument(StrUtil* strUtil,
                                                               const CharT* position) {
  return zortex::readFontNameArgument(strUtil, position, scratch_.fontNameArg);
}

template <class CharT, class String>
const CharT* TexTokenizer<CharT, String>::readColorArgument(StrUtil* strUtil,
                                                            const CharT* position) {
  return zortex::readColorArgument(strUtil, position, scratch_.colorArg);
}

}  // namespace zortex

#endif
