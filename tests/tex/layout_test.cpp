// Layout where it takes code to say: line tables, runs, how a label whose markup cannot be
// interpreted is reported and laid out as plain text, and hostile numbers. Where scripts and
// lines go and how lines and the block are aligned are cases of the markup fixture,
// tests/data/tex/markup_cases.tsv. Unless a test says otherwise the fake metrics give, at size
// 10 and point scale 1: width 10 per character, ascent 8, descent 2, cap height 7, line spacing
// 12; so a single line spans -8..2 and later lines advance by 12.

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "tex/interpreter.h"
#include "tex/parser.h"
#include "tex/support/label_harness.h"

namespace zortex {
namespace testing {
namespace {

using Items = std::vector<DrawnItem<char>>;

std::string at(const Items& items) {
  std::string out;
  for (const auto& item : items) {
    out += "[" + item.text + " " + std::to_string(item.x) + "," + std::to_string(item.y) + "]";
  }
  return out;
}

TEST(LineTable, LabelsBeyondTwentyFiveLinesGetTheirOwnTable) {
  for (int lines : {24, 25, 26, 40}) {
    NarrowLabel label;
    std::vector<std::string> text;
    for (int i = 0; i < lines; ++i) text.push_back(std::string(1, static_cast<char>('a' + i % 26)));
    const Items items = label.draw(text);
    ASSERT_EQ(static_cast<int>(items.size()), lines);
    for (int i = 0; i < lines; ++i) EXPECT_EQ(items[i].y, 12 * i) << "line " << i << " of " << lines;
    // And a short label measured after a long one reads its own lines.
    EXPECT_EQ(at(label.draw({"a", "b"})), "[a 0,0][b 0,12]");
  }
}

TEST(LineTable, InlineStorageServesUpToTwentyFiveLines) {
  NarrowStrUtil strUtil;
  NarrowWarner warner;
  NarrowMetrics metrics;
  FontInfoTemplate<char, std::string> font;
  font.setName("Helvetica");
  font.setSize(10);
  TexInterpreter<char, std::string> interpreter(&strUtil, &warner, false);
  std::vector<std::string> text(26, "a");
  std::vector<char*> lines;
  for (auto& line : text) lines.push_back(&line[0]);
  bool failed = false;
  int dx = 0;
  int dy = 0;
  interpreter.computeAlignmentOffsets(&metrics, lines.data(), 25, true, &font, TexHorzAlignLeft,
                                      TexVertAlignBaseline, &failed, &dx, &dy);
  EXPECT_TRUE(interpreter.lineTable.usesInlineStorage());
  interpreter.computeAlignmentOffsets(&metrics, lines.data(), 26, true, &font, TexHorzAlignLeft,
                                      TexVertAlignBaseline, &failed, &dx, &dy);
  EXPECT_FALSE(interpreter.lineTable.usesInlineStorage());
  EXPECT_EQ(interpreter.lineTable.baseline(25), interpreter.lineTable.baseline(0) + 25 * 12);
  interpreter.computeAlignmentOffsets(&metrics, lines.data(), 3, true, &font, TexHorzAlignLeft,
                                      TexVertAlignBaseline, &failed, &dx, &dy);
  EXPECT_TRUE(interpreter.lineTable.usesInlineStorage());
}

TEST(Runs, AreHandedOverAtOneHundredTwentyFiveCharacters) {
  NarrowLabel label;
  const Items items = label.draw({std::string(300, 'a')});
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].text.size(), 125u);
  EXPECT_EQ(items[1].text.size(), 125u);
  EXPECT_EQ(items[2].text.size(), 50u);
  EXPECT_EQ(items[1].x, 1250);
  EXPECT_EQ(items[2].x, 2500);
}

TEST(Runs, ArePlacedByTheWidthOfTheWholeRun) {
  NarrowLabel label;
  // A kerning-like metrics object: a string is one unit wider than its characters.
  label.metrics.stringWidth = [](const std::string& s) { return 10 * static_cast<int>(s.size()) + 1; };
  // The superscript starts after the run "ab" (21), not after a + b measured alone (22).
  EXPECT_EQ(at(label.draw({"ab^2"})), "[ab 0,0][2 21,-5]");
  // The measuring pass adds character widths: the line is 33 wide.
  LabelOptions right;
  right.horzAlign = TexHorzAlignRight;
  EXPECT_EQ(label.draw({"ab^2"}, right)[0].x, -33);
}

struct FailureCase {
  std::vector<std::string> lines;
  // Expected warnings in order: slot 2 carries the line, slot 3 the reason and the joined text.
  std::vector<WarningRecord<char>> warnings;
};

void PrintTo(const FailureCase& c, std::ostream* os) {
  for (const auto& line : c.lines) *os << "\"" << line << "\" ";
}

const char kUnable[] = "Unable to interpret TeX string \"%s\"";
const char kReasonFormat[] = "%s in TeX text string: \n'%s'";

class UninterpretableMarkup : public ::testing::TestWithParam<FailureCase> {};

TEST_P(UninterpretableMarkup, IsReportedOnceAndLaidOutAsPlainText) {
  const FailureCase& c = GetParam();
  NarrowLabel label;
  const Items items = label.draw(c.lines);
  EXPECT_TRUE(label.failed);
  ASSERT_EQ(label.warner.records.size(), c.warnings.size());
  for (std::size_t i = 0; i < c.warnings.size(); ++i) {
    const auto& got = label.warner.records[i];
    const auto& want = c.warnings[i];
    EXPECT_EQ(got.slot, want.slot);
    EXPECT_EQ(got.format, want.format);
    EXPECT_EQ(got.reason, want.reason);
    EXPECT_EQ(got.text, want.text);
  }
  // One item per line, the caller's own text, on the plain-text baselines.
  ASSERT_EQ(items.size(), c.lines.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(items[i].text, c.lines[i]);
    EXPECT_FALSE(items[i].ownsText);
    EXPECT_EQ(items[i].x, 0);
    EXPECT_EQ(items[i].y, static_cast<int>(12 * i));
    EXPECT_EQ(items[i].font, (FontRecord{"Helvetica", 10, 1, 0}));
  }

  // Asked again with the flag still set, the label is plain text straight away, silently.
  const std::size_t warned = label.warner.records.size();
  const Items again = label.drawCurrent();
  EXPECT_EQ(label.warner.records.size(), warned);
  EXPECT_EQ(at(again), at(items));
}

INSTANTIATE_TEST_SUITE_P(
    Layout, UninterpretableMarkup,
    ::testing::Values(
        FailureCase{{"}"}, {{3, kReasonFormat, "unmatched '}'", "}"}}},
        FailureCase{{"{"}, {{3, kReasonFormat, "incomplete command", "{"}}},
        FailureCase{{"a", "}b", "c"}, {{3, kReasonFormat, "unmatched '}'", "a\n}b\nc"}}},
        FailureCase{{"x^2", "{y"}, {{3, kReasonFormat, "incomplete command", "x^2\n{y"}}},
        FailureCase{{"x^^2"}, {{3, kReasonFormat, "incomplete command", "x^^2"}}},
        // An unknown command is reported with its line; the pass adds nothing once the groups
        // close cleanly, and a reason when they do not.
        FailureCase{{"a", "\\foo"}, {{2, kUnable, "", "\\foo"}}},
        FailureCase{{"{\\foo"},
                    {{2, kUnable, "", "{\\foo"}, {3, kReasonFormat, "incomplete command", "{\\foo"}}}));

struct JoinCase {
  std::vector<std::string> lines;
  std::string expected;
};

void PrintTo(const JoinCase& c, std::ostream* os) { *os << c.lines.size() << " lines"; }

class WarningText : public ::testing::TestWithParam<JoinCase> {};

TEST_P(WarningText, QuotesAtMostTwoHundredCharactersOfTheLines) {
  NarrowLabel label;
  label.draw(GetParam().lines);
  ASSERT_EQ(label.warner.records.size(), 1u);
  EXPECT_EQ(label.warner.records[0].text, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Layout, WarningText,
    ::testing::Values(
        JoinCase{{"}" + std::string(299, 'a'), "b"}, "}" + std::string(199, 'a')},
        JoinCase{{std::string(150, 'a'), std::string(100, 'b') + "}", "c"},
                 std::string(150, 'a') + "\n" + std::string(50, 'b')},
        // Exactly used up: no line feed follows.
        JoinCase{{"}" + std::string(199, 'a'), "b"}, "}" + std::string(199, 'a')},
        JoinCase{{"}", "", "x"}, "}\n\nx"},
        JoinCase{{"}", nullLineMarker(), "x"}, "}\n\nx"}));

TEST(PlainText, IsMeasuredAsTheCallerWroteIt) {
  NarrowLabel label;
  LabelOptions literal;
  literal.interpret = false;
  label.strUtil.copyLines = {"x^2"};
  const Items items = label.draw({"x^2", "\\alpha"}, literal);
  EXPECT_FALSE(label.failed);
  EXPECT_TRUE(label.warner.records.empty());
  ASSERT_EQ(at(items), "[x^2 0,0][\\alpha 0,12]");
  EXPECT_TRUE(items[0].ownsText);  // prepareString handed back a copy
  EXPECT_FALSE(items[1].ownsText);
  // Both passes measure the whole lines in the base font.
  int wholeLines = 0;
  for (const std::string& text : label.metrics.measured) wholeLines += text == "x^2" || text == "\\alpha";
  EXPECT_EQ(wholeLines, 2);
}

// --- Null lines, empty labels, hostile numbers ---

TEST(NullLines, AreEmptyLinesInEveryPass) {
  for (bool interpret : {true, false}) {
    NarrowLabel withNull;
    NarrowLabel withEmpty;
    LabelOptions options;
    options.interpret = interpret;
    options.vertAlign = TexVertAlignTop;
    options.horzAlign = TexHorzAlignCenter;
    const Items a = withNull.draw({"ab", nullLineMarker(), "c"}, options);
    const Items b = withEmpty.draw({"ab", "", "c"}, options);
    // The empty line yields an empty item when drawn as plain text; a missing line none.
    Items visibleB;
    for (const auto& item : b) {
      if (!item.text.empty()) visibleB.push_back(item);
    }
    EXPECT_EQ(at(a), at(visibleB)) << (interpret ? "interpreted" : "plain");
    const TexRect ra = withNull.extent({"ab", nullLineMarker(), "c"}, options);
    const TexRect rb = withEmpty.extent({"ab", "", "c"}, options);
    EXPECT_EQ(ra.top, rb.top);
    EXPECT_EQ(ra.left, rb.left);
    EXPECT_EQ(ra.bottom, rb.bottom);
    EXPECT_EQ(ra.right, rb.right);
    EXPECT_FALSE(withNull.failed);
  }
}

TEST(EmptyLabels, MeasureAsAZeroSizedBlockAtTheAnchor) {
  for (int count : {0, -1, -1000}) {
    for (int vert = 0; vert <= 4; ++vert) {
      NarrowLabel label;
      LabelOptions options;
      options.vertAlign = static_cast<TexTextVertAlign>(vert);
      options.horzAlign = TexHorzAlignCenter;
      // Something large first, so leftovers would show.
      label.extent({"\\fontsize{40}wide text", "second line"}, options);
      TexRect rect{-7, -7, -7, -7};
      label.parser.GetZorTexExtent(&label.metrics, label.lines(), count, true, &label.font,
                                   TexHorzAlignCenter, static_cast<TexTextVertAlign>(vert),
                                   &label.failed, 0.0, &rect);
      EXPECT_EQ(rect.top, 0);
      EXPECT_EQ(rect.left, 0);
      EXPECT_EQ(rect.bottom, 0);
      EXPECT_EQ(rect.right, 0);
      double xs[4];
      double ys[4];
      label.parser.GetZorTexRotatedBoundingRectangle(&label.metrics, label.lines(), count, true,
                                                     &label.font, TexHorzAlignCenter,
                                                     static_cast<TexTextVertAlign>(vert),
                                                     &label.failed, 0.0, 0.0, xs, ys);
      for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(xs[k], 0.0);
        EXPECT_EQ(ys[k], 0.0);
      }
      TexReal_point3 anchor{5.0, 6.0, 0.0};
      TexPackageTemplate<char, std::string> stale{};
      TexPackageTemplate<char, std::string>* package = &stale;
      label.parser.CreateZorTexPackageForDrawing(label.lines(), count, true, &label.metrics,
                                                 &label.font, TexHorzAlignCenter,
                                                 static_cast<TexTextVertAlign>(vert), &label.failed,
                                                 0.0, &anchor, &package);
      EXPECT_EQ(package, nullptr);
      EXPECT_FALSE(label.failed);
      EXPECT_TRUE(label.warner.records.empty());
    }
  }
}

// Metrics whose answers do not depend on the size, so that extreme sizes and widths reach the
// layout unchanged.
class ConstantMetrics : public AbstractFontMetricsTemplate<char, std::string> {
 public:
  double pointScale = 1.0;
  int ascent = 8;
  int descent = 2;
  int height = 9;
  int spacing = 12;
  int width = 10;
  int xWidth = 10;  // width of 'x'
  std::vector<double> sizes;

  void setFont(FontInfoTemplate<char, std::string>* font) override { sizes.push_back(font->getPointSize()); }
  double getPointScale() override { return pointScale; }
  int getHeight() override { return height; }
  int getDescent() override { return descent; }
  int getStringWidth(const std::string& text) override {
    long long total = 0;
    for (char c : text) total += c == 'x' ? xWidth : width;
    if (total > INT_MAX) return INT_MAX;
    if (total < INT_MIN) return INT_MIN;
    return static_cast<int>(total);
  }
  int getAscent() override { return ascent; }
  int getLineSpacing() override { return spacing; }
};

class HostileNumbers : public ::testing::Test {
 protected:
  NarrowStrUtil strUtil;
  NarrowWarner warner;
  ConstantMetrics metrics;
  FontInfoTemplate<char, std::string> font;
  ZorTexParser parser{&strUtil, &warner, false};
  bool failed = false;
  std::vector<std::string> text;
  std::vector<char*> lines;

  HostileNumbers() {
    font.setName("Helvetica");
    font.setSize(10);
  }

  void setLines(const std::vector<std::string>& markup) {
    text = markup;
    lines.clear();
    for (auto& line : text) lines.push_back(&line[0]);
  }

  Items draw(const std::vector<std::string>& markup, double anchorX = 0.0, double anchorY = 0.0,
             double angle = 0.0, TexTextHorzAlign horz = TexHorzAlignLeft) {
    setLines(markup);
    TexReal_point3 anchor{anchorX, anchorY, 0.0};
    TexPackageTemplate<char, std::string>* package = nullptr;
    parser.CreateZorTexPackageForDrawing(lines.data(), static_cast<int>(lines.size()), true,
                                         &metrics, &font, horz, TexVertAlignBaseline, &failed,
                                         angle, &anchor, &package);
    Items items;
    for (auto* item = package; item != nullptr; item = item->next) {
      items.push_back({item->text, item->x, item->y,
                       FontRecord{item->fontInfo->getName(), item->fontInfo->getPointSize(), 0, 0},
                       item->hasColor, 0, 0, 0, item->ownsText});
    }
    parser.DestroyZorTexPackage(package);
    return items;
  }

  TexRect extent(const std::vector<std::string>& markup, double angle = 0.0,
                 TexTextHorzAlign horz = TexHorzAlignLeft) {
    setLines(markup);
    TexRect rect{-7, -7, -7, -7};
    parser.GetZorTexExtent(&metrics, lines.data(), static_cast<int>(lines.size()), true, &font,
                           horz, TexVertAlignBaseline, &failed, angle, &rect);
    return rect;
  }
};

TEST_F(HostileNumbers, FontSizeTimesHintMultiplierSaturates) {
  struct Case {
    int multiplier;
    const char* markup;
    double size;
  };
  const Case cases[] = {{2, "\\fontsize{2147483647}a", 2147483647.0},
                        {-2, "\\fontsize{2147483647}a", -2147483648.0},
                        {INT_MIN, "\\fontsize{-1}a", 2147483647.0},
                        {INT_MAX, "\\fontsize{-99999999999}a", -2147483648.0},
                        {3, "\\fontsize{5}a", 15.0}};
  for (const Case& c : cases) {
    parser.SetHintMultiplier(c.multiplier);
    const Items items = draw({c.markup});
    ASSERT_EQ(items.size(), 1u) << c.markup;
    EXPECT_EQ(items[0].font.size, c.size) << c.markup << " x " << c.multiplier;
  }
  EXPECT_FALSE(failed);
}

TEST_F(HostileNumbers, ScriptsOfExtremeSizesShrinkWithoutOverflow) {
  const Items items = draw({"\\fontsize{-2147483648}x^2", "\\fontsize{2147483647}x_2"});
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[1].font.size, -1717986918.0);  // (size * 4) / 5, truncated
  EXPECT_EQ(items[3].font.size, 1717986917.0);
}

TEST_F(HostileNumbers, HugeNominalHeightsSaturateBaselines) {
  // Nominal height INT_MAX: a new line moves the baseline to the end of the range.
  Items items = draw({"\\fontsize{2147483647}a\\newline b"});
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[1].y, INT_MAX);
  // Nominal height INT_MAX, half of it 1073741823; positions pass through single precision,
  // which rounds that to 2^30.
  metrics.pointScale = 1e300;
  items = draw({"x^2_3"});
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[1].y, -1073741824);
  EXPECT_EQ(items[2].y, 1073741824);
  metrics.pointScale = -1e300;  // nominal height INT_MIN, halved downwards
  items = draw({"x^2_3"});
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[1].y, 1073741824);
  EXPECT_EQ(items[2].y, -1073741824);
  metrics.pointScale = std::numeric_limits<double>::quiet_NaN();
  items = draw({"x^2\\newline y"});
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[1].y, 0);
  EXPECT_EQ(items[2].y, 0);
  EXPECT_FALSE(failed);
}

TEST_F(HostileNumbers, ExtremeWidthsSaturatePenAndExtent) {
  metrics.xWidth = INT_MAX;
  Items items = draw({"x{}y"});
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[1].x, INT_MAX);
  EXPECT_EQ(extent({"xy"}).right, INT_MAX);
  // Centring a block INT_MAX wide: offset -(INT_MAX + 1) / 2, exactly.
  EXPECT_EQ(extent({"xy"}, 0.0, TexHorzAlignCenter).left, -1073741824);
  EXPECT_EQ(extent({"xy"}, 0.0, TexHorzAlignCenter).right, INT_MAX - 1073741824);
  EXPECT_EQ(extent({"xy"}, 0.0, TexHorzAlignRight).left, -INT_MAX);

  metrics.xWidth = INT_MIN;
  items = draw({"x{}y"});
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[1].x, INT_MIN);
  EXPECT_EQ(extent({"xy"}, 0.0, TexHorzAlignRight).left, 0);
  EXPECT_FALSE(failed);
}

TEST_F(HostileNumbers, ExtremeVerticalMetricsSaturate) {
  metrics.ascent = INT_MIN;
  TexRect rect = extent({"a"});
  EXPECT_EQ(rect.top, INT_MAX);
  metrics.ascent = 8;
  metrics.height = INT_MIN;
  metrics.descent = INT_MAX;
  rect = extent({"a", "b"});
  EXPECT_EQ(rect.top, -8);
  EXPECT_EQ(rect.bottom, INT_MAX - 8);
  EXPECT_FALSE(failed);
}

TEST_F(HostileNumbers, ExtremeBaseSizesAndAnchorsAreClamped) {
  const struct {
    double size;
    double expected;
  } sizes[] = {{1e300, 2147483647.0},
               {-1e300, -2147483648.0},
               {std::numeric_limits<double>::quiet_NaN(), 0.0},
               {12.9, 12.0},
               {-12.9, -12.0}};
  for (const auto& c : sizes) {
    font.setSize(c.size);
    const Items items = draw({"a"});
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].font.size, c.expected) << c.size;
  }
  font.setSize(10);
  Items items = draw({"a"}, 1e300, -1e300);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].x, INT_MAX);
  EXPECT_EQ(items[0].y, INT_MIN);
  items = draw({"a"}, std::numeric_limits<double>::quiet_NaN(), -3.7);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].x, 0);
  EXPECT_EQ(items[0].y, -3);
}

TEST_F(HostileNumbers, RotatedHugeBoxesSaturateTheExtent) {
  metrics.xWidth = INT_MAX;
  // About INT_MAX wide and high: turned by 45 degrees a corner lies 1.41 INT_MAX out.
  EXPECT_EQ(extent({"\\fontsize{2147483647}x\\newline x"}, 45.0).right, INT_MAX);
  EXPECT_EQ(extent({"\\fontsize{2147483647}x\\newline x"}, 225.0).left, INT_MIN);
  const TexRect nan = extent({"x"}, std::numeric_limits<double>::quiet_NaN());
  // A NaN angle rotates every corner to NaN, read as 0; the extent still grows past them.
  EXPECT_EQ(nan.top, -3);
  EXPECT_EQ(nan.left, -3);
  EXPECT_EQ(nan.bottom, 3);
  EXPECT_EQ(nan.right, 3);
}

}  // namespace
}  // namespace testing
}  // namespace zortex
