/*
 * Fixes the file names of a run and checks the names that come from outside: the format named by a
 * leading "%&NAME " line and the names of support files to be staged. Both checks accept only a
 * short list of ASCII characters, and staged names must also avoid the engine's own files and
 * kpathsea's databases.
 */
#include "engine/names.h"

#include <cstddef>
#include <utility>

#include "engine/fork_protocol.h"

namespace tex_base {

const char kJobName[] = "zorarticle";
const char kDocumentFileName[] = "zorjob.tex";
const char kConfigurationFileName[] = "texmf.cnf";

namespace {

const char kFormatPrefix[] = "%&";
// Longest name accepted for a staged file, in bytes.
const std::size_t kLongestFormatName = 32;
const std::size_t kLongestStagedName = 200;

// Names a staged support file may not have: the engine's own configuration and document files, found
// on the same search path, and kpathsea's databases, which would redirect its searches.
const char* const kReservedNames[] = {
    kConfigurationFileName, kDocumentFileName, ZOR_FORK_PROLOGUE_NAME ".tex", ZOR_FORK_REQUEST_NAME ".tex",
    "ls-R", "ls-r", "aliases",
};

bool isAsciiLetterOrDigit(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

bool isValidFormatName(const std::string& name) {
  if (name.empty() || name.size() > kLongestFormatName) return false;
  for (char c : name) {
    if (!isAsciiLetterOrDigit(c)) return false;
  }
  return true;
}

bool splitFormatRequest(const std::string& document, FormatRequest* request) {
  // sizeof minus 1 leaves out the terminating NUL, so exactly "%&" is compared; a shorter document
  // simply fails the comparison.
  if (document.compare(0, sizeof kFormatPrefix - 1, kFormatPrefix) != 0) return false;
  const std::size_t nameStart = sizeof kFormatPrefix - 1;
  const std::size_t blank = document.find(' ', nameStart);
  // Only a space ends the name. "%&latex\n\\begin" has no space, so it is refused; "%&latex text"
  // gives format "latex" and text "text".
  if (blank == std::string::npos) return false;
  std::string name = document.substr(nameStart, blank - nameStart);
  if (!isValidFormatName(name)) return false;
  request->format = std::move(name);
  request->text = document.substr(blank + 1);
  return true;
}

bool isStageableName(const std::string& name) {
  if (name.empty() || name.size() > kLongestStagedName) return false;
  if (name[0] == '.') return false;
  // Any "..", even inside a name such as "a..b", is refused.
  if (name.find("..") != std::string::npos) return false;
  for (char c : name) {
    if (!isAsciiLetterOrDigit(c) && c != '.' && c != '_' && c != '+' && c != '-') return false;
  }
  // Exact, case-sensitive matches, which is why both "ls-R" and "ls-r" are listed.
  for (const char* reserved : kReservedNames) {
    if (name == reserved) return false;
  }
  return true;
}

}  // namespace tex_base
