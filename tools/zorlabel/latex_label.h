#ifndef ZORLABEL_LATEX_LABEL_H
#define ZORLABEL_LATEX_LABEL_H

// A LaTeX label typeset through the library: its box from getExtents and its characters and
// rules from GlyphLayout, all in scaled points from the box's reference point.

#include <string>
#include <vector>

#include <zorlatex/zorlatex.h>

namespace zorlabel {

struct LatexLabel {
  zorlatex::Extents extents{0, 0, 0, 0};  // top = -height, bottom = depth, right = width
  zorlatex::GlyphLayout layout;
};

// Typesets the lines (one string per line, as LaTeXParser::parse takes them). False with a
// message when TeX refuses them or a font's metrics are missing; `kind` (when given) then names
// the parser's failure kind, or is empty for a failure after typesetting.
bool typesetLatexLabel(const std::vector<std::string>& lines, LatexLabel& label,
                       std::string& error, std::string* kind = nullptr);

// Scaled points to pixels at `dpi` (72.27 TeX points to the inch).
inline double scaledPointsToPixels(double sp, double dpi) { return sp / 65536.0 / 72.27 * dpi; }

}  // namespace zorlabel

#endif
