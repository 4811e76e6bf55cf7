#ifndef ZORLATEX_LATEX_PARSER_H
#define ZORLATEX_LATEX_PARSER_H

#include "zorlatex/dvi.h"
#include "zortex/export.h"

namespace zorlatex {

// Size of a typeset box in scaled points, reference point at the origin.
struct Extents {
  int top;     // minus the height
  int left;    // always 0
  int bottom;  // the depth
  int right;   // the width, at least 2
};

// Typesets LaTeX label strings with TeX; results are cached process-wide under one lock.
class ZOR_API LaTeXParser {
 public:
  LaTeXParser();
  virtual ~LaTeXParser();

  bool parse(const unsigned char** strings, int count, DVI** out);
  void destroyDVI(DVI* dvi);
  Extents getExtents(const DVI& dvi);
};

}  // namespace zorlatex

#endif
