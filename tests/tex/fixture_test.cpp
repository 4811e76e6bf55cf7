// Replays the markup fixture, tests/data/tex/markup_cases.tsv: every label there must measure
// the extent and draw the package its line states, in each instance it names.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "markup_fixture.h"

namespace {

const char kFixture[] = ZOR_TEST_DATA_DIR "/tex/markup_cases.tsv";

TEST(MarkupFixture, EveryCaseLaysOutAsRecorded) {
  std::ifstream in(kFixture);
  ASSERT_TRUE(in) << kFixture;
  const zorlabel::FixtureReport report = zorlabel::replayMarkupFixture(in);
  for (const std::string& error : report.errors) ADD_FAILURE() << error;
  for (const auto& m : report.mismatches) {
    ADD_FAILURE() << "line " << m.line << " (" << m.instance << ")\n  expected: " << m.expected
                  << "\n  actual:   " << m.actual;
  }
  EXPECT_GE(report.cases, 80);
  EXPECT_GT(report.runs, report.cases);
}

// A mismatch is reported with its line and what the label lays out as now; a malformed line is
// an error, not a pass.
TEST(MarkupFixture, ReportsMismatchesAndMalformedLines) {
  std::istringstream in(
      "# comment\n"
      "x^2\t-\t-11 0 2 20\t\"x\"@0,0 \"2\"@10,-5/s=8\n"
      "x^2\tnarrow\t0 0 0 0\t-\n"
      "x^2\t-\n"
      "x\tbogus\t-\t-\n");
  const zorlabel::FixtureReport report = zorlabel::replayMarkupFixture(in);
  EXPECT_EQ(report.cases, 2);
  EXPECT_EQ(report.runs, 3);
  ASSERT_EQ(report.mismatches.size(), 1u);
  EXPECT_EQ(report.mismatches[0].line, 3);
  EXPECT_EQ(report.mismatches[0].instance, "narrow");
  EXPECT_EQ(report.mismatches[0].actual, "-11 0 2 20\t\"x\"@0,0 \"2\"@10,-5/s=8");
  ASSERT_EQ(report.errors.size(), 2u);
  EXPECT_NE(report.errors[0].find("line 4"), std::string::npos);
  EXPECT_NE(report.errors[1].find("unknown option bogus"), std::string::npos);
}

}  // namespace
