// How markup becomes runs, where it takes code to say: scripts without an argument, when fonts
// reach the metrics, deep nesting and lines the string utility drops. The cases that are a label
// and its layout (script arguments and sizes, group scoping of style, size and colour, symbol
// fonts) are in the markup fixture, tests/data/tex/markup_cases.tsv. Fake metrics: every
// character is 10 units wide and the point scale is 1, so at size 10 a script sits 5 units off
// the baseline.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tex/interpreter.h"
#include "tex/markup_walker.h"
#include "tex/parser.h"
#include "tex/validate_sink.h"
#include "tex/support/label_harness.h"

namespace zortex {
namespace testing {
namespace {

struct Run {
  std::string text;
  int x;
  int y;
  double size;
};

std::vector<Run> runs(const std::vector<DrawnItem<char>>& items) {
  std::vector<Run> out;
  for (const auto& item : items) out.push_back({item.text, item.x, item.y, item.font.size});
  return out;
}

std::string describe(const std::vector<Run>& runs) {
  std::string out;
  for (const Run& r : runs) {
    out += "[" + r.text + " @" + std::to_string(r.x) + "," + std::to_string(r.y) + " size " +
           std::to_string(static_cast<int>(r.size)) + "]";
  }
  return out;
}

// A script followed by another script, a command or '}' has no argument: the line fails
// without a warning of its own, and the label reports it once as an incomplete command.
class ScriptWithoutArgument : public ::testing::TestWithParam<const char*> {};

TEST_P(ScriptWithoutArgument, FailsTheLineSilentlyAndTheLabelOnce) {
  const char* markup = GetParam();
  {
    NarrowStrUtil strUtil;
    NarrowWarner warner;
    const TexParserSettings<char, std::string> settings{&strUtil, &warner, false, false, true, 1};
    TexValidateSink<TexSyntaxGroup> sink;
    TexMarkupWalker<char, std::string, TexValidateSink<TexSyntaxGroup>> walker(settings, &warner, sink);
    walker.openRoot();
    EXPECT_EQ(walker.parseLine(0, markup), -1) << markup;
    EXPECT_TRUE(warner.records.empty()) << markup;
    EXPECT_STREQ(walker.failure().reason, "incomplete command");
    // The token that cannot be the argument: the one right after the script.
    EXPECT_EQ(walker.failure().column, 3) << markup;
  }
  NarrowLabel label;
  const auto items = label.draw({markup});
  EXPECT_TRUE(label.failed);
  ASSERT_EQ(label.warner.records.size(), 1u) << markup;
  EXPECT_EQ(label.warner.records[0].slot, 3);
  EXPECT_EQ(label.warner.records[0].reason, "incomplete command");
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].text, markup);  // laid out literally
}

INSTANTIATE_TEST_SUITE_P(Markup, ScriptWithoutArgument,
                         ::testing::Values("x^\\bf 2", "x^^2", "x^_2", "x^}", "x_\\newline 2",
                                           "x^\\fontsize{12}2", "x^\\color{red}2"));

TEST(ScriptWithoutArgument, AtTheEndOfTheLineIsNotALineFailure) {
  NarrowStrUtil strUtil;
  NarrowWarner warner;
  const TexParserSettings<char, std::string> settings{&strUtil, &warner, false, false, true, 1};
  TexValidateSink<TexSyntaxGroup> sink;
  TexMarkupWalker<char, std::string, TexValidateSink<TexSyntaxGroup>> walker(settings, &warner, sink);
  walker.openRoot();
  EXPECT_EQ(walker.parseLine(0, "x^"), 0);
  EXPECT_EQ(walker.depth(), 2);  // the script still waits
  EXPECT_EQ(walker.current()->kind, TexGroupImplicit);
}

TEST(FontChanges, ReachTheMetricsOnlyWhenACharacterNeedsThem) {
  NarrowLabel label;
  label.draw({"{\\bf}{\\it}a"});
  // The root font is set at the start of each pass; the empty groups' styles never are.
  for (const FontRecord& font : label.metrics.fonts) {
    EXPECT_EQ(font.weight, 1);
    EXPECT_EQ(font.angle, 0);
  }
}

TEST(DeepNesting, LaysOutLikeShallowMarkup) {
  NarrowLabel deep;
  NarrowLabel shallow;
  const auto deepItems = deep.draw({"{{{{{{{{x^{{{{2}}}}}}}}}}}}y", "{{{{{{a}}}}}}"});
  const auto shallowItems = shallow.draw({"x^2y", "a"});
  EXPECT_FALSE(deep.failed);
  ASSERT_EQ(describe(runs(deepItems)), describe(runs(shallowItems)));
  EXPECT_EQ(deep.extent({"{{{{{{x}}}}}}"}).right, 10);
  EXPECT_EQ(deep.validate({"{{{{{{{{x}}}}}}}}"}), 0);
}

TEST(DeepNesting, UnclosedDeepGroupsAreReleasedOnFailure) {
  NarrowLabel label;
  const auto items = label.draw({"{{{{{{{{{{x"});
  EXPECT_TRUE(label.failed);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].text, "{{{{{{{{{{x");
}

TEST(PreparedLines, ANullPreparedLineDrawsNothingAndIsNoFailure) {
  NarrowLabel label;
  label.strUtil.nullLines = {"\\foo{"};
  const auto items = label.draw({"a", "\\foo{", "b"});
  EXPECT_FALSE(label.failed);
  EXPECT_TRUE(label.warner.records.empty());
  ASSERT_EQ(texts(items), "[a][b]");
  // The dropped line still takes its line's room.
  EXPECT_EQ(items[1].y, 24);
  EXPECT_EQ(label.validate({"\\foo{"}), 0);
}

}  // namespace
}  // namespace testing
}  // namespace zortex
