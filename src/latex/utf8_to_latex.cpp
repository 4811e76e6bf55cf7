#include "zorlatex/utf8_to_latex.h"

#include <cstdio>

#include "latex/utf8_table.h"

namespace zorlatex {

namespace {

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::string hexByte(unsigned char byte) {
  char text[5];
  std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned>(byte));
  return text;
}

std::string codePointName(char32_t code) {
  char text[12];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(code));
  return text;
}

// Decodes the character at `at`: its code and length, or false when the bytes there do not
// begin a well-formed UTF-8 character (stray continuation byte, overlong form, surrogate, past
// U+10FFFF, or cut short).
bool decode(const std::string& text, std::size_t at, char32_t* code, std::size_t* length) {
  const unsigned char lead = static_cast<unsigned char>(text[at]);
  std::size_t need;
  char32_t value;
  char32_t least;
  if (lead < 0x80) {
    *code = lead;
    *length = 1;
    return true;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1, value = lead & 0x1F, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2, value = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3, value = lead & 0x07, least = 0x10000;
  } else {
    return false;
  }
  if (text.size() - at - 1 < need) return false;
  for (std::size_t i = 1; i <= need; ++i) {
    const unsigned char next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0) != 0x80) return false;
    value = (value << 6) | (next & 0x3F);
  }
  if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
  *code = value;
  *length = need + 1;
  return true;
}

// How TeX will read what has been written so far: whether a control sequence's backslash waits
// for its name, whether the text ends inside a control word (a backslash and letters), where a
// following letter would lengthen the name, and whether TeX skips the blanks that come next
// (after a control word or a control space).
class TokenState {
 public:
  void add(char c) {
    if (escapePending_) {
      escapePending_ = false;
      inControlWord_ = isLetter(c);
      skipsBlanks_ = inControlWord_ || c == ' ';
    } else if (inControlWord_ && isLetter(c)) {
      // The name goes on.
    } else {
      inControlWord_ = false;
      skipsBlanks_ = false;
      escapePending_ = c == '\\';
    }
  }
  void add(const char* text) {
    for (; *text != 0; ++text) add(*text);
  }
  bool escapePending() const { return escapePending_; }
  bool inControlWord() const { return inControlWord_; }
  bool skipsBlanks() const { return skipsBlanks_; }

 private:
  bool escapePending_ = false;
  bool inControlWord_ = false;
  bool skipsBlanks_ = false;
};

}  // namespace

bool utf8ToLatex(const std::string& utf8, std::string* latex, std::string* error) {
  std::string out;
  out.reserve(utf8.size());
  TokenState state;
  // Set while the output ends in a control word or a control space that a replacement wrote:
  // what follows must not join the word's name, nor lose a blank to TeX's skipping of blanks.
  bool replacementEndsInWord = false;
  bool replacementSkipsBlanks = false;
  std::size_t at = 0;
  while (at < utf8.size()) {
    char32_t code = 0;
    std::size_t length = 0;
    if (!decode(utf8, at, &code, &length)) {
      if (error != nullptr) {
        *error = "invalid UTF-8: byte " + hexByte(static_cast<unsigned char>(utf8[at])) + " at offset " +
                 std::to_string(at) + " does not begin a well-formed character";
      }
      return false;
    }
    if (code < 0x80) {
      const char c = static_cast<char>(code);
      if (replacementEndsInWord && isLetter(c)) out += ' ';
      if (replacementSkipsBlanks) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
          // The blank that latex reads after the character; after a control word TeX would skip
          // it. \space gives that blank and lets TeX skip the source's own.
          out += "\\space";
        }
      }
      out += c;
      state.add(c);
      replacementEndsInWord = false;
      replacementSkipsBlanks = false;
      at += length;
      continue;
    }
    const char* replacement = latexForCharacter(code);
    if (replacement == nullptr) {
      if (error != nullptr) {
        *error = codePointName(code) + " at offset " + std::to_string(at) + " has no LaTeX equivalent";
      }
      return false;
    }
    if (state.escapePending()) {
      // latex reads "\é" as a control sequence named by the character's first byte.
      if (error != nullptr) {
        *error = "a backslash stands directly before " + codePointName(code) + " at offset " + std::to_string(at);
      }
      return false;
    }
    if (state.inControlWord() && isLetter(replacement[0])) out += ' ';
    out += replacement;
    state.add(replacement);
    replacementEndsInWord = state.inControlWord();
    replacementSkipsBlanks = state.skipsBlanks();
    at += length;
  }
  if (latex != nullptr) latex->swap(out);
  return true;
}

}  // namespace zorlatex
