#ifndef ZOR_TESTS_SUPPORT_DVITYPE_LISTING_H
#define ZOR_TESTS_SUPPORT_DVITYPE_LISTING_H

// TeX Live's dvitype, run on a DVI: a listing of every command with the positions it reaches,
// which two DVI files are compared by when only their font numbering may differ (a fork-server
// child numbers the fonts the server loaded before it differently from a cold run).

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace zor_test {

// dvitype's full listing (output level 4) of `dvi`, or "" when it could not be run or failed.
inline std::string dvitypeListing(const std::string& dvi) {
  TempDir dir;
  if (dir.path().empty() || !writeFile(dir.path() + "/label.dvi", dvi)) return std::string();
  int out[2];
  if (::pipe(out) != 0) return std::string();
  const pid_t pid = ::fork();
  if (pid < 0) return std::string();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    if (null < 0 || ::dup2(null, 0) < 0 || ::dup2(out[1], 1) < 0 || ::dup2(null, 2) < 0 ||
        ::chdir(dir.path().c_str()) != 0) {
      ::_exit(127);
    }
    ::execlp("dvitype", "dvitype", "-output-level=4", "label.dvi", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  std::string listing;
  char buffer[8192];
  for (ssize_t got; (got = ::read(out[0], buffer, sizeof buffer)) != 0;) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;
    listing.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(out[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? listing : std::string();
}

// The listing with every font number taken out: fonts are named by their names, the postamble's
// font list (ordered by number) is sorted, and file offsets (which a font number too large for
// a one-byte command would shift) are dropped. Every character, rule, special, movement and
// position stays.
inline std::string withoutFontNumbers(const std::string& listing) {
  static const std::regex offset("^[0-9]+: ");
  static const std::regex fontCommand("\\b(fntnum|fnt[1-4] |fntdef[1-4] )[0-9]+:?");
  static const std::regex fontLine("^Font [0-9]+: ");
  std::istringstream in(listing);
  std::vector<std::string> fonts;
  std::string normalized;
  for (std::string line; std::getline(in, line);) {
    if (std::regex_search(line, fontLine)) {
      fonts.push_back(std::regex_replace(line, fontLine, "Font "));
      continue;
    }
    line = std::regex_replace(line, offset, "");
    line = std::regex_replace(line, fontCommand, "$1");
    normalized += line + "\n";
  }
  std::sort(fonts.begin(), fonts.end());
  for (const std::string& font : fonts) normalized += font + "\n";
  return normalized;
}

// Whether labels go to the fork server in this run (ZOR_TEX_WARM is anything but "0").
inline bool forkServerIsOn() {
  const char* setting = std::getenv("ZOR_TEX_WARM");
  return setting == nullptr || std::string(setting) != "0";
}

// Whether the library's DVI typesets exactly what `reference` (a cold run, or latex itself) does:
// byte for byte when every label runs cold, and up to font numbering when the fork server, which
// loaded some fonts before the label, served it.
inline bool sameTypesetting(const std::string& library, const std::string& reference) {
  if (!forkServerIsOn()) return library == reference;
  const std::string listing = dvitypeListing(library);
  return !listing.empty() && withoutFontNumbers(listing) == withoutFontNumbers(dvitypeListing(reference));
}

}  // namespace zor_test

#endif
