#ifndef ZORLATEX_DVIPS_NAMED_COLORS_H
#define ZORLATEX_DVIPS_NAMED_COLORS_H

namespace zorlatex {
namespace dvi {

// One of the 68 colours dvips knows by name (its colour prologue, which LaTeX's dvipsnames
// mirrors); the colour package writes `color push Name` for them.
struct DvipsNamedColor {
  const char* name;
  double cyan;
  double magenta;
  double yellow;
  double black;
};

// The named colour, compared case-sensitively as PostScript names are, or null.
const DvipsNamedColor* findDvipsNamedColor(const char* name, unsigned length);

}  // namespace dvi
}  // namespace zorlatex

#endif
