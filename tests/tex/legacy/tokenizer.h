#ifndef ZOR_TEX_LEGACY_TOKENIZER_H
#define ZOR_TEX_LEGACY_TOKENIZER_H

#include "tex/legacy/prelude.h"

#include <cstring>

#include "tex/legacy/argument_readers.h"
#include "tex/legacy/command_table.h"
#include "tex/legacy/token.h"
#include "tex/legacy/tokenizer_traits.h"
#include "zortex/collaborators.h"

namespace zortex_legacy {

// Splits one line of markup into tokens in place, resolving commands through the command
// table and reading command arguments into the scratch record.
template <class CharT, class String>
class TexTokenizer {
 public:
  using StrUtil = TexStrUtilTemplate<CharT, String>;

  explicit TexTokenizer(TexCommandScratch<CharT>& scratch) : scratch_(scratch) { startLine(); }

  // Asks the host once whether a double-byte code set is in force; every character of the line
  // is then read under that answer. The host may switch locales between calls, not within one.
  void startLine() { multiByteCodeSet_ = TexTokenizerTraits<CharT>::multiByteCodeSet(); }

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
  bool multiByteCodeSet_ = false;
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
  return TexTokenizerTraits<CharT>::readCharacter(position, multiByteCodeSet_, &scratch_.currentChar);
}

// The longest command name that begins the text wins; nothing is required of the character
// after the name (\alphabet is \alpha then "bet"). The table's row order makes this the same
// row a first-match scan in table order would find.
template <class CharT, class String>
const CharT* TexTokenizer<CharT, String>::lookupCommand(StrUtil* strUtil, const CharT* text) {
  std::size_t length = 0;
  const TexCommandEntry* entry = findTexCommand(text, &length);
  if (entry == nullptr) return nullptr;
  scratch_.commandKind = entry->kind;
  scratch_.currentChar = entry->symbolCode;
  scratch_.unicodeCode = entry->unicodeCode;
  scratch_.texFontCode = entry->texFontCode;
  const CharT* after = text + length;
  switch (entry->kind) {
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

template <class CharT, class String>
const CharT* TexTokenizer<CharT, String>::readFontSizeArgument(StrUtil* strUtil,
                                                               const CharT* position) {
  return zortex_legacy::readFontSizeArgument(strUtil, position, &scratch_.fontSizeArg);
}

template <class CharT, class String>
const CharT* TexTokenizer<CharT, String>::readFontNameArgument(StrUtil* strUtil,
                                                               const CharT* position) {
  return zortex_legacy::readFontNameArgument(strUtil, position, scratch_.fontNameArg);
}

template <class CharT, class String>
const CharT* TexTokenizer<CharT, String>::readColorArgument(StrUtil* strUtil,
                                                            const CharT* position) {
  return zortex_legacy::readColorArgument(strUtil, position, scratch_.colorArg);
}

}  // namespace zortex_legacy

#endif
