// How markup becomes runs: script arguments, group scoping of style, size and colour, symbol
// fonts, deep nesting and lines the string utility drops. Fake metrics: every character is 10
// units wide and the point scale is 1, so at size 10 a script sits 5 units off the baseline.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tex/interpreter.h"
#include "tex/markup_walker.h"
#include "tex/validate_sink.h"
#include "tex/parser.h"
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

struct ScriptCase {
  const char* markup;
  std::vector<Run> expected;
};

void PrintTo(const ScriptCase& c, std::ostream* os) { *os << c.markup; }

class ScriptArguments : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(ScriptArguments, TakeOneCharacterSymbolOrBracedGroup) {
  NarrowLabel label;
  const auto items = label.draw({GetParam().markup});
  EXPECT_FALSE(label.failed);
  EXPECT_TRUE(label.warner.records.empty());
  EXPECT_EQ(describe(runs(items)), describe(GetParam().expected)) << GetParam().markup;
}

INSTANTIATE_TEST_SUITE_P(
    Markup, ScriptArguments,
    ::testing::Values(
        ScriptCase{"x^2", {{"x", 0, 0, 10}, {"2", 10, -5, 8}}},
        // Only the first character is the argument; the next one is back on the baseline.
        ScriptCase{"x^23", {{"x", 0, 0, 10}, {"2", 10, -5, 8}, {"3", 20, 0, 10}}},
        ScriptCase{"x^{23}", {{"x", 0, 0, 10}, {"23", 10, -5, 8}}},
        // A space is a character like any other.
        ScriptCase{"x^ 2", {{"x", 0, 0, 10}, {" ", 10, -5, 8}, {"2", 20, 0, 10}}},
        ScriptCase{"x_2", {{"x", 0, 0, 10}, {"2", 10, 5, 8}}},
        // The escaped backslash is one character argument.
        ScriptCase{"x^\\\\y", {{"x", 0, 0, 10}, {"\\", 10, -5, 8}, {"y", 20, 0, 10}}},
        // A symbol is the whole argument (drawn from "Symbol" by its code, 'a' for alpha).
        ScriptCase{"x^\\alpha y", {{"x", 0, 0, 10}, {"a", 10, -5, 8}, {" y", 20, 0, 10}}},
        // Both scripts start where x ends; the rest starts after the wider one.
        ScriptCase{"x^2_i y", {{"x", 0, 0, 10}, {"2", 10, -5, 8}, {"i", 10, 5, 8}, {" y", 20, 0, 10}}},
        // Script baselines inside a script come from the size before it shrank.
        ScriptCase{"x^{a^b}c", {{"x", 0, 0, 10}, {"a", 10, -5, 8}, {"b", 20, -10, 6}, {"c", 30, 0, 10}}},
        // A line feed between the script and its argument starts a new line; the script waits.
        ScriptCase{"x^\n2", {{"x", 0, 0, 10}, {"2", 0, 6, 8}}}));

TEST(ScriptSizes, ShrinkForThreeLevelsThenStay) {
  NarrowLabel label;
  const auto items = label.draw({"x^{a^{b^{c^d}}}"});
  ASSERT_EQ(items.size(), 5u);
  const double sizes[] = {10, 8, 6, 4, 4};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(items[i].font.size, sizes[i]) << items[i].text;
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

TEST(ScriptWithoutArgument, TakesTheFirstTokenOfTheNextLine) {
  NarrowLabel label;
  const auto items = label.draw({"x^", "2y"});
  EXPECT_FALSE(label.failed);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[1].text, "2");
  EXPECT_EQ(items[1].font.size, 8);
  EXPECT_EQ(items[2].text, "y");
  EXPECT_EQ(items[2].font.size, 10);
}

struct StyleCase {
  const char* markup;
  // For each run: text, weight, angle, size, font name.
  std::vector<std::string> texts;
  std::vector<FontRecord> fonts;
};

void PrintTo(const StyleCase& c, std::ostream* os) { *os << c.markup; }

class GroupScoping : public ::testing::TestWithParam<StyleCase> {};

TEST_P(GroupScoping, ChangesEndWithTheirGroup) {
  NarrowLabel label;
  const auto items = label.draw({GetParam().markup});
  EXPECT_FALSE(label.failed);
  ASSERT_EQ(items.size(), GetParam().texts.size()) << texts(items);
  for (std::size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(items[i].text, GetParam().texts[i]);
    const FontRecord& want = GetParam().fonts[i];
    EXPECT_EQ(items[i].font.name, want.name) << items[i].text;
    EXPECT_EQ(items[i].font.size, want.size) << items[i].text;
    EXPECT_EQ(items[i].font.weight, want.weight) << items[i].text;
    EXPECT_EQ(items[i].font.angle, want.angle) << items[i].text;
  }
}

const FontRecord kPlain{"Helvetica", 10, 1, 0};
const FontRecord kBold{"Helvetica", 10, 3, 0};
const FontRecord kItalic{"Helvetica", 10, 1, 1};
const FontRecord kBoldItalic{"Helvetica", 10, 3, 1};

INSTANTIATE_TEST_SUITE_P(
    Markup, GroupScoping,
    ::testing::Values(
        // A blank after a command name is text.
        StyleCase{"{\\bf a}b", {" a", "b"}, {kBold, kPlain}},
        StyleCase{"\\bf{a}b", {"a", "b"}, {kBold, kBold}},
        StyleCase{"\\bf\\it x", {" x"}, {kBoldItalic}},
        StyleCase{"\\it\\bf x", {" x"}, {kBoldItalic}},
        StyleCase{"\\bf\\rm x", {" x"}, {kPlain}},
        StyleCase{"\\it\\sl x", {" x"}, {{"Helvetica", 10, 1, 2}}},
        StyleCase{"a{\\fontsize{20}b}c", {"a", "b", "c"}, {kPlain, {"Helvetica", 20, 1, 0}, kPlain}},
        StyleCase{"{\\fontname{Courier New}a}b", {"a", "b"}, {{"Courier New", 10, 1, 0}, kPlain}}));

TEST(GroupScoping, GroupsSpanLines) {
  NarrowLabel label;
  const auto items = label.draw({"{\\bf a", "b}c"});
  EXPECT_FALSE(label.failed);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].font.weight, 3);
  EXPECT_EQ(items[1].font.weight, 3);
  EXPECT_EQ(items[2].font.weight, 1);
}

TEST(GroupScoping, ColourAppliesToItsGroupOnly) {
  NarrowLabel label;
  const auto items = label.draw({"a\\color{red}b{\\color{blue}c}d"});
  ASSERT_EQ(texts(items), "[a][b][c][d]");
  EXPECT_FALSE(items[0].hasColor);
  EXPECT_TRUE(items[1].hasColor);
  EXPECT_EQ(items[1].red, 1.0);
  EXPECT_EQ(items[1].blue, 0.0);
  EXPECT_TRUE(items[2].hasColor);
  EXPECT_EQ(items[2].red, 0.0);
  EXPECT_EQ(items[2].blue, 1.0);
  EXPECT_TRUE(items[3].hasColor);
  EXPECT_EQ(items[3].red, 1.0);
  EXPECT_EQ(items[3].blue, 0.0);
}

TEST(FontSize, HintMultiplierScalesTheCommandButNotTheBaseSize) {
  NarrowLabel label;
  label.parser.SetHintMultiplier(2);
  const auto items = label.draw({"a\\fontsize{7}b"});
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].font.size, 10);
  EXPECT_EQ(items[1].font.size, 14);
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

struct SymbolCase {
  bool useTexFonts;
  const char* markup;
  int character;
  const char* fontName;
};

void PrintTo(const SymbolCase& c, std::ostream* os) {
  *os << c.markup << (c.useTexFonts ? " (TeX fonts)" : "");
}

class SymbolModes : public ::testing::TestWithParam<SymbolCase> {};

TEST_P(SymbolModes, DrawTheGlyphInItsOwnFontWithTheSurroundingStyle) {
  const SymbolCase& c = GetParam();
  NarrowLabel label(c.useTexFonts);
  // Bold and 12 points around the symbol: the one-symbol group changes only the font name.
  const std::string markup = std::string("\\bf\\fontsize{12}x") + c.markup + "y";
  const auto items = label.draw({markup});
  EXPECT_FALSE(label.failed);
  ASSERT_EQ(items.size(), 3u) << texts(items);
  EXPECT_EQ(items[1].text, std::string(1, static_cast<char>(c.character)));
  EXPECT_EQ(items[1].font.name, c.fontName);
  EXPECT_EQ(items[1].font.weight, 3);
  EXPECT_EQ(items[1].font.size, 12);
  EXPECT_EQ(items[2].font.name, "Helvetica");
  EXPECT_EQ(items[2].x, 20);  // after one 10-unit x and one 10-unit symbol
}

INSTANTIATE_TEST_SUITE_P(
    Markup, SymbolModes,
    ::testing::Values(SymbolCase{false, "\\alpha", 97, "Symbol"},
                      SymbolCase{false, "\\leq", 163, "Symbol"},
                      SymbolCase{true, "\\alpha", 44, "zorb_cmmi10"},
                      SymbolCase{true, "\\omega", 33, "zora_cmmi10"},
                      SymbolCase{true, "\\nabla", 114, "zora_cmsy10"},
                      SymbolCase{true, "\\spadesuit", 66, "zorb_cmsy10"},
                      // No TeX glyph: drawn from "Symbol" by its Symbol-font code.
                      SymbolCase{true, "\\neq", 185, "Symbol"},
                      SymbolCase{true, "\\ldots", 188, "Symbol"}));

TEST(SymbolModes, EscapesStayInTheCurrentFont) {
  NarrowLabel label(true);
  const auto items = label.draw({"\\{\\}\\^\\_\\\\"});
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].text, "{}^_\\");
  EXPECT_EQ(items[0].font.name, "Helvetica");
}

// A TeX-font glyph does not add its font's vertical metrics to the line; a "Symbol" glyph does.
TEST(SymbolModes, TexFontGlyphsAreMeasuredWithoutVerticalMetrics) {
  NarrowLabel tex(true);
  NarrowLabel symbol(false);
  const TexRect texBox = tex.extent({"a{\\fontsize{40}\\alpha}"});
  const TexRect symbolBox = symbol.extent({"a{\\fontsize{40}\\alpha}"});
  EXPECT_EQ(texBox.top, -8);      // ascent of the 10-point text
  EXPECT_EQ(symbolBox.top, -32);  // ascent of the 40-point symbol
  EXPECT_EQ(texBox.right, 20);
  EXPECT_EQ(symbolBox.right, 20);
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
