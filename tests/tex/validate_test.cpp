// ValidateStrings: whether a label's markup can be interpreted, for 8-bit and 16-bit text.
// It interprets without measuring (no metrics object), so only groups, scripts and commands
// decide; unknown commands are reported through the warner exactly once.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tex/support/label_harness.h"

namespace zortex {
namespace testing {
namespace {

struct ValidateCase {
  std::vector<std::string> lines;
  int expected;
  int warnings;  // "Unable to interpret TeX string \"%s\"" reports
};

const std::vector<ValidateCase>& cases() {
  static const std::vector<ValidateCase> all = {
      {{}, 0, 0},
      {{"plain text"}, 0, 0},
      {{"x^2_i \\alpha \\bf{b}\\it c \\fontsize{12}d\\fontname{Courier}e\\color{red}f\\newline g"}, 0, 0},
      // A group may span lines; a brace too many or too few fails.
      {{"{a", "b}"}, 0, 0},
      {{"a}"}, -1, 0},
      {{"{a"}, -1, 0},
      {{"{a", "b"}, -1, 0},
      {{"{}{{}}"}, 0, 0},
      // A script waiting at the end of a line takes the next line's first token.
      {{"x^"}, -1, 0},
      {{"x^", "2"}, 0, 0},
      {{"x^{2", "3}"}, 0, 0},
      {{"x^\n2"}, 0, 0},
      // A script followed by a script, a command or '}' fails without a warning.
      {{"x^^2"}, -1, 0},
      {{"x^_2"}, -1, 0},
      {{"x^}"}, -1, 0},
      {{"x^\\bf 2"}, -1, 0},
      {{"x^\\newline 2"}, -1, 0},
      {{"{x^}"}, -1, 0},
      // Unknown commands and unreadable arguments warn once with their line.
      {{"\\foo"}, -1, 1},
      {{"a\\fontsize{}b"}, -1, 1},
      {{"\\color{grey}"}, -1, 1},
      {{"{\\foo"}, -1, 1},
      // Interpretation stops at the first failing line: later lines are not read.
      {{"\\foo", "\\bar"}, -1, 1},
      {{"}", "\\foo"}, -1, 0},
      {{"a", "}", "b"}, -1, 0},
      // Escapes are characters, never group or script markup.
      {{"\\{\\}\\^\\_\\\\"}, 0, 0},
  };
  return all;
}

template <class CharT>
class ValidateStringsTest : public ::testing::Test {
 protected:
  using Harness = LabelHarness<CharT, std::basic_string<CharT>>;
};

using CharTypes = ::testing::Types<char, char16_t>;
TYPED_TEST_SUITE(ValidateStringsTest, CharTypes);

TYPED_TEST(ValidateStringsTest, ReturnsWhetherTheMarkupCanBeInterpreted) {
  for (const ValidateCase& c : cases()) {
    typename TestFixture::Harness label;
    ::testing::Message lines;
    for (const std::string& line : c.lines) lines << "\"" << line << "\" ";
    SCOPED_TRACE(lines);
    EXPECT_EQ(label.validate(c.lines), c.expected);
    ASSERT_EQ(static_cast<int>(label.warner.records.size()), c.warnings);
    if (c.warnings > 0) {
      const auto& record = label.warner.records[0];
      EXPECT_EQ(record.slot, 2);
      EXPECT_EQ(record.format, "Unable to interpret TeX string \"%s\"");
      EXPECT_EQ(narrow(record.text), c.lines[0]);
    }
    // Validation measures nothing.
    EXPECT_TRUE(label.metrics.fonts.empty());
    EXPECT_TRUE(label.metrics.measured.empty());
  }
}

TYPED_TEST(ValidateStringsTest, ReadsThePreparedTextOfEachLine) {
  typename TestFixture::Harness label;
  label.strUtil.nullLines = {widen<TypeParam>("\\foo}")};
  EXPECT_EQ(label.validate({"a", "\\foo}", "b"}), 0);
  EXPECT_TRUE(label.warner.records.empty());
  EXPECT_EQ(label.strUtil.prepared, 3);
}

TYPED_TEST(ValidateStringsTest, NullLinesAreEmptyLines) {
  typename TestFixture::Harness label;
  EXPECT_EQ(label.validate({"{a", nullLineMarker(), "b}"}), 0);
  EXPECT_EQ(label.validate({nullLineMarker()}), 0);
  EXPECT_EQ(label.validate({"x^", nullLineMarker(), "2"}), 0);
}

TYPED_TEST(ValidateStringsTest, LeavesTheParserReadyForLayout) {
  typename TestFixture::Harness label;
  const auto before = label.draw({"x^2", "{\\bf y}"});
  EXPECT_EQ(label.validate({"{{{{{{{{", "x^"}), -1);
  EXPECT_EQ(label.validate({"}}}"}), -1);
  const auto after = label.draw({"x^2", "{\\bf y}"});
  EXPECT_FALSE(label.failed);
  ASSERT_EQ(before.size(), after.size());
  for (std::size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(before[i].text, after[i].text);
    EXPECT_EQ(before[i].x, after[i].x);
    EXPECT_EQ(before[i].y, after[i].y);
    EXPECT_EQ(before[i].font, after[i].font);
  }
}

}  // namespace
}  // namespace testing
}  // namespace zortex
