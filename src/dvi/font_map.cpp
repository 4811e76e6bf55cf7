/*
 * Parses lines of a pdftex.map-style font map and stores the entries by TeX name. parseFontMapLine
 * scans each line character by character and splits it into quoted instruction text, file names
 * introduced by '<', and plain words. readInstructions takes the slant and extension values from
 * the quoted part. FontMap::read passes every line through the parser and keeps the first entry
 * for each name, because emplace never replaces an existing key.
 */
#include "dvi/font_map.h"

#include <cstdlib>
#include <sstream>
#include <vector>

namespace zorlatex {
namespace dvi {

namespace {

bool endsWith(const std::string& text, const char* suffix) {
  const std::string s(suffix);
  return text.size() >= s.size() && text.compare(text.size() - s.size(), s.size(), s) == 0;
}

// The PostScript instructions of the quoted field: "<number> SlantFont", "<number> ExtendFont";
// re-encoding is named by the encoding file instead.
void readInstructions(const std::string& text, FontMapEntry& entry) {
  std::istringstream words(text);
  std::string previous;
  // Each word's number is the word before it: in "0.167 SlantFont", previous holds "0.167" when
  // word is SlantFont.
  for (std::string word; words >> word; previous = word) {
    const char* start = previous.c_str();
    char* end = nullptr;
    const double value = std::strtod(start, &end);
    // The previous word has to be a number in full: "0.2x" stops early and is rejected, and the
    // empty previous word before the first word yields end == start.
    if (end == start || *end != '\0') continue;
    if (word == "SlantFont") entry.slant = value;
    // An extension of zero or less is ignored, so extend stays 1.
    if (word == "ExtendFont" && value > 0) entry.extend = value;
  }
}

}  // namespace

bool parseFontMapLine(const std::string& line, FontMapEntry& entry) {
  // Fields: TeX name, optional PostScript name, optional flags, optional quoted instructions,
  // and files introduced by '<' ("<[" or "<<" as well), in any order after the names.
  std::vector<std::string> plain;
  FontMapEntry result;
  std::size_t at = 0;
  const std::size_t n = line.size();
  // Comments are recognised only by the first character, so a line that starts with a blank and
  // then '%' is parsed as an entry.
  if (n == 0 || line[0] == '%' || line[0] == '#' || line[0] == ';' || line[0] == '*') return false;
  while (at < n) {
    const char c = line[at];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      ++at;
      continue;
    }
    if (c == '"') {
      const std::size_t close = line.find('"', at + 1);
      // A quote with no closing quote rejects the whole line.
      if (close == std::string::npos) return false;
      readInstructions(line.substr(at + 1, close - at - 1), result);
      at = close + 1;
      continue;
    }
    if (c == '<') {
      ++at;
      while (at < n && (line[at] == '<' || line[at] == '[')) ++at;
      while (at < n && (line[at] == ' ' || line[at] == '\t')) ++at;
      const std::size_t start = at;
      while (at < n && line[at] != ' ' && line[at] != '\t' && line[at] != '\r') ++at;
      const std::string file = line.substr(start, at - start);
      if (endsWith(file, ".enc")) {
        result.encodingFile = file;
      } else if (!file.empty()) {
        result.fontFile = file;
      }
      continue;
    }
    const std::size_t start = at;
    // A plain word also ends at '"' or '<', so "cmr10<cmr10.pfb" splits into a name and a file.
    while (at < n && line[at] != ' ' && line[at] != '\t' && line[at] != '\r' && line[at] != '"' &&
           line[at] != '<') {
      ++at;
    }
    plain.push_back(line.substr(start, at - start));
  }
  if (plain.empty()) return false;
  result.texName = plain[0];
  for (std::size_t k = 1; k < plain.size(); ++k) {
    // A bare number is the flags field of old map files.
    const bool number = plain[k].find_first_not_of("0123456789") == std::string::npos;
    if (!number && result.psName.empty()) result.psName = plain[k];
  }
  entry = result;
  return true;
}

void FontMap::read(std::istream& in) {
  for (std::string line; std::getline(in, line);) {
    FontMapEntry entry;
    if (parseFontMapLine(line, entry)) entries_.emplace(entry.texName, entry);
  }
}

const FontMapEntry* FontMap::find(const std::string& texName) const {
  const auto found = entries_.find(texName);
  // The pointer stays valid through later reads, because std::map nodes do not move when entries
  // are added.
  return found == entries_.end() ? nullptr : &found->second;
}

}  // namespace dvi
}  // namespace zorlatex
