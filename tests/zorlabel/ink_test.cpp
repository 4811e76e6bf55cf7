// Layout agrees with ink: labels drawn by the painter leave their ink inside the extent and
// the rotated box that the interpreter reports for them.

#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "label.h"
#include "painter.h"

using zorlabel::FontRegistry;
using zorlabel::LabelOutcome;
using zorlabel::LabelQuery;
using zorlabel::LabelSettings;

namespace {

// Antialiasing may touch a pixel or two beyond the exact outline.
constexpr int kSlack = 2;
// The margin around the extent lets ink that strays outside it still land on the canvas and be
// counted.
constexpr int kPadding = 12;

struct InkCase {
  const char* name;
  std::vector<std::string> lines;
  const char* family;
  bool texSymbols;
  bool wide;
  zortex::TexTextHorzAlign horz;
  zortex::TexTextVertAlign vert;
};

// Lets gtest print a case by its name instead of dumping its bytes.
void PrintTo(const InkCase& c, std::ostream* os) { *os << c.name; }

struct Ink {
  int pixels = 0;
  // The minima start huge and the maxima at -1, so the first inked pixel sets all four bounds.
  int minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1;
  // These count inked pixels beyond the widened extent and beyond the widened rotated box.
  int outsideExtent = 0;
  int outsideBox = 0;
};

struct Drawn {
  LabelOutcome measured;
  int anchorX = 0;
  int anchorY = 0;
  Ink ink;
};

// Size is fixed at 24 points and 96 dpi so the pixel thresholds in the tests below stay
// meaningful. Quiet keeps warnings out of the test output.
LabelSettings settingsFor(const InkCase& c, double angle) {
  LabelSettings s;
  s.lines = c.lines;
  s.family = c.family;
  s.pointSize = 24;
  s.dpi = 96;
  s.texSymbols = c.texSymbols;
  s.wide = c.wide;
  s.horzAlign = c.horz;
  s.vertAlign = c.vert;
  s.angle = angle;
  s.quiet = true;
  return s;
}

// Signed distance of (px, py) inside the convex quadrilateral (positive inside), whatever
// the winding of its corners.
double insideDistance(const double* xs, const double* ys, double px, double py) {
  // The shoelace sum gives the winding. For (0,0),(1,0),(1,1),(0,1) it is 2, so orientation is +1,
  // and the centre (0.5,0.5) sits 0.5 inside the first edge.
  double area = 0;
  for (int k = 0; k < 4; ++k) {
    const int n = (k + 1) % 4;
    area += xs[k] * ys[n] - xs[n] * ys[k];
  }
  const double orientation = area >= 0 ? 1 : -1;
  double least = 1e300;
  for (int k = 0; k < 4; ++k) {
    const int n = (k + 1) % 4;
    const double ex = xs[n] - xs[k];
    const double ey = ys[n] - ys[k];
    const double length = std::hypot(ex, ey);
    // A zero-length edge has no direction, so it is skipped rather than divided by.
    if (length == 0) continue;
    const double cross = ex * (py - ys[k]) - ey * (px - xs[k]);
    least = std::min(least, orientation * cross / length);
  }
  // This is the distance to the nearest edge; it stays 1e300 only if every edge is degenerate.
  return least;
}

Drawn draw(FontRegistry& registry, LabelSettings settings) {
  Drawn d;
  // The first run measures relative to an unset anchor. The anchor can only be chosen once the
  // extent is known, so packaging needs a second run.
  d.measured = runLabel(registry, settings, {LabelQuery::Extent, LabelQuery::Box});
  const zortex::TexRect& e = d.measured.extent;
  const int width = e.right - e.left + 2 * kPadding;
  const int height = e.bottom - e.top + 2 * kPadding;
  // This places the extent's top-left corner at the padding. For left -5 and top -30 the anchor is
  // (17, 42).
  d.anchorX = kPadding - e.left;
  d.anchorY = kPadding - e.top;
  settings.anchorX = d.anchorX;
  settings.anchorY = d.anchorY;
  LabelOutcome package = runLabel(registry, settings, {LabelQuery::Package});

  // A new ARGB32 image surface starts fully transparent, so any nonzero alpha below is ink.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(surface);
  {
    zorlabel::Painter painter(registry, settings.dpi);
    painter.drawItems(cr, package.items, settings.angle);
    EXPECT_EQ(painter.skippedItems(), 0);
  }
  cairo_destroy(cr);
  // Cairo requires a flush before the pixel data is read directly.
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  double xs[4];
  double ys[4];
  // Box corners are shifted by the anchor into the same pixel coordinates as the canvas.
  for (int k = 0; k < 4; ++k) {
    xs[k] = d.measured.xs[k] + d.anchorX;
    ys[k] = d.measured.ys[k] + d.anchorY;
  }
  for (int y = 0; y < height; ++y) {
    // Rows are addressed through the stride, which may exceed width times four. The multiply is
    // done in ptrdiff_t.
    const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    for (int x = 0; x < width; ++x) {
      // In a native-endian ARGB32 word the top byte is alpha.
      if ((row[x] >> 24) == 0) continue;
      Ink& ink = d.ink;
      ++ink.pixels;
      ink.minX = std::min(ink.minX, x);
      ink.maxX = std::max(ink.maxX, x);
      ink.minY = std::min(ink.minY, y);
      ink.maxY = std::max(ink.maxY, y);
      // Pixel x covers [x, x + 1): it is inside when it overlaps the widened extent.
      if (x < d.anchorX + e.left - kSlack || x + 1 > d.anchorX + e.right + kSlack ||
          y < d.anchorY + e.top - kSlack || y + 1 > d.anchorY + e.bottom + kSlack) {
        ++ink.outsideExtent;
      }
      // The pixel's centre may lie half a diagonal outside the box and still overlap it.
      if (insideDistance(xs, ys, x + 0.5, y + 0.5) < -(kSlack + 0.71)) ++ink.outsideBox;
    }
  }
  cairo_surface_destroy(surface);
  return d;
}

// Each test pairs one label case with one rotation angle.
class InkInsideLayout : public ::testing::TestWithParam<std::tuple<InkCase, double>> {};

TEST_P(InkInsideLayout, InkLiesInsideExtentAndRotatedBox) {
  const InkCase& c = std::get<0>(GetParam());
  const double angle = std::get<1>(GetParam());
  FontRegistry registry;
  Drawn d = draw(registry, settingsFor(c, angle));
  ASSERT_FALSE(d.measured.failed) << c.name;
  ASSERT_TRUE(d.measured.fontError.empty()) << d.measured.fontError;
  const zortex::TexRect& e = d.measured.extent;
  // Fewer than 50 inked pixels would make the containment checks pass vacuously.
  ASSERT_GT(d.ink.pixels, 50) << "nothing drawn for " << c.name;
  EXPECT_EQ(d.ink.outsideExtent, 0)
      << c.name << " at " << angle << ": ink " << d.ink.minX - d.anchorX << ".."
      << d.ink.maxX - d.anchorX << " x " << d.ink.minY - d.anchorY << ".."
      << d.ink.maxY - d.anchorY << ", extent " << e.left << ".." << e.right << " x " << e.top
      << ".." << e.bottom;
  EXPECT_EQ(d.ink.outsideBox, 0) << c.name << " at " << angle;
  // And the layout is not merely large: the ink spans most of the box it was given.
  const double inkWidth = d.ink.maxX - d.ink.minX + 1;
  const double inkHeight = d.ink.maxY - d.ink.minY + 1;
  // Width must reach 60 percent of the extent. Height only needs 40 percent, since the vertical
  // extent can include space above and below the glyphs.
  EXPECT_GT(inkWidth, 0.6 * (e.right - e.left)) << c.name << " at " << angle;
  EXPECT_GT(inkHeight, 0.4 * (e.bottom - e.top)) << c.name << " at " << angle;
}

const InkCase kCases[] = {
    {"plain", {"Hxgjy Wq"}, "DejaVu Sans", false, false, zortex::TexHorzAlignLeft,
     zortex::TexVertAlignBaseline},
    {"scripts", {"x^2_i + y^{a^b} e^{-x_k}"}, "serif", false, false, zortex::TexHorzAlignLeft,
     zortex::TexVertAlignTop},
    {"symbol_font", {"\\alpha\\leq\\beta \\infty\\int \\forall"}, "serif", false, false,
     zortex::TexHorzAlignCenter, zortex::TexVertAlignMiddle},
    {"tex_fonts", {"a\\alpha\\omega\\Gamma\\nabla\\spadesuit\\leq"}, "serif", true, false,
     zortex::TexHorzAlignRight, zortex::TexVertAlignBottom},
    {"lines", {"first line", "{\\bf bold} second", "3"}, "DejaVu Sans", false, false,
     zortex::TexHorzAlignCenter, zortex::TexVertAlignMiddle},
    {"colours_and_bold_symbols", {"\\color{red}R{\\color{blue}B}G \\bf\\alpha\\beta"}, "serif",
     false, false, zortex::TexHorzAlignLeft, zortex::TexVertAlignCap},
    {"wide_greek_cjk", {"\xce\x95\xce\xbb\xce\xbb\xce\xb7\xce\xbd\xce\xb9\xce\xba\xce\xac "
                        "{\\fontname{Droid Sans Fallback}\xe4\xb8\xad\xe6\x96\x87}"},
     "DejaVu Sans", false, true, zortex::TexHorzAlignLeft, zortex::TexVertAlignBaseline},
};

// Seven cases times three angles give 21 tests, named like scripts_90.
INSTANTIATE_TEST_SUITE_P(Labels, InkInsideLayout,
                         ::testing::Combine(::testing::ValuesIn(kCases),
                                            ::testing::Values(0.0, 30.0, 90.0)),
                         [](const ::testing::TestParamInfo<std::tuple<InkCase, double>>& info) {
                           // The angle is truncated to an integer so the test name holds only
                           // digits.
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  std::to_string(static_cast<int>(std::get<1>(info.param)));
                         });

// Alignment lines meet the ink where they should: the cap line at the top of an H, the
// baseline at its foot.
TEST(InkAlignment, CapAndBaselineMeetTheGlyph) {
  FontRegistry registry;
  // Cap alignment puts the anchor on the H's top edge. Baseline alignment puts it just below the
  // glyph's last row, because row maxY covers [maxY, maxY + 1).
  for (zortex::TexTextVertAlign vert : {zortex::TexVertAlignCap, zortex::TexVertAlignBaseline}) {
    InkCase c{"H", {"H"}, "DejaVu Sans", false, false, zortex::TexHorzAlignLeft, vert};
    Drawn d = draw(registry, settingsFor(c, 0));
    ASSERT_GT(d.ink.pixels, 0);
    if (vert == zortex::TexVertAlignCap) {
      EXPECT_NEAR(d.ink.minY, d.anchorY, 1) << "cap line";
    } else {
      EXPECT_NEAR(d.ink.maxY + 1, d.anchorY, 1) << "baseline";
    }
  }
}

// Positive angles turn counterclockwise on the y-down canvas: at 90 degrees the text runs up
// from the anchor, at -90 down.
TEST(InkAlignment, RotationTurnsCounterclockwise) {
  FontRegistry registry;
  InkCase c{"run", {"HHHHHHHH"}, "DejaVu Sans", false, false, zortex::TexHorzAlignLeft,
            zortex::TexVertAlignBaseline};
  Drawn up = draw(registry, settingsFor(c, 90));
  // The eight H's must reach well over 60 pixels above the anchor and never drop below it by more
  // than the slack.
  EXPECT_LT(up.ink.minY, up.anchorY - 60);
  EXPECT_LE(up.ink.maxY, up.anchorY + kSlack);
  EXPECT_LE(up.ink.maxX, up.anchorX + kSlack);  // the glyph tops point left
  Drawn down = draw(registry, settingsFor(c, -90));
  // At -90 the same run must extend downward from the anchor and stay to its right.
  EXPECT_GT(down.ink.maxY, down.anchorY + 60);
  EXPECT_GE(down.ink.minY, down.anchorY - kSlack);
  EXPECT_GE(down.ink.minX, down.anchorX - kSlack);
}

}  // namespace
