/*
 * Builds the text the engine typesets from a request's label strings: the strings are joined into
 * one body, "$$" pairs become inline math in display style, and the body is wrapped in the fixed
 * prefix and suffix. makeBodyText runs join then rewrite, and its result is both the cache key and
 * what makeDocumentText wraps. Any byte of 0x7F or above empties the body; findByteOutsideAscii
 * reports where the first one stands.
 */
#include "latex/document.h"

#include <cstring>

namespace zorlatex {

const char kDocumentPrefix[] =
    "%&latex \\nofiles \\documentclass{zorarticle} \\begin{document}\\setbox0=\\hbox{\\strut ";
const char kDocumentSuffix[] =
    "}\\topskip 0pt \\copy0\\special{bounds: \\the\\wd0 \\the\\ht0 \\the\\dp0} \\end{document}";

namespace {

void appendCString(std::string& text, const unsigned char* bytes) {
  text.append(reinterpret_cast<const char*>(bytes));
}

}  // namespace

std::string joinLabelStrings(const unsigned char* const* strings, int count) {
  // The blank ends the prefix's \strut, so a body starting with a letter is not read as part of
  // that control word: "x" gives " x".
  std::string joined(" ");
  if (count >= 2) {
    // Strings "a" and "b" give " \vbox{\hbox{a}\hbox{b}}".
    joined += "\\vbox{";
    for (int i = 0; i < count; ++i) {
      joined += "\\hbox{";
      appendCString(joined, strings[i]);
      joined += "}";
    }
    joined += "}";
  } else {
    appendCString(joined, strings[0]);
  }
  return joined;
}

std::string rewriteBodyText(const std::string& joined) {
  std::string body;
  body.reserve(joined.size());
  // Pairs alternate between opening and closing over the whole text, across string borders.
  bool inDisplay = false;
  for (std::string::size_type i = 0; i < joined.size(); ++i) {
    const unsigned char byte = static_cast<unsigned char>(joined[i]);
    if (byte >= 0x7F) return std::string();
    // An escaped character is never half of a pair: "\$" is a dollar sign, and in "\\$$" the
    // pair follows an escaped backslash.
    if (byte == '\\' && i + 1 < joined.size()) {
      const unsigned char escaped = static_cast<unsigned char>(joined[i + 1]);
      if (escaped >= 0x7F) return std::string();
      body += '\\';
      body += static_cast<char>(escaped);
      ++i;
      continue;
    }
    if (byte == '$' && i + 1 < joined.size() && joined[i + 1] == '$') {
      body += '$';
      // Only the opening "$$" gets \displaystyle: "$$x$$" becomes "$\displaystyle x$".
      if (!inDisplay) body += "\\displaystyle ";
      inDisplay = !inDisplay;
      ++i;
      continue;
    }
    body += static_cast<char>(byte);
  }
  return body;
}

bool findByteOutsideAscii(const unsigned char* const* strings, int count, int* string,
                          std::size_t* offset, unsigned char* byte) {
  // Matches joinLabelStrings: a count of 1 or less reads strings[0] only.
  const int used = count >= 2 ? count : 1;
  for (int i = 0; i < used; ++i) {
    for (std::size_t j = 0; strings[i][j] != 0; ++j) {
      if (strings[i][j] >= 0x7F) {
        *string = i;
        *offset = j;
        *byte = strings[i][j];
        return true;
      }
    }
  }
  return false;
}

std::string makeBodyText(const unsigned char* const* strings, int count) {
  return rewriteBodyText(joinLabelStrings(strings, count));
}

std::string makeDocumentText(const std::string& body) {
  std::string document;
  document.reserve(sizeof kDocumentPrefix - 1 + body.size() + sizeof kDocumentSuffix - 1);
  document += kDocumentPrefix;
  document += body;
  document += kDocumentSuffix;
  return document;
}

}  // namespace zorlatex
