#ifndef ZOR_TESTS_LATEX_PARSE_HELPERS_H
#define ZOR_TESTS_LATEX_PARSE_HELPERS_H

// Calling LaTeXParser::parse with std::string arguments, and the fixed document frame.

#include <memory>
#include <string>
#include <vector>

#include "zorlatex/dvi.h"
#include "zorlatex/latex_parser.h"

namespace latex_test {

// The document every request is wrapped in, as TeX must see it.
const std::string kPrefix =
    R"(%&latex \nofiles \documentclass{zorarticle} \begin{document}\setbox0=\hbox{\strut )";
const std::string kSuffix =
    R"(}\topskip 0pt \copy0\special{bounds: \the\wd0 \the\ht0 \the\dp0} \end{document})";

struct DviDeleter {
  void operator()(zorlatex::DVI* dvi) const {
    zorlatex::LaTeXParser parser;
    parser.destroyDVI(dvi);
  }
};
using OwnedDvi = std::unique_ptr<zorlatex::DVI, DviDeleter>;

struct ParseResult {
  bool ok;
  bool outWritten;  // whether parse wrote its out-parameter at all
  OwnedDvi dvi;
};

inline ParseResult typeset(const std::vector<std::string>& strings) {
  std::vector<const unsigned char*> pointers;
  for (const std::string& s : strings) {
    pointers.push_back(reinterpret_cast<const unsigned char*>(s.c_str()));
  }
  zorlatex::LaTeXParser parser;
  zorlatex::DVI* const unwritten = reinterpret_cast<zorlatex::DVI*>(0x1);
  zorlatex::DVI* out = unwritten;
  const bool ok = parser.parse(pointers.data(), static_cast<int>(pointers.size()), &out);
  const bool written = out != unwritten;
  return ParseResult{ok, written, OwnedDvi(written ? out : nullptr)};
}

inline std::string bytesOf(const zorlatex::DVI& dvi) {
  if (dvi.getLength() == 0) return std::string();
  return std::string(reinterpret_cast<const char*>(dvi.getData()), dvi.getLength());
}

}  // namespace latex_test

#endif
