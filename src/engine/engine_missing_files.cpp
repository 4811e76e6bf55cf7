#include "engine/engine_missing_files.h"

#include <cstddef>
#include <set>

namespace tex_base {

namespace {

// kpathsea ends every search with one of these lines, the result (a path, or nothing) after the
// arrow:
//   kdebug:returning from generic search([cmbx10.tfm]) => /path/cmbx10.tfm
//   kdebug:returning from generic search([foo.tex foo]) =>
//   kdebug:returning from search(aliases) =>
const char kGenericOpening[] = "kdebug:returning from generic search([";
const char kGenericClosing[] = "]) =>";
const char kPlainOpening[] = "kdebug:returning from search(";
const char kPlainClosing[] = ") =>";

bool startsWith(const std::string& line, const char* prefix, std::size_t prefixLength) {
  return line.compare(0, prefixLength, prefix) == 0;
}

bool isBlank(const std::string& text, std::size_t from) {
  for (std::size_t i = from; i < text.size(); ++i) {
    if (text[i] != ' ' && text[i] != '\t' && text[i] != '\r') return false;
  }
  return true;
}

void addWords(const std::string& words, std::set<std::string>& seen, std::vector<std::string>& names) {
  std::size_t start = 0;
  while (start < words.size()) {
    std::size_t end = words.find(' ', start);
    if (end == std::string::npos) end = words.size();
    if (end > start) {
      std::string word = words.substr(start, end - start);
      if (seen.insert(word).second) names.push_back(word);
    }
    start = end + 1;
  }
}

}  // namespace

std::vector<std::string> namesNotFound(const std::string& trace) {
  std::vector<std::string> names;
  std::set<std::string> seen;
  std::size_t lineStart = 0;
  while (lineStart < trace.size()) {
    std::size_t lineEnd = trace.find('\n', lineStart);
    if (lineEnd == std::string::npos) lineEnd = trace.size();
    const std::string line = trace.substr(lineStart, lineEnd - lineStart);
    lineStart = lineEnd + 1;

    const char* closing = nullptr;
    std::size_t openingLength = 0;
    if (startsWith(line, kGenericOpening, sizeof kGenericOpening - 1)) {
      openingLength = sizeof kGenericOpening - 1;
      closing = kGenericClosing;
    } else if (startsWith(line, kPlainOpening, sizeof kPlainOpening - 1)) {
      openingLength = sizeof kPlainOpening - 1;
      closing = kPlainClosing;
    } else {
      continue;
    }
    // The first closing: a name would need a blank to contain one, and TeX ends an unquoted
    // file name at a blank. Whatever odd names a quoted one produces are only candidates; the
    // engine checks every name before it looks for the file.
    const std::size_t closingAt = line.find(closing, openingLength);
    if (closingAt == std::string::npos) continue;
    const std::size_t resultAt = closingAt + std::string(closing).size();
    if (!isBlank(line, resultAt)) continue;
    addWords(line.substr(openingLength, closingAt - openingLength), seen, names);
  }
  return names;
}

}  // namespace tex_base
