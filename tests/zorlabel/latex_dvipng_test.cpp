// LaTeX labels drawn by zorlabel against dvipng, TeX Live's own DVI rasteriser, on the same DVI
// at the same resolution: the ink of each label must cover the same pixels, to within one
// pixel on every side, measured from the box's reference point.
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <zorlatex/zorlatex.h>

#include "support/json_value.h"
#include "support/run_tool.h"

namespace {

using zorlabel_test::JsonReader;
using zorlabel_test::JsonValue;
using zorlabel_test::runTool;
using zorlabel_test::TempDir;

// A pixel is ink when some channel is darker than this (of 255) on the white background:
// antialiased edges fainter than that are left out on both sides alike.
constexpr int kInkThreshold = 64;

struct InkBox {
  int left = 0;
  int top = 0;
  int right = 0;   // inclusive
  int bottom = 0;  // inclusive
  long pixels = 0;
};

// The ink of a PNG on white, relative to (originX, originY).
InkBox inkOf(const std::string& path, double originX, double originY) {
  InkBox box;
  cairo_surface_t* image = cairo_image_surface_create_from_png(path.c_str());
  if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(image);
    ADD_FAILURE() << "cannot read " << path;
    return box;
  }
  cairo_surface_t* rgb = cairo_image_surface_create(CAIRO_FORMAT_RGB24,
                                                    cairo_image_surface_get_width(image),
                                                    cairo_image_surface_get_height(image));
  cairo_t* cr = cairo_create(rgb);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_set_source_surface(cr, image, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(rgb);
  const int width = cairo_image_surface_get_width(rgb);
  const int height = cairo_image_surface_get_height(rgb);
  const int stride = cairo_image_surface_get_stride(rgb);
  const unsigned char* data = cairo_image_surface_get_data(rgb);
  int minX = width, minY = height, maxX = -1, maxY = -1;
  for (int y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
    for (int x = 0; x < width; ++x) {
      const std::uint32_t p = row[x];
      const int darkest = std::min({static_cast<int>((p >> 16) & 255),
                                    static_cast<int>((p >> 8) & 255), static_cast<int>(p & 255)});
      if (255 - darkest < kInkThreshold) continue;
      ++box.pixels;
      minX = std::min(minX, x);
      maxX = std::max(maxX, x);
      minY = std::min(minY, y);
      maxY = std::max(maxY, y);
    }
  }
  cairo_surface_destroy(rgb);
  cairo_surface_destroy(image);
  box.left = minX - static_cast<int>(std::lround(originX));
  box.right = maxX - static_cast<int>(std::lround(originX));
  box.top = minY - static_cast<int>(std::lround(originY));
  box.bottom = maxY - static_cast<int>(std::lround(originY));
  return box;
}

std::string describe(const InkBox& b) {
  return "[" + std::to_string(b.left) + ", " + std::to_string(b.top) + "] .. [" +
         std::to_string(b.right) + ", " + std::to_string(b.bottom) + "]";
}

struct DvipngCase {
  const char* name;
  std::vector<std::string> lines;
};

void PrintTo(const DvipngCase& c, std::ostream* os) { *os << c.name; }

const DvipngCase kCases[] = {
    {"fraction", {"$\\frac{a+b}{2c}$"}},
    {"display fraction", {"$$\\frac{1}{1+x^2}$$"}},
    {"square root", {"$\\sqrt{x^2+y^2}$"}},
    {"cube root", {"$\\sqrt[3]{2}$"}},
    {"sum with limits", {"$$\\sum_{i=1}^{n} i^2$$"}},
    {"integral with limits", {"$$\\int_0^\\infty e^{-x}\\,dx$$"}},
    {"limit", {"$\\lim_{x\\to 0} f(x)$"}},
    {"math accents", {"$\\hat{x} + \\bar{y} + \\vec{v} + \\tilde{n}$"}},
    {"text accents", {"caf\\'e, na\\\"ive, \\^ot\\'e"}},
    {"colour", {"{\\color{red}red} and {\\color{blue}$\\beta$}"}},
    {"several lines", {"Temperature", "$T$ [K]", "$\\Delta t = 5\\,$s"}},
    {"blackboard", {"$x \\in \\mathbb{R}^n$"}},
    // Fonts whose outlines come with the support tree's font files: TS1 text symbols, T1 (EC)
    // text and small capitals, and a virtual font drawn through the real fonts it stands for.
    {"text symbols", {"Temperature [\\textdegree C], \\pounds 5, \\S 3"}},
    {"T1 text", {"{\\fontencoding{T1}\\selectfont Gr\\\"o\\ss e, \\c{c}a, \\guillemotleft x\\guillemotright}"}},
    {"T1 small caps", {"{\\fontencoding{T1}\\selectfont \\textsc{Small Caps} \\textit{it}}"}},
    {"virtual font", {"{\\fontencoding{T1}\\fontfamily{aer}\\selectfont Test \\\"a\\ss}"}},
};

class LatexAgainstDvipng : public ::testing::TestWithParam<std::tuple<DvipngCase, int>> {};

TEST_P(LatexAgainstDvipng, InkBoundingBoxesAgreeWithinOnePixel) {
  const DvipngCase& c = std::get<0>(GetParam());
  const int dpi = std::get<1>(GetParam());
  TempDir dir;

  // The DVI the tool draws, typeset by the same library (the cache hands the tool's run the
  // same bytes only within one process, so the tool typesets its own copy of the same text).
  zorlatex::LaTeXParser parser;
  std::vector<const unsigned char*> strings;
  for (const std::string& line : c.lines) {
    strings.push_back(reinterpret_cast<const unsigned char*>(line.c_str()));
  }
  zorlatex::DVI* dvi = nullptr;
  ASSERT_TRUE(parser.parse(strings.data(), static_cast<int>(strings.size()), &dvi)) << c.name;
  std::unique_ptr<zorlatex::DVI, std::function<void(zorlatex::DVI*)>> owned(
      dvi, [&parser](zorlatex::DVI* d) { parser.destroyDVI(d); });
  zorlatex::GlyphLayout layout;
  ASSERT_TRUE(layout.layout(*dvi));
  ASSERT_TRUE(layout.hasReferencePoint());
  const std::string dviPath = dir.file("label.dvi");
  std::ofstream(dviPath, std::ios::binary)
      .write(reinterpret_cast<const char*>(dvi->getData()), static_cast<long>(dvi->getLength()));

  // On a page of a given size with no offset, dvipng puts the DVI origin (h = v = 0) at the
  // top left corner of its picture.
  const std::string dvipngPath = dir.file("dvipng.png");
  const std::string command = "dvipng -q -D " + std::to_string(dpi) +
                              " -T 7in,4in -O 0in,0in -bg White -fg Black -o '" + dvipngPath + "' '" +
                              dviPath + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const double perScaledPoint = dpi / 72.27 / 65536.0;
  const InkBox reference = inkOf(dvipngPath, layout.originH() * perScaledPoint,
                                 layout.originV() * perScaledPoint);

  const std::string ourPath = dir.file("zorlabel.png");
  std::vector<std::string> args = {"render", "--latex", "-o", ourPath, "--dpi",
                                   std::to_string(dpi), "--"};
  args.insert(args.end(), c.lines.begin(), c.lines.end());
  const auto run = runTool(args);
  ASSERT_EQ(run.status, 0) << run.err;
  const JsonValue json = JsonReader::parse(run.out);
  EXPECT_EQ(json["skippedGlyphs"].number, 0) << run.err;
  const InkBox ours = inkOf(ourPath, json["origin"]["x"].number, json["origin"]["y"].number);

  std::printf("%-22s %4d dpi  dvipng %-26s zorlabel %s\n", c.name, dpi, describe(reference).c_str(),
              describe(ours).c_str());
  ASSERT_GT(reference.pixels, 10);
  ASSERT_GT(ours.pixels, 10);
  EXPECT_LE(std::abs(ours.left - reference.left), 1) << describe(ours) << " vs " << describe(reference);
  EXPECT_LE(std::abs(ours.top - reference.top), 1) << describe(ours) << " vs " << describe(reference);
  EXPECT_LE(std::abs(ours.right - reference.right), 1) << describe(ours) << " vs " << describe(reference);
  EXPECT_LE(std::abs(ours.bottom - reference.bottom), 1) << describe(ours) << " vs " << describe(reference);
}

INSTANTIATE_TEST_SUITE_P(Labels, LatexAgainstDvipng,
                         ::testing::Combine(::testing::ValuesIn(kCases), ::testing::Values(96, 300)));

}  // namespace
