// Where markup cannot be interpreted: LocateMarkupProblems gives ValidateStrings' answer with
// the line (from 1), the column (the character where the offending token begins, from 1) and the
// reason of each problem, and sends nothing to the warner.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/host_utils.h"
#include "tex/support/label_harness.h"

namespace zortex {
namespace testing {
namespace {

struct Expected {
  int line;
  int column;
  std::string reason;
};

struct ProblemCase {
  std::vector<std::string> lines;
  std::vector<Expected> problems;
};

void PrintTo(const ProblemCase& c, std::ostream* os) {
  for (const auto& line : c.lines) *os << "\"" << line << "\" ";
}

template <class CharT, class String>
void check(const ProblemCase& c) {
  LabelHarness<CharT, String> label;
  label.setLines(c.lines);
  std::vector<TexMarkupProblem> problems{{9, 9, "stale"}};
  const int result = label.parser.LocateMarkupProblems(label.lines(), label.count(), &problems);
  EXPECT_TRUE(label.warner.records.empty());
  EXPECT_EQ(result, label.parser.ValidateStrings(label.lines(), label.count()));
  EXPECT_EQ(result, c.problems.empty() ? 0 : -1);
  ASSERT_EQ(problems.size(), c.problems.size());
  for (std::size_t i = 0; i < problems.size(); ++i) {
    EXPECT_EQ(problems[i].line, c.problems[i].line) << i;
    EXPECT_EQ(problems[i].column, c.problems[i].column) << i;
    EXPECT_EQ(problems[i].reason, c.problems[i].reason) << i;
  }
}

class MarkupProblems : public ::testing::TestWithParam<ProblemCase> {};

TEST_P(MarkupProblems, NarrowPlacesEachProblem) { check<char, std::string>(GetParam()); }
TEST_P(MarkupProblems, WidePlacesEachProblem) { check<char16_t, std::u16string>(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Markup, MarkupProblems,
    ::testing::Values(
        ProblemCase{{"x^2 {\\bf y}", "\\alpha"}, {}},
        ProblemCase{{}, {}},
        ProblemCase{{"{a", "b}"}, {}},
        ProblemCase{{"ab\\foo"}, {{1, 3, "unknown command"}}},
        ProblemCase{{"a}b"}, {{1, 2, "unmatched '}'"}}},
        ProblemCase{{"ok", "a}b"}, {{2, 2, "unmatched '}'"}}},
        ProblemCase{{"a\\fontsize{x}b"}, {{1, 2, "unreadable command argument"}}},
        ProblemCase{{"\\color{grey}"}, {{1, 1, "unreadable command argument"}}},
        // The token that cannot be a script's argument.
        ProblemCase{{"x^^2"}, {{1, 3, "incomplete command"}}},
        ProblemCase{{"ab_\\bf c"}, {{1, 4, "incomplete command"}}},
        // Commands and their arguments count every character they take.
        ProblemCase{{"\\fontsize{12}\\alpha}"}, {{1, 20, "unmatched '}'"}}},
        // Groups still open at the end, outermost first, each where it was opened.
        ProblemCase{{"{a{b", "c"}, {{1, 1, "unmatched '{'"}, {1, 3, "unmatched '{'"}}},
        ProblemCase{{"x^"}, {{1, 2, "incomplete command"}}},
        ProblemCase{{"ab", "x_{c"}, {{2, 3, "unmatched '{'"}}},
        ProblemCase{{"{\\bf a", "x^"}, {{1, 1, "unmatched '{'"}, {2, 2, "incomplete command"}}},
        // A line that stops the reading is the problem; the groups it leaves open are not.
        ProblemCase{{"{a\\foo"}, {{1, 3, "unknown command"}}},
        // Reading stops at the first line that fails.
        ProblemCase{{"a}", "\\foo"}, {{1, 2, "unmatched '}'"}}},
        // A line feed inside a string is a character of that line.
        ProblemCase{{"a\nb}"}, {{1, 4, "unmatched '}'"}}}));

// The column counts characters as the tokenizer reads them: a double-byte character is one.
TEST(MarkupProblems, DoubleByteCharactersCountOnce) {
  utOverrideCodesetForTesting("SHIFT_JIS");
  NarrowLabel label;
  label.setLines({"\x81\x5C\x81\x5C}"});
  std::vector<TexMarkupProblem> problems;
  EXPECT_EQ(label.parser.LocateMarkupProblems(label.lines(), label.count(), &problems), -1);
  utOverrideCodesetForTesting(nullptr);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].column, 3);
}

// Columns are those of the text the string utility prepared.
TEST(MarkupProblems, ColumnsAreOfThePreparedLine) {
  NarrowLabel label;
  label.strUtil.nullLines = {"\\foo"};
  label.setLines({"\\foo", "a}"});
  std::vector<TexMarkupProblem> problems;
  EXPECT_EQ(label.parser.LocateMarkupProblems(label.lines(), label.count(), &problems), -1);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].line, 2);
  EXPECT_EQ(problems[0].column, 2);
  EXPECT_EQ(label.parser.LocateMarkupProblems(label.lines(), label.count(), nullptr), -1);
}

}  // namespace
}  // namespace testing
}  // namespace zortex
