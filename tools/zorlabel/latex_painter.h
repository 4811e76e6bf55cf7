#ifndef ZORLABEL_LATEX_PAINTER_H
#define ZORLABEL_LATEX_PAINTER_H

// Draws a typeset LaTeX label with cairo: every character from the Type 1 font that TeX Live
// draws its TeX font with, at its exact position, every rule, each in its colour, the whole
// rotated about the box's reference point.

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

  // Characters whose font could not be drawn, and the first reason.
  int skippedGlyphs() const { return skipped_; }
  const std::string& firstProblem() const { return problem_; }

 private:
  cairo_font_face_t* cairoFace(const Type1Font& font);
  void drawRules(cairo_t* cr, const LatexLabel& label, double x, double y, bool upright) const;

  Type1Fonts& fonts_;
  double dpi_;
  CairoFaces faces_;
  int skipped_ = 0;
  std::string problem_;
};

}  // namespace zorlabel

#endif
