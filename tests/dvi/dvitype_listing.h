#ifndef ZOR_TESTS_DVI_DVITYPE_LISTING_H
#define ZOR_TESTS_DVI_DVITYPE_LISTING_H

// Every character of a DVI file where TeX Live's dvitype puts it, read from dvitype's fullest
// listing (-output-level=4): the reference against which glyph positions are held.

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace zortest {

struct DvitypeChar {
  int page;  // 0 for the first
  long h;
  long v;
  unsigned code;
  std::string font;
};

struct DvitypeRule {
  int page;
  long h;
  long v;
  long height;
  long width;
};

struct DvitypeListing {
  std::vector<DvitypeChar> chars;
  std::vector<DvitypeRule> rules;
};

namespace detail {

// The number after the last '=' of "h:=a+b=c" (or the only one of "h:=c"), starting at `at`.
inline long assignedValue(const std::string& line, std::size_t at) {
  std::size_t end = line.find_first_of(", ", at);
  std::string assignment = line.substr(at, end == std::string::npos ? std::string::npos : end - at);
  std::size_t eq = assignment.rfind('=');
  return std::strtol(assignment.c_str() + eq + 1, nullptr, 10);
}

// Where "X:=" starts for register X, not counting "XX:=" (the pixel registers hh, vv).
inline std::size_t findRegister(const std::string& line, char reg) {
  const std::string tag = std::string(1, reg) + ":=";
  for (std::size_t at = line.find(tag); at != std::string::npos; at = line.find(tag, at + 1)) {
    if (at == 0 || line[at - 1] != reg) return at + 3;
  }
  return std::string::npos;
}

// "name=VALUE" inside a "level n:(h=..,v=..)" line.
inline long levelValue(const std::string& line, const std::string& name) {
  std::size_t at = line.find("(" + name + "=");
  if (at == std::string::npos) at = line.find("," + name + "=");
  return std::strtol(line.c_str() + at + name.size() + 2, nullptr, 10);
}

}  // namespace detail

// Runs dvitype over the file. dvitype finds its font metrics through kpathsea, in TeX Live.
inline DvitypeListing runDvitype(const std::string& path) {
  const std::string command = "dvitype -output-level=4 '" + path + "' 2>&1";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("cannot run " + command);
  DvitypeListing listing;
  std::string font;
  int page = -1;
  long h = 0;
  long v = 0;
  std::string line;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
    line = buffer;
    if (line.find("beginning of page") != std::string::npos) {
      ++page;
      h = v = 0;
      continue;
    }
    if (line.compare(0, 6, "level ") == 0) {
      h = detail::levelValue(line, "h");
      v = detail::levelValue(line, "v");
      continue;
    }
    std::size_t colon = line.find(": ");
    if (colon != std::string::npos && colon > 0 && line[0] >= '0' && line[0] <= '9') {
      const std::string rest = line.substr(colon + 2);
      std::size_t fontAt = rest.find("current font is ");
      if (fontAt != std::string::npos) {
        font = rest.substr(fontAt + 16);
        font.erase(font.find_last_not_of(" \n") + 1);
      }
      const bool set = rest.compare(0, 7, "setchar") == 0 || rest.compare(0, 3, "set") == 0;
      const bool put = rest.compare(0, 3, "put") == 0;
      if ((set || put) && rest.find("rule") == std::string::npos) {
        const char* digits = rest.c_str() + (rest.compare(0, 7, "setchar") == 0 ? 7 : 4);
        listing.chars.push_back(
            {page, h, v, static_cast<unsigned>(std::strtoul(digits, nullptr, 10)), font});
      } else if (rest.find("rule height ") != std::string::npos) {
        const char* numbers = rest.c_str() + rest.find("height ") + 7;
        char* end = nullptr;
        const long height = std::strtol(numbers, &end, 10);
        const long width = std::strtol(rest.c_str() + rest.find("width ") + 6, nullptr, 10);
        if (height > 0 && width > 0) listing.rules.push_back({page, h, v, height, width});
      }
    }
    const std::size_t hAt = detail::findRegister(line, 'h');
    if (hAt != std::string::npos) h = detail::assignedValue(line, hAt);
    const std::size_t vAt = detail::findRegister(line, 'v');
    if (vAt != std::string::npos) v = detail::assignedValue(line, vAt);
  }
  const int status = ::pclose(pipe);
  if (status != 0) throw std::runtime_error(command + " failed");
  return listing;
}

}  // namespace zortest

#endif
