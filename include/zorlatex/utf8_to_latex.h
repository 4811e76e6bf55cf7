#ifndef ZORLATEX_UTF8_TO_LATEX_H
#define ZORLATEX_UTF8_TO_LATEX_H

#include <string>

#include "zortex/export.h"

namespace zorlatex {

// Turns a UTF-8 label into the ASCII LaTeX that LaTeXParser::parse takes. ASCII passes unchanged.
// Every character that TeX Live's latex reads from UTF-8 by default (Latin-1, Latin Extended-A,
// the text symbols) becomes the command latex itself puts in its place, so the glyphs and their
// positions are those latex gives for the same UTF-8. Greek letters and the mathematical signs of
// plots become math commands (in text as well as in math); ±, ×, ·, °, ÷, ¬, µ and the
// superscript digits stay latex's text symbols in text and become math signs in math.
//
// The result stands for the whole string: joined in front of more text it may need a separator.
// False with a message in `error` (and `latex` untouched) for invalid UTF-8, naming the offset
// of the first bad byte (from 0), and for a character without an equivalent, named as U+XXXX.
ZOR_API bool utf8ToLatex(const std::string& utf8, std::string* latex, std::string* error);

}  // namespace zorlatex

#endif
