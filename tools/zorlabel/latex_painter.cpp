/*
 * Draws a typeset LatexLabel with cairo, using Type 1 fonts found through Type1Fonts. resolve maps
 * each glyph to a loaded font and glyph index and checks that it can be drawn. undrawableGlyphs
 * runs resolve over the whole label before drawing, and draw runs it again for each glyph,
 * counting what it skips in skipped_ and keeping the first reason in problem_. Rules are snapped
 * to the pixel grid when the angle is zero and drawn in the rotated frame otherwise. Glyphs are
 * grouped into runs of one font and colour, and drawBox outlines the box and marks the reference
 * point.
 */
#include "latex_painter.h"

#include <cairo-ft.h>

#include <cmath>
#include <string>
#include <vector>

namespace zorlabel {

namespace {

// Glyphs larger than this many pixels per em are not rasterised: cairo would build a mask of
// that size for every glyph.
constexpr double kMaxDrawnPixelSize = 8192;

// Exact comparison: any difference in a component starts a new run.
bool sameColor(const zorlatex::GlyphColor& a, const zorlatex::GlyphColor& b) {
  return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

}  // namespace

// Outlines hinted by FreeType's Type 1 hinter, as dvipng draws them: stems and the tips of thin
// strokes (the radical's) land on the same pixels. Metrics stay unhinted (see draw), so every
// character keeps TeX's position.
LatexPainter::LatexPainter(Type1Fonts& fonts, double dpi) : fonts_(fonts), dpi_(dpi), faces_(FT_LOAD_DEFAULT) {}

LatexPainter::~LatexPainter() = default;

cairo_font_face_t* LatexPainter::cairoFace(const Type1Font& font) {
  // A null face counts in resolve as a font that cairo cannot draw with.
  return faces_.faceFor(fonts_.library(), font.face);
}

const Type1Font* LatexPainter::resolve(const LatexLabel& label,
                                      const zorlatex::PositionedGlyph& glyph, FT_UInt& index,
                                      std::string& problem) {
  const auto& fonts = label.layout.fonts();
  index = 0;
  // The checks run in order, and the first one that fails sets the problem: font index, font
  // found, pixel size, glyph index, cairo face.
  if (glyph.font < 0 || glyph.font >= static_cast<int>(fonts.size())) {
    problem = "a character has no font";
    return nullptr;
  }
  const zorlatex::GlyphFont& texFont = fonts[static_cast<std::size_t>(glyph.font)];
  const Type1Font* font = fonts_.find(texFont, problem);
  if (font == nullptr) return nullptr;
  // Example: a 10-point font (655360 sp) at 96 dpi is about 13.28 pixels. The negated test also
  // rejects a NaN size.
  const double size = scaledPointsToPixels(texFont.scaledSize, dpi_);
  if (!(size > 0) || size > kMaxDrawnPixelSize) {
    problem = texFont.name + " is too large to draw";
    return nullptr;
  }
  // Only codes 0 to 255 are looked up in the font's glyph table; any higher code, or a table entry
  // of 0, counts as missing.
  index = glyph.code < 256 ? font->glyphs[glyph.code] : 0;
  if (index == 0) {
    problem = texFont.name + " has no glyph for code " + std::to_string(glyph.code) + " in " +
              font->file;
    return nullptr;
  }
  if (cairoFace(*font) == nullptr) {
    problem = "cairo cannot draw with " + font->file;
    return nullptr;
  }
  return font;
}

int LatexPainter::undrawableGlyphs(const LatexLabel& label, std::string& problem) {
  int count = 0;
  problem.clear();
  for (const zorlatex::PositionedGlyph& glyph : label.layout.glyphs()) {
    FT_UInt index = 0;
    std::string why;
    if (resolve(label, glyph, index, why) != nullptr) continue;
    // Every failing glyph is counted, but only the first reason is kept.
    if (count++ == 0) problem = why;
  }
  return count;
}

void LatexPainter::drawRules(cairo_t* cr, const LatexLabel& label, double x, double y,
                             bool upright) const {
  for (const zorlatex::PositionedRule& rule : label.layout.rules()) {
    cairo_set_source_rgb(cr, rule.color.red, rule.color.green, rule.color.blue);
    const double left = scaledPointsToPixels(rule.h, dpi_);
    const double bottom = scaledPointsToPixels(rule.v, dpi_);
    const double width = scaledPointsToPixels(rule.width, dpi_);
    const double height = scaledPointsToPixels(rule.height, dpi_);
    if (upright) {
      // As DVI drivers draw rules: whole pixels, rounded up, so that a thin fraction bar is
      // one solid pixel rather than a grey smear.
      const double px = std::round(x + left);
      const double py = std::round(y + bottom);
      // Example: a 0.4-pixel bar becomes 1 pixel. The 1e-6 subtracted before ceil keeps a width of
      // 2 plus rounding noise at 2 rather than 3.
      const double pw = std::max(1.0, std::ceil(width - 1e-6));
      const double ph = std::max(1.0, std::ceil(height - 1e-6));
      // rule.v is the rule's bottom edge, so the rectangle extends upward from it.
      cairo_rectangle(cr, px, py - ph, pw, ph);
    } else {
      // In the rotated frame, rules are not snapped but are still at least one pixel each way,
      // measured upward from their bottom edge.
      cairo_rectangle(cr, left, bottom - std::max(height, 1.0), std::max(width, 1.0),
                      std::max(height, 1.0));
    }
    cairo_fill(cr);
  }
}

void LatexPainter::draw(cairo_t* cr, const LatexLabel& label, double x, double pixelY,
                        double angle) {
  const double y = pixelY + 1;  // the bottom edge of the reference pixel (see the header)
  const double radians = std::isfinite(angle) ? angle * M_PI / 180.0 : 0.0;
  // Only an angle of exactly zero, or a non-finite one, takes the snapped path; 360 degrees is
  // drawn rotated.
  const bool upright = radians == 0;
  cairo_save(cr);
  if (upright) {
    // Antialiasing is turned off for the rules alone; the inner restore brings it back before the
    // glyphs.
    cairo_save(cr);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    drawRules(cr, label, x, y, true);
    cairo_restore(cr);
  }
  cairo_translate(cr, x, y);
  // Negated so that a positive angle turns the label counterclockwise on the y-down canvas,
  // matching rotatedBounds in the commands.
  cairo_rotate(cr, -radians);
  if (!upright) drawRules(cr, label, 0, 0, false);

  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_FULL);
  // Hinting shapes the outlines only; with hint metrics off, each glyph stays at TeX's h and v.
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);

  const auto& fonts = label.layout.fonts();
  std::vector<cairo_glyph_t> run;
  int runFont = -1;
  zorlatex::GlyphColor runColor{0, 0, 0};
  auto flush = [&]() {
    if (!run.empty()) cairo_show_glyphs(cr, run.data(), static_cast<int>(run.size()));
    run.clear();
  };
  // Every glyph the layout holds stands on the label's page.
  for (const zorlatex::PositionedGlyph& glyph : label.layout.glyphs()) {
    FT_UInt index = 0;
    std::string problem;
    const Type1Font* font = resolve(label, glyph, index, problem);
    if (font == nullptr) {
      // skipped_ and problem_ are members, so they keep counting across calls to draw.
      if (skipped_++ == 0) problem_ = problem;
      continue;
    }
    // A new run starts whenever the font or colour changes, so the face, matrix and source are set
    // once per run.
    if (glyph.font != runFont || !sameColor(glyph.color, runColor)) {
      flush();
      runFont = glyph.font;
      runColor = glyph.color;
      const double size =
          scaledPointsToPixels(fonts[static_cast<std::size_t>(glyph.font)].scaledSize, dpi_);
      cairo_set_font_face(cr, cairoFace(*font));
      // The map's slant and extension, applied as pdfTeX applies them.
      cairo_matrix_t matrix;
      // cairo_matrix_init takes xx, yx, xy, yy: x is scaled by extend and shifted by -slant times
      // size per unit of y. Since y grows downward, a positive slant leans the tops of characters
      // to the right.
      cairo_matrix_init(&matrix, size * font->extend, 0, -size * font->slant, size, 0, 0);
      cairo_set_font_matrix(cr, &matrix);
      cairo_set_source_rgb(cr, glyph.color.red, glyph.color.green, glyph.color.blue);
    }
    // Positions are relative to the reference point, which the translation and rotation above
    // already moved to.
    run.push_back({index, scaledPointsToPixels(glyph.h, dpi_), scaledPointsToPixels(glyph.v, dpi_)});
  }
  // The last run is drawn here, since runs are otherwise flushed only on a change of font or
  // colour.
  flush();
  cairo_restore(cr);
}

void LatexPainter::drawBox(cairo_t* cr, const LatexLabel& label, double x, double pixelY,
                           double angle) const {
  const double y = pixelY + 1;
  const double radians = std::isfinite(angle) ? angle * M_PI / 180.0 : 0.0;
  const zorlatex::Extents& e = label.extents;
  cairo_save(cr);
  cairo_translate(cr, x, y);
  cairo_rotate(cr, -radians);
  cairo_set_line_width(cr, 1);
  cairo_set_source_rgba(cr, 0.1, 0.3, 0.9, 0.8);
  // The outline spans the same corners that rotatedBounds uses: x from 0 to the width, y from top
  // to bottom.
  cairo_rectangle(cr, 0, scaledPointsToPixels(e.top, dpi_), scaledPointsToPixels(e.right, dpi_),
                  scaledPointsToPixels(static_cast<double>(e.bottom) - e.top, dpi_));
  cairo_stroke(cr);
  cairo_set_source_rgba(cr, 0.9, 0.1, 0.1, 0.9);
  // An 8-pixel cross centred on the reference point.
  cairo_move_to(cr, -4, 0);
  cairo_line_to(cr, 4, 0);
  cairo_move_to(cr, 0, -4);
  cairo_line_to(cr, 0, 4);
  cairo_stroke(cr);
  cairo_restore(cr);
}

}  // namespace zorlabel
