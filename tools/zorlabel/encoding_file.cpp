/*
 * Strips '%' comments line by line, finds the first bracketed span, and assigns each "/name"
 * inside it to the next character code from 0 upward. ".notdef" is stored as an empty name, and
 * the caller's vector changes only when the whole parse succeeds.
 */
#include "encoding_file.h"

#include <sstream>

namespace zorlabel {

namespace {

bool isDelimiter(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '/' || c == '[' ||
         c == ']' || c == '{' || c == '}' || c == '%';
}

}  // namespace

bool parseEncodingFile(std::istream& in, EncodingVector& names) {
  std::string text;
  for (std::string line; std::getline(in, line);) {
    // With no '%' on the line, npos keeps the whole line.
    const std::size_t comment = line.find('%');
    text += line.substr(0, comment);
    text += '\n';
  }
  // Only the first "[ ... ]" is read; the "/Name" before it lies outside.
  const std::size_t open = text.find('[');
  if (open == std::string::npos) return false;
  const std::size_t close = text.find(']', open);
  if (close == std::string::npos) return false;
  EncodingVector result;
  std::size_t code = 0;
  for (std::size_t at = open + 1; at < close;) {
    if (text[at] != '/') {
      ++at;
      continue;
    }
    const std::size_t start = ++at;
    while (at < close && !isDelimiter(text[at])) ++at;
    // A 257th name fails the whole parse.
    if (code == result.size()) return false;
    const std::string name = text.substr(start, at - start);
    result[code++] = name == ".notdef" ? std::string() : name;
  }
  // The caller's vector is written only here, after every name has been read.
  names = result;
  return true;
}

}  // namespace zorlabel
