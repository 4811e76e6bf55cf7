// The string utility and the warner the tool hands the interpreter.

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "str_util.h"
#include "warner.h"

using namespace zorlabel;

namespace {

// A null argument is enough to build a Warner that collects messages. Narrow text is expected back
// as UTF-8, so the byte 0xE9 comes out as 0xC3 0xA9. In the wide case the UTF-16 unit U+4E2D comes
// out as the three bytes E4 B8 AD.
TEST(Warner, FillsInTheLibraryFormats) {
  Warner<char> warner(nullptr);
  warner.warn("Unable to interpret TeX string");
  warner.warnWithText("Unable to interpret TeX string \"%s\"", "\\foo \xe9");
  // The reason fills the first %s and the text fills the second, in that order.
  warner.warnWithReasonAndText("%s in TeX text string: \n'%s'", "unmatched '}'", "a}");
  ASSERT_EQ(warner.messages().size(), 3u);
  EXPECT_EQ(warner.messages()[0], "Unable to interpret TeX string");
  EXPECT_EQ(warner.messages()[1], "Unable to interpret TeX string \"\\foo \xc3\xa9\"");
  EXPECT_EQ(warner.messages()[2], "unmatched '}' in TeX text string: \n'a}'");

  Warner<char16_t> wide(nullptr);
  wide.warnWithReasonAndText("%s in TeX text string: \n'%s'", "incomplete command", u"x^\u4e2d");
  EXPECT_EQ(wide.messages()[0], "incomplete command in TeX text string: \n'x^\xe4\xb8\xad'");
}

TEST(Warner, FormatsCannotReachMissingArguments) {
  // Only %s takes an argument; any other conversion is copied, surplus %s become nothing.
  EXPECT_EQ(formatMessage("%d %n %x 100%% %s %s", {"one"}), "%d %n %x 100% one ");
  // A lone % at the end of the format has nothing after it to convert, so it is kept as written.
  EXPECT_EQ(formatMessage("trailing %", {}), "trailing %");
  // A null format gives an empty message even when arguments are supplied.
  EXPECT_EQ(formatMessage(nullptr, {"x"}), "");
  Warner<char> warner(nullptr);
  // A null text argument becomes an empty substitution.
  warner.warnWithText("%s", nullptr);
  EXPECT_EQ(warner.messages()[0], "");
}

TEST(StrUtil, FindsCharactersAndSpaces) {
  StrUtil<char, std::string> narrow;
  const char text[] = "ab{c}\xe9";
  EXPECT_EQ(narrow.prepareString(text), text);  // the caller's own line
  EXPECT_EQ(narrow.findChar(text, '{'), text + 2);
  EXPECT_EQ(narrow.findChar(text, '}'), text + 4);
  EXPECT_EQ(narrow.findChar(text, 'z'), nullptr);
  // The interpreter passes 8-bit characters sign-extended.
  EXPECT_EQ(narrow.findChar(text, static_cast<char>('\xe9')), text + 5);
  // A null string finds nothing.
  EXPECT_EQ(narrow.findChar(nullptr, 'a'), nullptr);
  for (int ch : {' ', '\t', '\n', '\r', '\f', '\v'}) EXPECT_TRUE(narrow.isSpace(ch)) << ch;
  // Only the six ASCII whitespace codes count as spaces; zero, negative values and both int
  // extremes are all rejected.
  for (int ch : {int{'a'}, 0, -96, -1, 160, INT_MIN, INT_MAX}) EXPECT_FALSE(narrow.isSpace(ch)) << ch;

  StrUtil<char16_t, std::u16string> wide;
  const char16_t units[] = u"\u4e2d{x}";
  // The wide finder compares whole 16-bit units and returns the first match.
  EXPECT_EQ(wide.findChar(units, 0x4E2D), units);
  EXPECT_EQ(wide.findChar(units, '}'), units + 3);
}

}  // namespace
