#ifndef ZORLABEL_MARKUP_FIXTURE_H
#define ZORLABEL_MARKUP_FIXTURE_H

// Replays the markup fixture (tests/data/tex/markup_cases.tsv): one label per line with its
// options, the extent it must measure and the package it must draw, laid out with the fixture's
// own deterministic metrics (not real fonts). The file's header describes the format.

#include <istream>
#include <string>
#include <vector>

namespace zorlabel {

struct FixtureMismatch {
  int line = 0;          // in the fixture, from 1
  std::string instance;  // "narrow" or "wide"
  std::string expected;  // the case's extent and package fields
  std::string actual;    // the same fields as laid out now
};

struct FixtureReport {
  int cases = 0;  // case lines read
  int runs = 0;   // cases times the instances each names
  std::vector<FixtureMismatch> mismatches;
  std::vector<std::string> errors;  // lines that could not be read, with their number
};

FixtureReport replayMarkupFixture(std::istream& in);

}  // namespace zorlabel

#endif
