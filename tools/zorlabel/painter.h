#ifndef ZORLABEL_PAINTER_H
#define ZORLABEL_PAINTER_H

// Draws package items with cairo. Glyphs come from the same FT_Face and are placed by the same
// unhinted advances the metrics object measured, so the ink lands where the layout said.

#include <map>
#include <string>
#include <vector>

#include <cairo.h>

#include "cairo_faces.h"
#include "font_metrics.h"
#include "label.h"

namespace zorlabel {

struct Rgb {
  double red = 0;
  double green = 0;
  double blue = 0;
};

class Painter {
 public:
  Painter(FontRegistry& registry, double dpi);
  ~Painter();
  Painter(const Painter&) = delete;
  Painter& operator=(const Painter&) = delete;

  // Every item at its position, rotated by `angle` degrees (counterclockwise on the y-down
  // canvas) about its own start point, in its colour or `ink` when it has none. Items whose
  // font cannot be drawn are skipped and counted.
  void drawItems(cairo_t* cr, const std::vector<DrawItem>& items, double angle, Rgb ink = {});

  // The interpreter's axis-aligned extent, placed at the anchor.
  static void drawExtent(cairo_t* cr, const zortex::TexRect& extent, double anchorX,
                         double anchorY);
  // The four corners of the rotated box, placed at the anchor, and a cross on the anchor.
  static void drawCorners(cairo_t* cr, const double* xs, const double* ys, double anchorX,
                          double anchorY);

  int skippedItems() const { return skipped_; }

 private:
  cairo_font_face_t* fontFace(ResolvedFont& font);

  FontRegistry& registry_;
  MetricsCore core_;
  CairoFaces faces_;
  int skipped_ = 0;
};

}  // namespace zorlabel

#endif
