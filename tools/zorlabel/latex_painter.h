#ifndef ZORLABEL_LATEX_PAINTER_H
#define ZORLABEL_LATEX_PAINTER_H

// Draws a typeset LaTeX label with cairo: every character from the Type 1 outline the library
// names for its TeX font (the one TeX Live draws it with), at its exact position, every rule,
// each in its colour, the whole rotated about the box's reference point.

#include <map>
#include <string>

#include <cairo.h>

#include "cairo_faces.h"
#include "latex_label.h"
#include "type1_fonts.h"

namespace zorlabel {

class LatexPainter {
 public:
  LatexPainter(Type1Fonts& fonts, double dpi);
  ~LatexPainter();
  LatexPainter(const LatexPainter&) = delete;
  LatexPainter& operator=(const LatexPainter&) = delete;

  // The label with its reference point in pixel (x, y), turned by `angle` degrees
  // (counterclockwise on the y-down canvas) about it. As DVI drivers place characters, the
  // reference point is that pixel's bottom left corner: a character standing on the baseline
  // has its lowest ink in row y, and its left edge in column x.
  void draw(cairo_t* cr, const LatexLabel& label, double x, double y, double angle);

  // The box of getExtents (blue) and a cross on the reference point (red), turned alike.
  void drawBox(cairo_t* cr, const LatexLabel& label, double x, double y, double angle) const;

  // How many characters of the label cannot be drawn, with the first reason in `problem`;
  // draw leaves exactly those out.
  int undrawableGlyphs(const LatexLabel& label, std::string& problem);

  // Characters that draw left out, and the first reason.
  int skippedGlyphs() const { return skipped_; }
  const std::string& firstProblem() const { return problem_; }

 private:
  cairo_font_face_t* cairoFace(const Type1Font& font);
  // The font and glyph that draw `glyph`, or null with the reason in `problem`.
  const Type1Font* resolve(const LatexLabel& label, const zorlatex::PositionedGlyph& glyph,
                           FT_UInt& index, std::string& problem);
  void drawRules(cairo_t* cr, const LatexLabel& label, double x, double y, bool upright) const;

  Type1Fonts& fonts_;
  double dpi_;
  CairoFaces faces_;
  int skipped_ = 0;
  std::string problem_;
};

}  // namespace zorlabel

#endif
