/*
 * Carries out the --latex forms of extent, package and render. runLatexCommand checks the command
 * and sets up the library's disk cache through the environment. It then turns each UTF-8 line into
 * LaTeX with utf8ToLatex, typesets all of them once with typesetLatexLabel and passes the
 * resulting LatexLabel to one command function. Each command writes one JSON object to standard
 * output through print. extent and package report scaled points straight from the label. render
 * works out a canvas from the rotated box, checks that every character can be drawn and writes the
 * image through LatexPainter.
 */
#include "latex_commands.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "commands.h"
#include "image_output.h"
#include "json_writer.h"
#include "latex_label.h"
#include "latex_painter.h"
#include "type1_fonts.h"

namespace zorlabel {

namespace {

// The kind of a label that utf8ToLatex refused, beside the library's parse failure kinds.
const char kUtf8FailureKind[] = "Utf8";
const char kCacheDirVariable[] = "ZOR_TEX_CACHE_DIR";

// The library keeps typeset labels on disk only where ZOR_TEX_CACHE_DIR says. A command-line
// run typesets a few labels and exits, so the tool turns that on by default: the setting if
// the user gave one, else the user's cache directory ($XDG_CACHE_HOME when absolute, else
// ~/.cache). --no-disk-cache turns it off, whatever the setting.
void useDiskCacheAsAsked(bool wanted) {
  // Removing the variable, even one the user set, is what keeps the library from using a disk
  // cache.
  if (!wanted) {
    ::unsetenv(kCacheDirVariable);
    return;
  }
  // A value the user gave is kept as it stands.
  if (std::getenv(kCacheDirVariable) != nullptr) return;
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  const char* home = std::getenv("HOME");
  std::string base;
  // Only absolute directories are used. A relative XDG_CACHE_HOME falls through to HOME, and with
  // neither one absolute the variable stays unset. For example, HOME of /h with no XDG_CACHE_HOME
  // gives /h/.cache/zorgraphics.
  if (xdg != nullptr && xdg[0] == '/') {
    base = xdg;
  } else if (home != nullptr && home[0] == '/') {
    base = std::string(home) + "/.cache";
  } else {
    return;
  }
  ::setenv(kCacheDirVariable, (base + "/zorgraphics").c_str(), 1);
}

void print(const JsonWriter& json) {
  // Each command's object ends with a newline and is flushed at once.
  std::fputs(json.str().c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// Fields every LaTeX command writes first; "lines" is the count of label lines, not their text.
void writeCommon(JsonWriter& json, const std::string& command, const std::vector<std::string>& lines) {
  json.key("command").value(command);
  json.key("latex").value(true);
  json.key("lines").value(static_cast<int>(lines.size()));
}

void writeColor(JsonWriter& json, const zorlatex::GlyphColor& c) {
  json.key("color").beginObject();
  json.key("red").value(c.red).key("green").value(c.green).key("blue").value(c.blue);
  json.endObject();
}

int extentCommand(const Options& options, const std::vector<std::string>& lines,
                  const LatexLabel& label) {
  const zorlatex::Extents& e = label.extents;
  const double dpi = options.label.dpi;
  JsonWriter json;
  json.beginObject();
  writeCommon(json, "extent", lines);
  // Extents keep top as minus the height, so it is negated here. For example, a top of -655360
  // gives a height of 655360 sp, which is 10 TeX points and at 96 dpi about 10 / 72.27 * 96 ≈
  // 13.28 pixels.
  json.key("width").value(e.right).key("height").value(-static_cast<long long>(e.top));
  json.key("depth").value(e.bottom);
  json.key("dpi").value(dpi);
  json.key("pixels").beginObject();
  json.key("width").value(scaledPointsToPixels(e.right, dpi));
  json.key("height").value(scaledPointsToPixels(-static_cast<double>(e.top), dpi));
  json.key("depth").value(scaledPointsToPixels(e.bottom, dpi));
  json.endObject();
  json.endObject();
  print(json);
  return kExitOk;
}

int packageCommand(const std::vector<std::string>& lines, const LatexLabel& label) {
  const auto& fonts = label.layout.fonts();
  JsonWriter json;
  json.beginObject();
  writeCommon(json, "package", lines);
  json.key("width").value(label.extents.right);
  json.key("height").value(-static_cast<long long>(label.extents.top));
  json.key("depth").value(label.extents.bottom);
  json.key("glyphs").beginArray();
  for (const zorlatex::PositionedGlyph& g : label.layout.glyphs()) {
    // g.font is an index into layout.fonts(); each glyph reports its font's name and scaled size
    // rather than that index.
    const zorlatex::GlyphFont& font = fonts[static_cast<std::size_t>(g.font)];
    json.beginObject();
    json.key("font").value(font.name).key("size").value(font.scaledSize);
    json.key("code").value(static_cast<long long>(g.code));
    // h and v are scaled points from the reference point, as the layout gives them, with no
    // conversion to pixels.
    json.key("h").value(g.h).key("v").value(g.v);
    json.key("width").value(g.width);
    writeColor(json, g.color);
    json.endObject();
  }
  json.endArray();
  json.key("rules").beginArray();
  for (const zorlatex::PositionedRule& r : label.layout.rules()) {
    json.beginObject();
    json.key("h").value(r.h).key("v").value(r.v);
    json.key("width").value(r.width).key("height").value(r.height);
    writeColor(json, r.color);
    json.endObject();
  }
  json.endArray();
  json.endObject();
  print(json);
  return kExitOk;
}

// The label's box turned by `angle` about its reference point: the least and greatest x and y
// of its corners, in pixels from the reference point.
void rotatedBounds(const LatexLabel& label, double dpi, double angle, double& minX, double& minY,
                   double& maxX, double& maxY) {
  // A non-finite angle is taken as zero, as LatexPainter does, so the bounds match what is drawn.
  const double radians = std::isfinite(angle) ? angle * M_PI / 180.0 : 0.0;
  const double c = std::cos(radians);
  const double s = std::sin(radians);
  const zorlatex::Extents& e = label.extents;
  // The four corners have an x of 0 or the width and a y of top (negative, above the baseline) or
  // bottom, all in pixels.
  const double xs[2] = {0, scaledPointsToPixels(e.right, dpi)};
  const double ys[2] = {scaledPointsToPixels(e.top, dpi), scaledPointsToPixels(e.bottom, dpi)};
  minX = minY = HUGE_VAL;
  maxX = maxY = -HUGE_VAL;
  for (double x : xs) {
    for (double y : ys) {
      // Counterclockwise on a y-down canvas.
      const double rx = x * c + y * s;
      const double ry = -x * s + y * c;
      minX = std::min(minX, rx);
      maxX = std::max(maxX, rx);
      minY = std::min(minY, ry);
      maxY = std::max(maxY, ry);
    }
  }
}

int renderCommand(const Options& options, const std::vector<std::string>& lines,
                  const LatexLabel& label) {
  ImageFormat format;
  if (options.output.empty()) return fail(kExitUsage, "render needs -o FILE (.png, .svg or .pdf)");
  if (!imageFormatForPath(options.output, format)) {
    return fail(kExitUsage, "cannot tell the format of " + options.output +
                                " (use a .png, .svg or .pdf suffix)");
  }
  const double dpi = options.label.dpi;
  const double angle = options.label.angle;
  double minX, minY, maxX, maxY;
  rotatedBounds(label, dpi, angle, minX, minY, maxX, maxY);
  int width;
  int height;
  double x;
  double y;
  // A given canvas size is used as it stands. The reference pixel is the anchor if one was given,
  // else the canvas centre rounded to whole pixels.
  if (options.canvasWidth > 0) {
    width = options.canvasWidth;
    height = options.canvasHeight;
    x = options.anchorGiven ? options.label.anchorX : std::round(width / 2.0);
    y = options.anchorGiven ? options.label.anchorY : std::round(height / 2.0);
  } else {
    // Example: corners spanning x from 0 to 40.3 and y from -13.3 to 3.2, with padding 2, give a
    // width of 41 + 4 = 45 and a height of 18 + 4 = 22 pixels, and a reference pixel at (2, 16).
    const double w = std::ceil(maxX) - std::floor(minX) + 2.0 * options.padding;
    const double h = std::ceil(maxY) - std::floor(minY) + 2.0 * options.padding;
    // The limit is checked on the doubles before they are cast to int.
    if (w > kMaxCanvasSide || h > kMaxCanvasSide) {
      return fail(kExitFailure, "label of " + std::to_string(static_cast<long long>(w)) + " x " +
                                    std::to_string(static_cast<long long>(h)) +
                                    " pixels is too large to render");
    }
    // At least one pixel each way, even for an empty box.
    width = std::max(1, static_cast<int>(w));
    height = std::max(1, static_cast<int>(h));
    // Whole pixels, so that the reference point and the rules sit on the pixel grid.
    x = options.padding - std::floor(minX);
    y = options.padding - std::floor(minY);
  }
  Type1Fonts fonts;
  if (!fonts.ok()) return fail(kExitFailure, "FreeType could not be initialised");
  LatexPainter painter(fonts, dpi);
  std::string problem;
  // The checks that draw applies to each glyph run here first, so an image is only written when
  // every character resolves or --allow-missing is given.
  const int undrawable = painter.undrawableGlyphs(label, problem);
  if (undrawable > 0 && !options.allowMissing) {
    // A picture with characters left out looks like a finished one: nothing is written.
    const std::string message = std::to_string(undrawable) + " of " +
                                std::to_string(label.layout.glyphs().size()) +
                                " characters cannot be drawn: " + problem +
                                " (--allow-missing draws the rest)";
    std::fprintf(stderr, "zorlabel: %s\n", message.c_str());
    // The refusal still prints one JSON object, with failed true, the status and the count of
    // characters that cannot be drawn.
    JsonWriter json;
    json.beginObject();
    writeCommon(json, "render", lines);
    json.key("failed").value(true);
    json.key("error").value(message);
    json.key("status").value(kExitFailure);
    json.key("glyphs").value(static_cast<int>(label.layout.glyphs().size()));
    json.key("skippedGlyphs").value(undrawable);
    json.endObject();
    print(json);
    return kExitFailure;
  }
  std::string error;
  const bool written = writeImage(
      options.output, format, width, height, dpi,
      [&](cairo_t* cr) {
        if (!options.transparent) {
          cairo_set_source_rgb(cr, options.background[0], options.background[1],
                               options.background[2]);
          cairo_paint(cr);
        }
        painter.draw(cr, label, x, y, angle);
        if (options.drawBox) painter.drawBox(cr, label, x, y, angle);
      },
      error);
  if (!written) return fail(kExitFailure, error);
  // Characters that draw skipped are reported on standard error unless quiet is set, and are
  // counted in the JSON either way.
  if (painter.skippedGlyphs() > 0 && !options.label.quiet) {
    std::fprintf(stderr, "zorlabel: %d characters not drawn: %s\n", painter.skippedGlyphs(),
                 painter.firstProblem().c_str());
  }
  JsonWriter json;
  json.beginObject();
  writeCommon(json, "render", lines);
  json.key("output").value(options.output);
  json.key("format").value(imageFormatName(format));
  json.key("width").value(width).key("height").value(height);
  json.key("dpi").value(dpi).key("angle").value(angle);
  // The pixel whose bottom left corner is the box's reference point (left end of its baseline).
  json.key("origin").beginObject().key("x").value(x).key("y").value(y).endObject();
  json.key("box").beginObject();
  json.key("width").value(label.extents.right);
  json.key("height").value(-static_cast<long long>(label.extents.top));
  json.key("depth").value(label.extents.bottom);
  json.endObject();
  json.key("glyphs").value(static_cast<int>(label.layout.glyphs().size()));
  json.key("rules").value(static_cast<int>(label.layout.rules().size()));
  json.key("skippedGlyphs").value(painter.skippedGlyphs());
  json.key("failed").value(false);
  json.endObject();
  print(json);
  return kExitOk;
}

}  // namespace

int runLatexCommand(const Options& options, const std::vector<std::string>& lines) {
  const std::string& command = options.command;
  // The command is checked before the environment is changed or anything is typeset.
  if (command != "extent" && command != "package" && command != "render") {
    return fail(kExitUsage, "--latex works with extent, package and render, not " + command);
  }
  if (command == "render" && options.output.empty()) {
    return fail(kExitUsage, "render needs -o FILE (.png, .svg or .pdf)");
  }
  useDiskCacheAsAsked(options.diskCache);
  std::vector<std::string> latexLines;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string latex;
    std::string error;
    if (!zorlatex::utf8ToLatex(lines[i], &latex, &error)) {
      // The line number counts from 1 and is shown only when the label has more than one line.
      const std::string where = lines.size() > 1 ? "line " + std::to_string(i + 1) + ": " : std::string();
      return fail(kExitFailure, "the label is not UTF-8 that LaTeX can take: " + where + error, kUtf8FailureKind);
    }
    latexLines.push_back(latex);
  }
  LatexLabel label;
  std::string error;
  std::string kind;
  // A typesetting failure passes the parser's failure kind, when there is one, on to fail.
  if (!typesetLatexLabel(latexLines, label, error, &kind)) return fail(kExitFailure, error, kind);
  // Any command that got this far and is neither extent nor package is render.
  if (command == "extent") return extentCommand(options, lines, label);
  if (command == "package") return packageCommand(lines, label);
  return renderCommand(options, lines, label);
}

}  // namespace zorlabel
