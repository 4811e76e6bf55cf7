// Extents and rotated bounding rectangles of markup labels, checked against hand-computed boxes.

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tex/support/fakes.h"
#include "zortex/zortex.h"

namespace zortex {
namespace {

using testing::NarrowMetrics;
using testing::NarrowStrUtil;
using testing::NarrowWarner;

// Owns the text of a call's lines and hands out the mutable pointer array the entry points take.
class Lines {
 public:
  Lines(std::initializer_list<std::string> lines) : text_(lines) {
    for (auto& s : text_) pointers_.push_back(&s[0]);
    pointers_.push_back(nullptr);  // keeps data() valid for an empty set
  }
  char** data() { return pointers_.data(); }
  int count() const { return static_cast<int>(text_.size()); }

 private:
  std::vector<std::string> text_;
  std::vector<char*> pointers_;
};

// One glyph box of ascent 3 and descent 1 over a width of 10: the smallest block with a first
// line top of -3, a height of 4 and a width of 10.
class BoxMetrics : public NarrowMetrics {
 public:
  int getAscent() override { return 3; }
  int getDescent() override { return 1; }
  int getHeight() override { return 3; }
  int getLineSpacing() override { return 4; }
};

// Vertical metrics that do not grow with the size, so that huge sizes reach the layout
// arithmetic without first overflowing in the metrics object.
class ConstantMetrics : public NarrowMetrics {
 public:
  int getAscent() override { return 8; }
  int getDescent() override { return 2; }
  int getHeight() override { return 9; }
  int getLineSpacing() override { return 12; }
};

struct Corners {
  std::array<double, 4> xs;
  std::array<double, 4> ys;
};

class ExtentTest : public ::testing::Test {
 protected:
  ExtentTest() : parser_(&strUtil_, &warner_, false) {
    font_.setName("Helvetica");
    font_.setSize(10);
    font_.setWeight(TexFontWeightNormal);
    font_.setAngle(TexFontAngleNormal);
  }

  TexRect extent(AbstractFontMetricsTemplate<char, std::string>& metrics, Lines& lines,
                 double angle, TexTextHorzAlign h = TexHorzAlignLeft,
                 TexTextVertAlign v = TexVertAlignBaseline) {
    TexRect rect{-99, -99, -99, -99};
    failed_ = false;
    parser_.GetZorTexExtent(&metrics, lines.data(), lines.count(), true, &font_, h, v, &failed_,
                            angle, &rect);
    return rect;
  }

  Corners corners(AbstractFontMetricsTemplate<char, std::string>& metrics, Lines& lines,
                  double angle, double margin, TexTextHorzAlign h = TexHorzAlignLeft,
                  TexTextVertAlign v = TexVertAlignBaseline) {
    Corners c{};
    c.xs.fill(-99);
    c.ys.fill(-99);
    failed_ = false;
    parser_.GetZorTexRotatedBoundingRectangle(&metrics, lines.data(), lines.count(), true, &font_,
                                              h, v, &failed_, angle, margin, c.xs.data(),
                                              c.ys.data());
    return c;
  }

  NarrowStrUtil strUtil_;
  NarrowWarner warner_;
  ZorTexParser parser_;
  FontInfoTemplate<char, std::string> font_;
  bool failed_ = false;
};

void expectRect(const TexRect& r, int top, int left, int bottom, int right) {
  EXPECT_EQ(r.top, top);
  EXPECT_EQ(r.left, left);
  EXPECT_EQ(r.bottom, bottom);
  EXPECT_EQ(r.right, right);
}

TEST_F(ExtentTest, UnrotatedBoxIsExactAtAngleZero) {
  BoxMetrics metrics;
  Lines lines{"x"};
  expectRect(extent(metrics, lines, 0.0), -3, 0, 1, 10);
  EXPECT_FALSE(failed_);

  // No margin is added and nothing is rounded when the angle is exactly zero.
  Corners c = corners(metrics, lines, 0.0, 0.0);
  EXPECT_EQ(c.xs, (std::array<double, 4>{0, 10, 10, 0}));
  EXPECT_EQ(c.ys, (std::array<double, 4>{1, 1, -3, -3}));
}

TEST_F(ExtentTest, MarginsAtAngleZeroAreNotRounded) {
  BoxMetrics metrics;
  Lines lines{"x"};
  struct Case {
    double margin;
    std::array<double, 4> xs;
    std::array<double, 4> ys;
  };
  const Case cases[] = {
      {2.5, {-2.5, 12.5, 12.5, -2.5}, {3.5, 3.5, -5.5, -5.5}},
      {0.25, {-0.25, 10.25, 10.25, -0.25}, {1.25, 1.25, -3.25, -3.25}},
      // A negative margin shrinks the box.
      {-1.0, {1, 9, 9, 1}, {0, 0, -2, -2}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.margin);
    Corners c = corners(metrics, lines, 0.0, k.margin);
    EXPECT_EQ(c.xs, k.xs);
    EXPECT_EQ(c.ys, k.ys);
  }
}

// Corners with a zero margin (which turns into 1 once the label is rotated) and the extent with
// its one-unit growth per comparison, for quarter turns of the box top -3, left 0, bottom 1,
// right 10. The tiny sine or cosine of a quarter turn held in single precision must round away.
struct RotationCase {
  double angle;
  std::array<double, 4> xs;
  std::array<double, 4> ys;
  TexRect extent;
};

const RotationCase kRotations[] = {
    {90, {2, 2, -4, -4}, {1, -11, -11, 1}, {-14, -6, 4, 5}},
    {180, {1, -11, -11, 1}, {-2, -2, 4, 4}, {-5, -14, 6, 4}},
    {270, {-2, -2, 4, 4}, {-1, 11, 11, -1}, {-4, -5, 14, 6}},
    // A full turn is not "exactly zero": the margin of 1 and the growth rule still apply.
    {360, {-1, 11, 11, -1}, {2, 2, -4, -4}, {-6, -4, 5, 14}},
};

TEST_F(ExtentTest, QuarterTurnsRotateTheWidenedBox) {
  BoxMetrics metrics;
  Lines lines{"x"};
  for (const RotationCase& k : kRotations) {
    SCOPED_TRACE(k.angle);
    Corners c = corners(metrics, lines, k.angle, 0.0);
    EXPECT_EQ(c.xs, k.xs);
    EXPECT_EQ(c.ys, k.ys);
    expectRect(extent(metrics, lines, k.angle), k.extent.top, k.extent.left, k.extent.bottom,
               k.extent.right);
  }
}

TEST_F(ExtentTest, ZeroMarginActsAsOneOnlyWhenRotated) {
  BoxMetrics metrics;
  Lines lines{"x"};
  Corners zero = corners(metrics, lines, 90.0, 0.0);
  Corners one = corners(metrics, lines, 90.0, 1.0);
  EXPECT_EQ(zero.xs, one.xs);
  EXPECT_EQ(zero.ys, one.ys);

  // A negative margin is taken as it is when rotated: the box (1, 0)-(9, -2) turned upright.
  Corners shrunk = corners(metrics, lines, 90.0, -1.0);
  EXPECT_EQ(shrunk.xs, (std::array<double, 4>{0, 0, -2, -2}));
  EXPECT_EQ(shrunk.ys, (std::array<double, 4>{-1, -9, -9, -1}));
}

TEST_F(ExtentTest, RotatedCornersRoundHalvesAwayFromZero) {
  BoxMetrics metrics;
  Lines lines{"x"};
  // At 30 degrees the single-precision sine is exactly 0.5. A margin of -10 puts corner 1 at
  // (0, -9), which turns to x = -4.5: away from zero that is -5 (half-to-even or floor(x+0.5)
  // would give -4).
  Corners c = corners(metrics, lines, 30.0, -10.0);
  EXPECT_EQ(c.xs[1], -5.0);
  EXPECT_EQ(c.ys[1], -8.0);  // -9 * cos 30 = -7.79...
}

TEST_F(ExtentTest, NanAngleIsNotTreatedAsZero) {
  BoxMetrics metrics;
  Lines lines{"x"};
  const double nan = std::numeric_limits<double>::quiet_NaN();
  Corners c = corners(metrics, lines, nan, 0.0);
  for (int k = 0; k < 4; ++k) {
    EXPECT_TRUE(std::isnan(c.xs[k])) << "corner " << k << " x " << c.xs[k];
    EXPECT_TRUE(std::isnan(c.ys[k])) << "corner " << k << " y " << c.ys[k];
  }
  // The extent cannot be meaningful, but it must be answered and must not be the unrotated box.
  TexRect r = extent(metrics, lines, nan);
  EXPECT_FALSE(r.top == -3 && r.left == 0 && r.bottom == 1 && r.right == 10);
}

// The extent follows the alignment offsets: "ab" then "c" at size 10 with the default fake
// metrics (ascent 8, descent 2, cap 7, spacing 12, width 10 a character). The first line's
// correction (descent + ascent - spacing = -2) is part of top, cap and middle alignment.
TEST_F(ExtentTest, AlignmentMovesTheBox) {
  NarrowMetrics metrics;
  struct Case {
    int h;
    int v;
    TexRect one;  // "ab" alone: first line top -8, height 10, width 20
    TexRect two;  // "ab", "c": height 10 + 12
  };
  const Case cases[] = {
      {TexHorzAlignLeft, TexVertAlignBaseline, {-8, 0, 2, 20}, {-8, 0, 14, 20}},
      {TexHorzAlignCenter, TexVertAlignBaseline, {-8, -10, 2, 10}, {-8, -10, 14, 10}},
      {TexHorzAlignRight, TexVertAlignBaseline, {-8, -20, 2, 0}, {-8, -20, 14, 0}},
      {7, 9, {-8, 0, 2, 20}, {-8, 0, 14, 20}},  // unknown values act as left and baseline
      {TexHorzAlignLeft, TexVertAlignTop, {2, 0, 12, 20}, {2, 0, 24, 20}},
      {TexHorzAlignLeft, TexVertAlignCap, {1, 0, 11, 20}, {1, 0, 23, 20}},
      {TexHorzAlignLeft, TexVertAlignMiddle, {-3, 0, 7, 20}, {-9, 0, 13, 20}},
      {TexHorzAlignLeft, TexVertAlignBottom, {-10, 0, 0, 20}, {-22, 0, 0, 20}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << "h " << k.h << " v " << k.v);
    Lines one{"ab"};
    Lines two{"ab", "c"};
    const auto h = static_cast<TexTextHorzAlign>(k.h);
    const auto v = static_cast<TexTextVertAlign>(k.v);
    TexRect r = extent(metrics, one, 0.0, h, v);
    expectRect(r, k.one.top, k.one.left, k.one.bottom, k.one.right);
    r = extent(metrics, two, 0.0, h, v);
    expectRect(r, k.two.top, k.two.left, k.two.bottom, k.two.right);
  }
  EXPECT_TRUE(warner_.records.empty());
}

TEST_F(ExtentTest, LiteralFallbackStillAnswers) {
  NarrowMetrics metrics;
  Lines lines{"ab}"};  // the surplus brace closes the root group
  TexRect r = extent(metrics, lines, 0.0);
  EXPECT_TRUE(failed_);
  // Measured as the literal three characters with the base font.
  expectRect(r, -8, 0, 2, 30);
  ASSERT_EQ(warner_.records.size(), 1u);
  EXPECT_EQ(warner_.records[0].reason, "unmatched '}'");

  warner_.records.clear();
  Corners c = corners(metrics, lines, 90.0, 0.0);
  EXPECT_TRUE(failed_);
  // Box (-1, 3)-(31, -9) turned upright.
  EXPECT_EQ(c.xs, (std::array<double, 4>{3, 3, -9, -9}));
  EXPECT_EQ(c.ys, (std::array<double, 4>{1, -31, -31, 1}));
  EXPECT_EQ(warner_.records.size(), 1u);
}

TEST_F(ExtentTest, AlreadyFailedMeasuresLiterallyWithoutWarning) {
  NarrowMetrics metrics;
  Lines lines{"x^2"};
  TexRect rect{};
  bool failed = true;
  parser_.GetZorTexExtent(&metrics, lines.data(), lines.count(), true, &font_, TexHorzAlignLeft,
                          TexVertAlignBaseline, &failed, 0.0, &rect);
  EXPECT_TRUE(failed);
  expectRect(rect, -8, 0, 2, 30);  // interpreted, x^2 would be 20 wide
  EXPECT_TRUE(warner_.records.empty());
}

TEST_F(ExtentTest, EmptyInputIsAZeroBoxAtTheAnchor) {
  NarrowMetrics metrics;
  Lines earlier{"a long first line", "and a second"};
  for (int v : {TexVertAlignTop, TexVertAlignMiddle, TexVertAlignBottom}) {
    SCOPED_TRACE(v);
    // A previous call must leave nothing behind for an empty one.
    extent(metrics, earlier, 0.0, TexHorzAlignRight, static_cast<TexTextVertAlign>(v));
    Lines none{};
    expectRect(extent(metrics, none, 0.0, TexHorzAlignRight, static_cast<TexTextVertAlign>(v)),
               0, 0, 0, 0);
    EXPECT_FALSE(failed_);

    extent(metrics, earlier, 0.0, TexHorzAlignCenter, static_cast<TexTextVertAlign>(v));
    Corners c = corners(metrics, none, 0.0, 0.0, TexHorzAlignCenter,
                        static_cast<TexTextVertAlign>(v));
    EXPECT_EQ(c.xs, (std::array<double, 4>{0, 0, 0, 0}));
    EXPECT_EQ(c.ys, (std::array<double, 4>{0, 0, 0, 0}));
  }
}

// Sizes and widths at the ends of the int range saturate instead of wrapping around. A group
// opened at size INT_MAX puts its superscript half of that above the baseline: the script's top
// is -(INT_MAX / 2) - 8 exactly.
TEST_F(ExtentTest, HostileSizesAndWidthsSaturate) {
  constexpr int kScriptTop = -(INT_MAX / 2) - 8;
  struct Case {
    const char* label;
    int hint;
    int width;  // of every character
    TexTextHorzAlign h;
    int top;     // 0: only bounded
    int left, right;
  };
  const Case cases[] = {
      {"\\fontsize{99999999999}{x^2}", 1, 10, TexHorzAlignLeft, kScriptTop, 0, 20},
      {"\\fontsize{3}{x^2}", INT_MAX, 10, TexHorzAlignLeft, kScriptTop, 0, 20},
      {"\\fontsize{-1}{x^2}", INT_MIN, 10, TexHorzAlignLeft, kScriptTop, 0, 20},
      // The second line starts 1.4 times INT_MAX below the first: far beyond the int range.
      {"\\fontsize{99999999999}{x^2}\\newline y", 1, 10, TexHorzAlignLeft, kScriptTop, 0, 20},
      {"\\fontsize{-99999999999}{x_2}\\newline y", 1, 10, TexHorzAlignLeft, 0, 0, 20},
      {"\\fontsize{-3}{x^2}", INT_MAX, 10, TexHorzAlignLeft, 0, 0, 20},
      {"abc", 1, INT_MAX, TexHorzAlignRight, -8, -INT_MAX, 0},
      {"a^{bc}_d", 1, INT_MAX, TexHorzAlignLeft, -13, 0, INT_MAX},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.label);
    ConstantMetrics metrics;
    metrics.defaultWidth = k.width;
    parser_.SetHintMultiplier(k.hint);
    Lines lines{k.label};
    TexRect r = extent(metrics, lines, 0.0, k.h);
    EXPECT_FALSE(failed_);
    if (k.top != 0) {
      EXPECT_EQ(r.top, k.top);
      EXPECT_GE(r.bottom, 2);
    } else {
      EXPECT_LE(r.top, -8);
    }
    EXPECT_LE(r.top, r.bottom);
    EXPECT_EQ(r.left, k.left);
    EXPECT_EQ(r.right, k.right);

    // Rotated, the same box still gives corners and an extent in range.
    Corners c = corners(metrics, lines, 90.0, 0.0, k.h);
    for (int i = 0; i < 4; ++i) {
      EXPECT_TRUE(std::isfinite(c.xs[i]));
      EXPECT_TRUE(std::isfinite(c.ys[i]));
    }
    r = extent(metrics, lines, 90.0, k.h);
    EXPECT_LE(r.top, r.bottom);
    EXPECT_LE(r.left, r.right);
  }
  parser_.SetHintMultiplier(1);
  EXPECT_TRUE(warner_.records.empty());
}

TEST_F(ExtentTest, NullLinesMeasureAsEmptyLines) {
  NarrowMetrics metrics;
  std::string first = "ab";
  std::vector<char*> lines{&first[0], nullptr};
  for (bool interpret : {true, false}) {
    SCOPED_TRACE(interpret);
    TexRect rect{};
    bool failed = false;
    parser_.GetZorTexExtent(&metrics, lines.data(), 2, interpret, &font_, TexHorzAlignLeft,
                            TexVertAlignBaseline, &failed, 0.0, &rect);
    EXPECT_FALSE(failed);
    // The empty second line still takes a line advance of 12 below the first.
    expectRect(rect, -8, 0, 14, 20);
  }
}

}  // namespace
}  // namespace zortex
