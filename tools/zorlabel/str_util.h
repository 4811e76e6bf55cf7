#ifndef ZORLABEL_STR_UTIL_H
#define ZORLABEL_STR_UTIL_H

// The string utility the interpreter borrows. Lines are used as given: returning the caller's
// own pointer from prepareString lets literal package items point at the caller's text instead
// of copying it.

#include <zortex/collaborators.h>

namespace zorlabel {

template <class CharT, class String>
class StrUtil : public zortex::TexStrUtilTemplate<CharT, String> {
 public:
  const CharT* prepareString(const CharT* line) override { return line; }

  CharT* findChar(const CharT* text, int ch) override {
    if (!text) return nullptr;
    for (const CharT* p = text; *p; ++p) {
      if (asInt(*p) == ch) return const_cast<CharT*>(p);
    }
    return nullptr;
  }

  // The 8-bit interpreter hands characters over sign-extended, so bytes above 127 arrive
  // negative; only ASCII white space counts, which keeps this well defined for any value.
  int isSpace(int ch) override {
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\f' || ch == '\v';
  }

 private:
  // Compare as the interpreter passes characters: 8-bit ones sign-extended, 16-bit ones as units.
  static int asInt(CharT c) { return static_cast<int>(c); }
};

}  // namespace zorlabel

#endif
