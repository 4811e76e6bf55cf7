// LaTeX labels typeset through the library: every character where dvitype puts it on the same
// DVI, the origin on the box's reference point, colours from the colour package, and what
// zorlabel's extent, package and render --latex answer for them.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <zorlatex/zorlatex.h>

#include "dvi/dvitype_listing.h"
#include "support/json_value.h"
#include "support/run_tool.h"

namespace {

using zorlabel_test::JsonReader;
using zorlabel_test::JsonValue;
using zorlabel_test::runTool;
using zorlabel_test::TempDir;

using DviPtr = std::unique_ptr<zorlatex::DVI, std::function<void(zorlatex::DVI*)>>;

// The parser is static so that the capture-less deleter can reach it; each DVI is destroyed
// through the parser that made it. A failed parse yields an empty pointer, and unique_ptr never
// calls the deleter on null.
DviPtr typeset(const std::vector<std::string>& lines) {
  static zorlatex::LaTeXParser parser;
  std::vector<const unsigned char*> strings;
  for (const std::string& line : lines) {
    strings.push_back(reinterpret_cast<const unsigned char*>(line.c_str()));
  }
  zorlatex::DVI* dvi = nullptr;
  if (!parser.parse(strings.data(), static_cast<int>(strings.size()), &dvi)) dvi = nullptr;
  return DviPtr(dvi, [](zorlatex::DVI* d) { parser.destroyDVI(d); });
}

// Labels of the kinds plots carry.
const std::vector<std::vector<std::string>> kLabels = {
    {"x"},
    {"Time [s]"},
    {"$\\frac{a+b}{2c}$"},
    {"$$\\frac{1}{1+x^2}$$"},
    {"$\\sqrt{x^2+y^2}$"},
    {"$$\\int_0^\\infty e^{-x^2}\\,dx = \\frac{\\sqrt{\\pi}}{2}$$"},
    {"$$\\sum_{k=1}^{n} \\frac{1}{k^2}$$"},
    {"$\\alpha_{i,j}^{(n)} \\leq \\hat\\beta$"},
    {"$x \\in \\mathbb{R}^n$"},
    {"$\\binom{n}{k}$, $\\operatorname{sinc} x$, $\\text{if } x > 0$"},
    {"{\\color{red}red} and {\\color{blue}$\\beta$}"},
    {"Temperature", "$T$ [K]", "$\\Delta t = 5\\,$s"},
    {"\\textbf{bold} \\textit{italic} \\texttt{mono}"},
    {"$10^{-3}\\,\\mathrm{m\\,s^{-2}}$"},
    {"caf\\'e, na\\\"ive"},
};

// For each label, the DVI is written to a file and listed with dvitype. Glyphs and rules are then
// compared in order. Layout positions are relative to the reference point, so adding originH and
// originV gives back the absolute DVI coordinates that dvitype reports.
TEST(LatexGlyphs, EveryCharacterIsWhereDvitypePutsIt) {
  TempDir dir;
  std::size_t total = 0;
  for (const auto& lines : kLabels) {
    SCOPED_TRACE(lines[0]);
    DviPtr dvi = typeset(lines);
    ASSERT_TRUE(dvi);
    zorlatex::GlyphLayout layout;
    ASSERT_TRUE(layout.layout(*dvi));
    ASSERT_TRUE(layout.hasReferencePoint());
    const std::string path = dir.file("label.dvi");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(dvi->getData()), static_cast<long>(dvi->getLength()));
    const zortest::DvitypeListing expected = zortest::runDvitype(path);
    const auto& glyphs = layout.glyphs();
    // The counts must match before the indexed walk so the two lists stay aligned. A nonzero count
    // keeps an empty layout from passing trivially.
    ASSERT_EQ(glyphs.size(), expected.chars.size());
    ASSERT_GT(glyphs.size(), 0u);
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
      const auto& g = glyphs[i];
      const auto& e = expected.chars[i];
      EXPECT_EQ(static_cast<long>(g.h) + layout.originH(), e.h) << i;
      EXPECT_EQ(static_cast<long>(g.v) + layout.originV(), e.v) << i;
      EXPECT_EQ(g.code, e.code) << i;
      EXPECT_EQ(layout.fonts()[static_cast<std::size_t>(g.font)].name, e.font) << i;
    }
    // Rules are compared by position only; their sizes are checked in the package test.
    ASSERT_EQ(layout.rules().size(), expected.rules.size());
    for (std::size_t i = 0; i < expected.rules.size(); ++i) {
      EXPECT_EQ(static_cast<long>(layout.rules()[i].h) + layout.originH(), expected.rules[i].h);
      EXPECT_EQ(static_cast<long>(layout.rules()[i].v) + layout.originV(), expected.rules[i].v);
    }
    total += glyphs.size();
  }
  std::printf("%zu characters of %zu typeset labels compared with dvitype\n", total,
              kLabels.size());
}

TEST(LatexGlyphs, OriginIsTheLeftEndOfTheBaseline) {
  // A lone x stands at the reference point; its box is the box getExtents gives.
  DviPtr dvi = typeset({"x"});
  ASSERT_TRUE(dvi);
  zorlatex::GlyphLayout layout;
  ASSERT_TRUE(layout.layout(*dvi));
  ASSERT_EQ(layout.glyphs().size(), 1u);
  // A lone glyph at (0, 0) shows that the origin is the reference point, and the right extent
  // equals that glyph's width.
  EXPECT_EQ(layout.glyphs()[0].h, 0);
  EXPECT_EQ(layout.glyphs()[0].v, 0);
  // A separate parser instance is enough for getExtents on a DVI that the static parser produced.
  zorlatex::LaTeXParser parser;
  EXPECT_EQ(parser.getExtents(*dvi).right, layout.glyphs()[0].width);

  // g descends: its depth reaches the box's bottom edge only because of the strut, which is
  // deeper. Its baseline is the box's.
  DviPtr lines = typeset({"upper", "g"});
  ASSERT_TRUE(lines);
  // The same layout object is reused. The count of 6 (5 letters of upper plus g) shows that the
  // earlier result is replaced, not appended to.
  ASSERT_TRUE(layout.layout(*lines));
  const auto& g = layout.glyphs();
  ASSERT_EQ(g.size(), 6u);
  EXPECT_EQ(g.back().v, 0) << "the last line's baseline is the box's";
  EXPECT_EQ(g.back().h, 0);
  // v grows downwards, so the first line's glyphs sit more than 655360 scaled points (10pt) above
  // the last baseline.
  EXPECT_LT(g.front().v, -655360) << "the first line stands above";
  // The box's height above the baseline (minus top) must reach the top of the first line: its
  // distance above the baseline plus its glyph's height.
  EXPECT_GE(-parser.getExtents(*lines).top, -g.front().v + g.front().height);
}

TEST(LatexGlyphs, ColoursFollowTheColourPackage) {
  // Expected colours: a is black; b is red; c is blue inside the red group; d is red again once
  // the inner group closes; e is black after the outer group; f is (0, 0.5, 0) from textcolor.
  DviPtr dvi = typeset({"a{\\color{red}b{\\color{blue}c}d}e\\textcolor[rgb]{0,0.5,0}{f}"});
  ASSERT_TRUE(dvi);
  zorlatex::GlyphLayout layout;
  ASSERT_TRUE(layout.layout(*dvi));
  const auto& g = layout.glyphs();
  ASSERT_EQ(g.size(), 6u);
  const double expected[6][3] = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0, 0, 0}, {0, 0.5, 0}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_DOUBLE_EQ(g[static_cast<std::size_t>(i)].color.red, expected[i][0]) << i;
    EXPECT_DOUBLE_EQ(g[static_cast<std::size_t>(i)].color.green, expected[i][1]) << i;
    EXPECT_DOUBLE_EQ(g[static_cast<std::size_t>(i)].color.blue, expected[i][2]) << i;
  }
}

TEST(LatexGlyphs, ExtentAndPackageAnswers) {
  const std::vector<std::string> lines = {"$\\frac{a}{b}$", "$\\mathbb{R}$"};
  DviPtr dvi = typeset(lines);
  ASSERT_TRUE(dvi);
  zorlatex::LaTeXParser parser;
  const zorlatex::Extents e = parser.getExtents(*dvi);
  zorlatex::GlyphLayout layout;
  ASSERT_TRUE(layout.layout(*dvi));

  auto extent = runTool({"extent", "--latex", "--dpi", "300", "--", lines[0], lines[1]});
  ASSERT_EQ(extent.status, 0) << extent.err;
  const JsonValue x = JsonReader::parse(extent.out);
  // Extents are in scaled points, with top negative above the baseline. The answer gives width as
  // right, height as minus top and depth as bottom. Pixels are sp / 65536 / 72.27 * dpi; for
  // example, 655360 sp at 300 dpi gives about 41.51 px.
  EXPECT_EQ(x["width"].number, e.right);
  EXPECT_EQ(x["height"].number, -e.top);
  EXPECT_EQ(x["depth"].number, e.bottom);
  EXPECT_NEAR(x["pixels"]["width"].number, e.right / 65536.0 / 72.27 * 300, 1e-9);
  EXPECT_NEAR(x["pixels"]["height"].number, -e.top / 65536.0 / 72.27 * 300, 1e-9);

  // package must list the glyphs in layout order with font name, scaled size, code and position.
  // The last glyph comes from msbm10 for the blackboard R. The only rule is the fraction bar,
  // whose negative v puts it above the baseline.
  auto package = runTool({"package", "--latex", "--", lines[0], lines[1]});
  ASSERT_EQ(package.status, 0) << package.err;
  const JsonValue p = JsonReader::parse(package.out);
  const auto& glyphs = p["glyphs"].array;
  ASSERT_EQ(glyphs.size(), layout.glyphs().size());
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    const auto& g = layout.glyphs()[i];
    const auto& font = layout.fonts()[static_cast<std::size_t>(g.font)];
    EXPECT_EQ(glyphs[i]["font"].string, font.name);
    EXPECT_EQ(glyphs[i]["size"].number, font.scaledSize);
    EXPECT_EQ(glyphs[i]["code"].number, g.code);
    EXPECT_EQ(glyphs[i]["h"].number, g.h);
    EXPECT_EQ(glyphs[i]["v"].number, g.v);
  }
  EXPECT_EQ(glyphs.back()["font"].string, "msbm10");
  ASSERT_EQ(p["rules"].array.size(), 1u) << "the fraction bar";
  EXPECT_EQ(p["rules"][0]["width"].number, layout.rules()[0].width);
  EXPECT_EQ(p["rules"][0]["height"].number, layout.rules()[0].height);
  EXPECT_LT(p["rules"][0]["v"].number, 0);
}

// The first three subcommands are refused with --latex and exit with status 2; typesetting and
// input failures exit with 1. Every case must still print a JSON object with an error key.
TEST(LatexGlyphs, FailuresAreReported) {
  const struct {
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {{"validate", "--latex", "x"}, 2},
      {{"box", "--latex", "x"}, 2},
      {{"render", "--latex", "x"}, 2},
      {{"extent", "--latex", "$\\frac{a}$"}, 1},   // TeX stops with an error
      {{"extent", "--latex", "caf\xe9"}, 1},       // not UTF-8 (UTF-8 itself is converted)
      {{"package", "--latex", "\\undefinedcommand"}, 1},
  };
  for (const auto& c : cases) {
    const auto run = runTool(c.args);
    EXPECT_EQ(run.status, c.status) << c.args[0] << " " << c.args.back();
    const JsonValue json = JsonReader::parse(run.out);
    EXPECT_TRUE(json.has("error")) << run.out;
  }
}

// The bounds start out of range, so the first dark pixel sets all four. An image with no dark
// pixels keeps 1 << 30 and -1.
struct Ink {
  int minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1;
  long blue = 0;
};

// A pixel counts as ink only when every channel is at most 128. blue counts, over all pixels and
// independently of ink, those whose blue channel exceeds red by more than 60. Channels are read
// from the 32-bit pixel with red in bits 16 to 23, as cairo lays out image surfaces.
Ink inkOf(const std::string& path) {
  Ink ink;
  cairo_surface_t* image = cairo_image_surface_create_from_png(path.c_str());
  const int w = cairo_image_surface_get_width(image);
  const int h = cairo_image_surface_get_height(image);
  const int stride = cairo_image_surface_get_stride(image);
  const unsigned char* data = cairo_image_surface_get_data(image);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const std::uint32_t p = reinterpret_cast<const std::uint32_t*>(data + y * stride)[x];
      const int r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
      if (b > r + 60) ++ink.blue;
      if (std::min({r, g, b}) > 128) continue;
      ink.minX = std::min(ink.minX, x);
      ink.maxX = std::max(ink.maxX, x);
      ink.minY = std::min(ink.minY, y);
      ink.maxY = std::max(ink.maxY, y);
    }
  }
  cairo_surface_destroy(image);
  return ink;
}

TEST(LatexGlyphs, RenderTurnsTheLabelAndDrawsTheBox) {
  TempDir dir;
  const std::string label = "Temperature [K]";
  const auto flat = runTool({"render", "--latex", "-o", dir.file("flat.png"), "--", label});
  const auto turned =
      runTool({"render", "--latex", "--angle", "90", "-o", dir.file("turned.png"), "--", label});
  const auto boxed =
      runTool({"render", "--latex", "--box", "-o", dir.file("boxed.png"), "--", label});
  ASSERT_EQ(flat.status, 0) << flat.err;
  ASSERT_EQ(turned.status, 0) << turned.err;
  ASSERT_EQ(boxed.status, 0) << boxed.err;
  const JsonValue f = JsonReader::parse(flat.out);
  const JsonValue t = JsonReader::parse(turned.out);
  // The canvas fits the turned box; rounding outwards may add a pixel.
  EXPECT_NEAR(f["width"].number, t["height"].number, 1);
  EXPECT_NEAR(f["height"].number, t["width"].number, 1);
  const Ink a = inkOf(dir.file("flat.png"));
  const Ink b = inkOf(dir.file("turned.png"));
  // Turned a quarter counterclockwise: the text runs upwards from the reference point, and the
  // ink spans swap.
  EXPECT_NEAR(a.maxX - a.minX, b.maxY - b.minY, 2);
  EXPECT_NEAR(a.maxY - a.minY, b.maxX - b.minX, 2);
  // Text turned to run upwards from the reference point leaves no ink below the origin's y,
  // allowing 2 pixels of antialiasing and rounding.
  EXPECT_LE(b.maxY, t["origin"]["y"].number + 2);
  // The flat render has no blue pixels, so the more than 40 blue pixels in the boxed render can
  // only come from the box.
  EXPECT_EQ(a.blue, 0);
  EXPECT_GT(inkOf(dir.file("boxed.png")).blue, 40) << "the box is drawn in blue";
}

}  // namespace
