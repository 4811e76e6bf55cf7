#ifndef ZORLATEX_DVI_BOUNDS_SPECIAL_H
#define ZORLATEX_DVI_BOUNDS_SPECIAL_H

#include <cstddef>

#include "zorlatex/latex_parser.h"

namespace zorlatex {
namespace dvi {

// The special that closes every typeset label: "bounds:", one separator byte, then the box's
// width, height and depth as TeX prints dimensions ("20.0pt 7.5pt 2.5pt"). False, with `out`
// untouched, for any other special. Otherwise `out` holds the box in scaled points (top = minus
// the height, left 0, bottom the depth, right the width but at least 2); numbers that cannot be
// read count as 0. The text is not NUL-terminated and is never read past `length`.
bool readBoundsSpecial(const unsigned char* text, std::size_t length, Extents& out);

}  // namespace dvi
}  // namespace zorlatex

#endif
