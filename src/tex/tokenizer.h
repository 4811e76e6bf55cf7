#ifndef ZOR_TEX_TOKENIZER_H
#define ZOR_TEX_TOKENIZER_H

// Splits one line of markup into tokens in place, resolving commands through the command table
// and reading their arguments. Each call returns a finished token value.

#include <climits>
#include <cstddef>

#include "tex/argument_readers.h"
#include "tex/command_table.h"
#include "tex/token.h"
#include "tex/tokenizer_traits.h"
#include "zortex/collaborators.h"

// The rare paths of the token loop are kept out of line so that the common ones stay small.
#if defined(__GNUC__)
#define ZOR_TEX_NOINLINE __attribute__((noinline))
#else
#define ZOR_TEX_NOINLINE
#endif

namespace zortex {

template <class CharT, class String>
class TexTokenizer {
 public:
  using StrUtil = TexStrUtilTemplate<CharT, String>;
  using Token = TexToken<CharT>;

  // startLine() must come before the first token of every line.
  explicit TexTokenizer(StrUtil* strUtil) : strUtil_(strUtil) {}

  // Asks the host once whether a double-byte code set is in force; every character of the line
  // is then read under that answer. The host may switch locales between calls, not within one.
  void startLine() { multiByteCodeSet_ = TexTokenizerTraits<CharT>::multiByteCodeSet(); }

  // The token at `position`.
  Token next(const CharT* position) const {
    Token token;
    token.begin = position;
    token.character = 0;
    token.command = nullptr;
    switch (*position) {
      case CharT(0):
        token.type = TexTokenEnd;
        token.next = position;
        break;
      case CharT('_'):
        token.type = TexTokenSubscript;
        token.next = position + 1;
        break;
      case CharT('^'):
        token.type = TexTokenSuperscript;
        token.next = position + 1;
        break;
      case CharT('{'):
        token.type = TexTokenOpenBrace;
        token.next = position + 1;
        break;
      case CharT('}'):
        token.type = TexTokenCloseBrace;
        token.next = position + 1;
        break;
      case CharT('\n'):
        token.type = TexTokenNewline;
        token.next = position + 1;
        break;
      case CharT('\\'):
        readCommand(position, token);
        break;
      default:
        token.type = TexTokenChar;
        token.next = TexTokenizerTraits<CharT>::readCharacter(position, multiByteCodeSet_,
                                                              &token.character);
        break;
    }
    return token;
  }

  // A backslash and what follows it: an escape, a symbol, a command with its argument, or an
  // error. Kept out of next(), which the walker's loop wants small.
  ZOR_TEX_NOINLINE void readCommand(const CharT* position, Token& token) const {
    const CharT* after = lookupCommand(position + 1, token);
    if (after == nullptr) {
      token.type = TexTokenError;
      token.next = position;
      return;
    }
    token.next = after;
    const int kind = token.command->kind;
    token.type = kind <= TexCmdBackslash ? TexTokenChar
                 : kind == TexCmdSymbol  ? TexTokenSymbol
                                         : TexTokenCommand;
  }

  // The longest command name that begins `text` (just after a backslash) and its argument, into
  // `token`; the position after the command, or null when no row matches (token.command null)
  // or the argument cannot be read (token.command set). Nothing is required of the character
  // after the name (\alphabet is \alpha then "bet").
  const CharT* lookupCommand(const CharT* text, Token& token) const {
    std::size_t length = 0;
    const TexCommandEntry* entry = findTexCommand(text, &length);
    if (entry == nullptr) return nullptr;
    token.command = entry;
    token.character = entry->symbolCode;
    const CharT* after = text + length;
    switch (entry->kind) {
      case TexCmdFontSize:
        return readFontSizeArgument(strUtil_, after, &token.argument.fontSize);
      case TexCmdFontName:
        return readFontNameArgument(strUtil_, after, token.argument.fontName);
      case TexCmdColor:
        return readColorArgument(strUtil_, after, token.argument.color);
      default:
        return after;
    }
  }

  // How many characters [from, to) holds, read as ordinary characters are (so a double-byte
  // character counts once); a position inside a character counts that character.
  int countCharacters(const CharT* from, const CharT* to) const {
    int count = 0;
    int ignored = 0;
    while (from < to && *from != CharT(0)) {
      from = TexTokenizerTraits<CharT>::readCharacter(from, multiByteCodeSet_, &ignored);
      if (count < INT_MAX) ++count;
    }
    return count;
  }

 private:
  StrUtil* strUtil_;
  bool multiByteCodeSet_ = false;
};

}  // namespace zortex

#endif
