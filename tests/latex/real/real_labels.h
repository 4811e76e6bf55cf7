#ifndef ZOR_TESTS_LATEX_REAL_REAL_LABELS_H
#define ZOR_TESTS_LATEX_REAL_REAL_LABELS_H

// Typesetting a label through the library and through TeX Live's latex, and comparing the DVI.

#include <cstdlib>
#include <string>
#include <vector>

#include "latex/document.h"
#include "support/direct_latex.h"
#include "zorlatex/dvi.h"
#include "zorlatex/latex_parser.h"

namespace latex_real_test {

struct LibraryRun {
  bool ok = false;
  std::string dvi;
  zorlatex::ParseFailure failure{zorlatex::ParseFailureKind::None, std::string()};
};

inline LibraryRun typesetWithLibrary(const std::vector<std::string>& strings) {
  std::vector<const unsigned char*> pointers;
  for (const std::string& s : strings) pointers.push_back(reinterpret_cast<const unsigned char*>(s.c_str()));
  zorlatex::LaTeXParser parser;
  zorlatex::DVI* dvi = nullptr;
  LibraryRun run;
  run.ok = parser.parse(pointers.data(), static_cast<int>(pointers.size()), &dvi);
  if (dvi != nullptr && dvi->getLength() > 0) {
    run.dvi.assign(reinterpret_cast<const char*>(dvi->getData()), dvi->getLength());
  }
  run.failure = parser.lastFailure();
  parser.destroyDVI(dvi);
  return run;
}

// latex over the library's document for `strings`, taken byte for byte (UTF-8 included): the
// body joined as the library joins it, without the format line only the library's engine reads.
inline zor_test::DirectLatexRun typesetDirectly(const std::vector<std::string>& strings) {
  std::string body = " ";
  if (strings.size() >= 2) {
    body += "\\vbox{";
    for (const std::string& s : strings) body += "\\hbox{" + s + "}";
    body += "}";
  } else {
    body += strings[0];
  }
  return zor_test::runLatexDirectly(std::string(zorlatex::kDocumentPrefix + 8) + body + zorlatex::kDocumentSuffix);
}

// The DVI without its preamble comment (it carries the run's date); every later byte must agree.
inline std::string withoutPreambleComment(const std::string& dvi) {
  const std::size_t kCommentLengthAt = 14;
  if (dvi.size() <= kCommentLengthAt || static_cast<unsigned char>(dvi[0]) != 247) return dvi;
  const std::size_t commentEnd = kCommentLengthAt + 1 + static_cast<unsigned char>(dvi[kCommentLengthAt]);
  if (commentEnd > dvi.size()) return dvi;
  return dvi.substr(0, kCommentLengthAt) + dvi.substr(commentEnd);
}

// Sets an environment variable for as long as it lives.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
    const char* old = std::getenv(name);
    hadOld_ = old != nullptr;
    if (hadOld_) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnvironment() {
    if (hadOld_) {
      ::setenv(name_, old_.c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  const char* name_;
  bool hadOld_ = false;
  std::string old_;
};

}  // namespace latex_real_test

#endif
