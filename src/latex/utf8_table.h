#ifndef ZOR_LATEX_UTF8_TABLE_H
#define ZOR_LATEX_UTF8_TABLE_H

#include <cstddef>

namespace zorlatex {

// One character and the LaTeX that stands for it.
struct Utf8Mapping {
  char32_t code;
  const char* latex;
};

// What TeX Live's latex puts in place of each character it reads from UTF-8 by default, in
// order of the code: its utf8 definitions for the encodings its format declares.
const Utf8Mapping* latexInputTable(std::size_t* count);

// Greek letters and mathematical signs, and the few text symbols that become math signs in math,
// in order of the code. Looked up before latexInputTable.
const Utf8Mapping* mathSignTable(std::size_t* count);

// The LaTeX for `code`, or null.
const char* latexForCharacter(char32_t code);

}  // namespace zorlatex

#endif
