#ifndef ZOR_TEX_TOKENIZER_H
#define ZOR_TEX_TOKENIZER_H

#include "tex/command_table.h"
#include "tex/token.h"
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

}  // namespace zortex

#endif
