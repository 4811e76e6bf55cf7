#include "dvi/bounds_special.h"
#include "zorlatex/dvi.h"
#include "zorlatex/latex_parser.h"

namespace zorlatex {

namespace {

// Picks the box's size out of the special that closes every typeset document; each one
// overwrites the record, so the last wins.
class BoundsDVICallbacks : public NullDVICallbacks {
 public:
  BoundsDVICallbacks() : extents{0, 0, 0, 0} {}

  void doSpecial(unsigned char const* text, int length) override {
    if (length < 0) return;
    dvi::readBoundsSpecial(text, static_cast<std::size_t>(length), extents);
  }

  Extents extents;
};

}  // namespace

Extents LaTeXParser::getExtents(const DVI& dvi) {
  BoundsDVICallbacks callbacks;
  DVIParser parser(callbacks);
  parser.process(dvi);
  return callbacks.extents;
}

}  // namespace zorlatex
