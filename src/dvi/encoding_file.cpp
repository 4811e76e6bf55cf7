/*
 * Reads a PostScript encoding vector into 256 glyph names. Comments are removed first; then the
 * text between the first '[' and the first ']' after it is scanned for names that start with '/',
 * each taking the next code.
 */
#include "dvi/encoding_file.h"

namespace zorlatex {
namespace dvi {

namespace {

constexpr std::size_t kCodes = 256;

bool isDelimiter(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '/' || c == '[' ||
         c == ']' || c == '{' || c == '}' || c == '%';
}

// The text without its comments (from '%' to the end of the line).
std::string withoutComments(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  bool comment = false;
  for (char c : text) {
    // The line break is kept, because this check runs before the '%' test and the push.
    if (c == '\n' || c == '\r') comment = false;
    if (c == '%') comment = true;
    if (!comment) out.push_back(c);
  }
  return out;
}

}  // namespace

bool parseEncodingFile(const std::string& source, std::vector<std::string>& names) {
  const std::string text = withoutComments(source);
  const std::size_t open = text.find('[');
  if (open == std::string::npos) return false;
  const std::size_t close = text.find(']', open);
  if (close == std::string::npos) return false;
  std::vector<std::string> result(kCodes);
  std::size_t code = 0;
  for (std::size_t at = open + 1; at < close;) {
    if (text[at] != '/') {
      ++at;
      continue;
    }
    const std::size_t start = ++at;
    while (at < close && !isDelimiter(text[at])) ++at;
    // A 257th name fails the whole parse, and `names` is left unchanged.
    if (code == kCodes) return false;
    const std::string name = text.substr(start, at - start);
    result[code++] = name == ".notdef" ? std::string() : name;
  }
  names = std::move(result);
  return true;
}

}  // namespace dvi
}  // namespace zorlatex
