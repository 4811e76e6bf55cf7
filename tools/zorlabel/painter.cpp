#include "painter.h"

#include <cairo-ft.h>

#include <cmath>

namespace zorlabel {

namespace {

// Glyphs larger than this many pixels per em are not rasterised: cairo would build a mask of
// that size for every glyph.
constexpr double kMaxDrawnPixelSize = 8192;

// Styles the font file lacks: the slant of a made-up oblique and the stroke of a made-up bold,
// both as fractions of the em.
constexpr double kObliqueShear = 0.2;
constexpr double kBoldStroke = 0.04;

}  // namespace

// Unhinted outlines: hinting would move glyphs away from the advances that were measured.
Painter::Painter(FontRegistry& registry, double dpi)
    : registry_(registry), core_(registry, dpi, "serif"), faces_(FT_LOAD_NO_HINTING) {}

Painter::~Painter() = default;

cairo_font_face_t* Painter::fontFace(ResolvedFont& font) {
  // One cairo face per file: cairo shares its faces by FT_Face, so styles that the file lacks
  // are made here when drawing rather than set on the shared face.
  return faces_.faceFor(registry_.library(), font.face);
}

void Painter::drawItems(cairo_t* cr, const std::vector<DrawItem>& items, double angle, Rgb ink) {
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  const double radians = std::isfinite(angle) ? angle * M_PI / 180.0 : 0.0;

  std::vector<cairo_glyph_t> glyphs;
  for (const DrawItem& item : items) {
    if (item.codes.empty()) continue;
    core_.select(item.fontName, item.pointSize, item.weight, item.fontAngle);
    ResolvedFont* font = core_.font();
    const double pixels = core_.pixelSize();
    cairo_font_face_t* face = font ? fontFace(*font) : nullptr;
    if (!face || pixels <= 0 || pixels > kMaxDrawnPixelSize) {
      ++skipped_;
      continue;
    }
    glyphs.clear();
    for (const PlacedGlyph& g : registry_.placeGlyphs(*font, item.codes, pixels)) {
      glyphs.push_back(cairo_glyph_t{g.index, g.x, 0.0});
    }
    cairo_save(cr);
    cairo_translate(cr, item.x, item.y);
    cairo_rotate(cr, -radians);
    cairo_set_font_face(cr, face);
    cairo_matrix_t matrix;
    // An oblique leans the tops of the glyphs to the right (y points down in font space).
    cairo_matrix_init(&matrix, pixels, 0.0, font->synthesizeOblique ? -kObliqueShear * pixels : 0.0,
                      pixels, 0.0, 0.0);
    cairo_set_font_matrix(cr, &matrix);
    cairo_set_font_options(cr, options);
    if (item.hasColor) {
      cairo_set_source_rgb(cr, item.red, item.green, item.blue);
    } else {
      cairo_set_source_rgb(cr, ink.red, ink.green, ink.blue);
    }
    if (font->synthesizeBold) {
      // Bold made by stroking the outlines a little: the advances stay those measured.
      cairo_glyph_path(cr, glyphs.data(), static_cast<int>(glyphs.size()));
      cairo_fill_preserve(cr);
      cairo_set_line_width(cr, pixels * kBoldStroke);
      cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
      cairo_stroke(cr);
    } else {
      cairo_show_glyphs(cr, glyphs.data(), static_cast<int>(glyphs.size()));
    }
    cairo_restore(cr);
  }
  cairo_font_options_destroy(options);
}

void Painter::drawExtent(cairo_t* cr, const zortex::TexRect& extent, double anchorX,
                         double anchorY) {
  cairo_save(cr);
  cairo_set_source_rgba(cr, 0.1, 0.45, 0.9, 0.8);
  cairo_set_line_width(cr, 1.0);
  cairo_rectangle(cr, anchorX + extent.left + 0.5, anchorY + extent.top + 0.5,
                  extent.right - extent.left - 1.0, extent.bottom - extent.top - 1.0);
  cairo_stroke(cr);
  cairo_restore(cr);
}

void Painter::drawCorners(cairo_t* cr, const double* xs, const double* ys, double anchorX,
                          double anchorY) {
  cairo_save(cr);
  cairo_set_source_rgba(cr, 0.95, 0.5, 0.0, 0.9);
  cairo_set_line_width(cr, 1.0);
  double dashes[] = {3.0, 2.0};
  cairo_set_dash(cr, dashes, 2, 0);
  for (int k = 0; k < 4; ++k) {
    const double x = anchorX + xs[k];
    const double y = anchorY + ys[k];
    if (k == 0) {
      cairo_move_to(cr, x, y);
    } else {
      cairo_line_to(cr, x, y);
    }
  }
  cairo_close_path(cr);
  cairo_stroke(cr);
  cairo_set_dash(cr, nullptr, 0, 0);
  cairo_set_source_rgb(cr, 0.85, 0.1, 0.1);
  cairo_move_to(cr, anchorX - 4, anchorY);
  cairo_line_to(cr, anchorX + 4, anchorY);
  cairo_move_to(cr, anchorX, anchorY - 4);
  cairo_line_to(cr, anchorX, anchorY + 4);
  cairo_stroke(cr);
  cairo_restore(cr);
}

}  // namespace zorlabel
