#ifndef ZORLATEX_DVIPS_COLOR_H
#define ZORLATEX_DVIPS_COLOR_H

#include <cstddef>
#include <vector>

#include "zorlatex/glyph_layout.h"

namespace zorlatex {
namespace dvi {

// What a dvips colour special asks for. `color push SPEC` pushes a colour, `color pop` pops one,
// and `color SPEC` empties the stack and makes SPEC the colour at its bottom.
enum class ColorAction { None, Push, Pop, Reset };

struct ColorSpecial {
  ColorAction action = ColorAction::None;
  // For Push and Reset: whether SPEC named a colour this reader knows. An unknown one (dvips
  // would pass it on to PostScript) still pushes, keeping the colour in force, so that the
  // pop that follows it stays paired.
  bool known = false;
  GlyphColor color{0, 0, 0};
};

// Reads one special's text (not NUL-terminated). Specials that are not colour specials give
// ColorAction::None. SPEC is a dvips colour name (Red, OliveGreen) or one of the models
// `rgb R G B`, `cmyk C M Y K`, `gray G` and `hsb H S B`, components from 0 to 1.
ColorSpecial readColorSpecial(const unsigned char* text, std::size_t length);

// The colour stack of one DVI: the colour in force is the top entry, black when it is empty.
// A pop on an empty stack is ignored, as dvips ignores it after its warning.
class ColorStack {
 public:
  void apply(const ColorSpecial& special);
  GlyphColor current() const;

 private:
  std::vector<GlyphColor> stack_;
};

}  // namespace dvi
}  // namespace zorlatex

#endif
