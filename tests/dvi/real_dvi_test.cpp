// DVI files typeset by TeX Live's latex (tests/data/dvi, see regenerate.sh there): their event
// logs against the committed ones, and properties that follow from the sources independently.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "dvi/recording_callbacks.h"
#include "dvi/test_data_files.h"
#include "zorlatex/dvi.h"

namespace zortest {
namespace {

using Events = std::vector<std::string>;

Events interpretFile(std::string const& name) { return interpret(readBytes(dviDataPath(name))); }

std::vector<std::string> fields(std::string const& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  for (std::string f; in >> f;) out.push_back(f);
  return out;
}

std::vector<std::string> eventsOfKind(Events const& events, std::string const& kind) {
  std::vector<std::string> out;
  for (std::string const& e : events) {
    if (e.compare(0, kind.size() + 1, kind + " ") == 0) out.push_back(e);
  }
  return out;
}

// The drawChar codes in order, as text: TeX's text fonts put letters and punctuation at their
// ASCII codes, so this spells the document's words without the spaces.
std::string narrowText(Events const& events) {
  std::string text;
  for (std::string const& e : eventsOfKind(events, "drawChar")) {
    text += static_cast<char>(std::stoi(fields(e)[3]));
  }
  return text;
}

std::set<std::string> fontNames(Events const& events) {
  std::set<std::string> names;
  for (std::string const& e : eventsOfKind(events, "makeFont")) names.insert(fields(e)[1]);
  return names;
}

// The page count that TeX wrote into the postamble: post_post q[4] points at post, and post is
// followed by p[4] num[4] den[4] mag[4] l[4] u[4] s[2] t[2].
unsigned postamblePageCount(std::vector<unsigned char> const& bytes) {
  std::size_t end = bytes.size();
  while (end > 0 && bytes[end - 1] == 223) --end;  // trailing 223s
  if (end < 6) throw std::runtime_error("no trailer");
  std::size_t const postPost = end - 6;
  if (bytes[postPost] != 249) throw std::runtime_error("no post_post");
  std::size_t q = 0;
  for (int i = 1; i <= 4; ++i) q = (q << 8) | bytes[postPost + i];
  if (q + 29 > bytes.size() || bytes[q] != 248) throw std::runtime_error("bad post pointer");
  return (static_cast<unsigned>(bytes[q + 27]) << 8) | bytes[q + 28];
}

class RealDvi : public ::testing::TestWithParam<std::string> {};

TEST_P(RealDvi, EventsMatchCommittedLog) {
  std::string const name = GetParam();
  Events const actual = interpretFile(name + ".dvi");
  std::string const goldenPath = dviDataPath(name + ".events");
  std::ifstream probe(goldenPath);
  Events const golden = probe ? readLines(goldenPath) : Events{};
  if (actual != golden) {
    std::string const actualPath = name + ".events.actual";
    std::ofstream out(actualPath);
    for (std::string const& e : actual) out << e << '\n';
    ADD_FAILURE() << "event log of " << name << ".dvi differs from " << goldenPath
                  << "; the actual log is in " << actualPath << " (working directory)";
  }
}

TEST_P(RealDvi, FontsAreDefinedOnceAndBeforeUse) {
  Events const events = interpretFile(GetParam() + ".dvi");
  std::map<std::string, int> definitions;
  for (std::string const& e : events) {
    std::vector<std::string> const f = fields(e);
    if (f[0] == "makeFont") ++definitions[f[2]];
    if (f[0] == "setFont") {
      EXPECT_EQ(definitions.count(f[1]), 1u) << e;
    }
  }
  // The postamble repeats every definition; seeing each once shows it is never read.
  for (auto const& d : definitions) EXPECT_EQ(d.second, 1) << "font " << d.first;
  EXPECT_FALSE(definitions.empty());
}

TEST_P(RealDvi, OnePageEventPerPageOfThePostamble) {
  std::vector<unsigned char> const bytes = readBytes(dviDataPath(GetParam() + ".dvi"));
  Events const events = interpret(bytes);
  EXPECT_EQ(eventsOfKind(events, "beginPage").size(), postamblePageCount(bytes));
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front(), "beginPage 0 0");
}

INSTANTIATE_TEST_SUITE_P(Documents, RealDvi,
                         ::testing::Values("plain", "math", "rule", "fonts", "twopages"));

TEST(RealDviContent, PlainText) {
  Events const events = interpretFile("plain.dvi");
  EXPECT_EQ(narrowText(events), "Hello,world.");
  Events const fonts = eventsOfKind(events, "makeFont");
  ASSERT_EQ(fonts.size(), 1u);
  std::vector<std::string> const font = fields(fonts[0]);
  EXPECT_EQ(font[1], "cmr10");
  EXPECT_EQ(font[3], "655360");  // 10pt, scaled and design size
  EXPECT_EQ(font[4], "655360");
  EXPECT_EQ(eventsOfKind(events, "setFont"), Events{"setFont " + font[2]});
  EXPECT_EQ(eventsOfKind(events, "drawRule"), Events{});
  // No character moves h, so all six characters of "Hello," are reported at one place.
  Events const chars = eventsOfKind(events, "drawChar");
  ASSERT_EQ(chars.size(), 12u);
  for (int i = 1; i < 6; ++i) {
    EXPECT_EQ(fields(chars[i])[1], fields(chars[0])[1]) << chars[i];
    EXPECT_EQ(fields(chars[i])[2], fields(chars[0])[2]) << chars[i];
  }
  EXPECT_GT(std::stoi(fields(chars[6])[1]), std::stoi(fields(chars[0])[1]));  // after the space
}

TEST(RealDviContent, RulesAndTheirPlaces) {
  Events const events = interpretFile("rule.dvi");
  Events const rules = eventsOfKind(events, "drawRule");
  ASSERT_EQ(rules.size(), 2u);  // the zero-width strut draws nothing
  std::vector<std::string> const first = fields(rules[0]), second = fields(rules[1]);
  EXPECT_EQ(first[3], "65536");    // 1pt
  EXPECT_EQ(first[4], "1310720");  // 20pt
  EXPECT_EQ(second[3], "32768");   // 0.5pt
  EXPECT_EQ(second[4], "655360");  // 10pt
  EXPECT_EQ(first[2], second[2]);  // same baseline
  // set_rule moves h by the rule's width; the X after it is reported there and, not advancing,
  // leaves the last rule at the same h.
  Events const chars = eventsOfKind(events, "drawChar");
  ASSERT_EQ(chars.size(), 1u);
  int const ruleH = std::stoi(first[1]);
  EXPECT_EQ(std::stoi(fields(chars[0])[1]), ruleH + 1310720);
  EXPECT_EQ(fields(chars[0])[3], "88");
  EXPECT_EQ(std::stoi(second[1]), ruleH + 1310720);
}

TEST(RealDviContent, MathFontsAndFractionBars) {
  Events const events = interpretFile("math.dvi");
  std::set<std::string> const names = fontNames(events);
  for (char const* font : {"cmr10", "cmmi10", "cmex10", "cmr7", "cmmi7"}) {
    EXPECT_EQ(names.count(font), 1u) << font;
  }
  Events const rules = eventsOfKind(events, "drawRule");
  ASSERT_EQ(rules.size(), 2u);  // one bar per \frac
  for (std::string const& r : rules) {
    EXPECT_GT(std::stoi(fields(r)[3]), 0);
    EXPECT_GT(std::stoi(fields(r)[4]), 0);
  }
  // A superscript sits above its base: some character is reported higher than the first one.
  Events const chars = eventsOfKind(events, "drawChar");
  ASSERT_FALSE(chars.empty());
  int const baseline = std::stoi(fields(chars[0])[2]);
  EXPECT_TRUE(std::any_of(chars.begin(), chars.end(),
                          [&](std::string const& e) { return std::stoi(fields(e)[2]) < baseline; }));
  EXPECT_TRUE(std::any_of(chars.begin(), chars.end(),
                          [&](std::string const& e) { return std::stoi(fields(e)[2]) > baseline; }));
}

TEST(RealDviContent, SeveralFontsAndASpecial) {
  std::vector<unsigned char> const bytes = readBytes(dviDataPath("fonts.dvi"));
  zorlatex::DVI dvi(const_cast<unsigned char*>(bytes.data()), bytes.size());
  RecordingCallbacks recorder;
  zorlatex::DVIParser(recorder).process(dvi);
  std::set<std::string> const names = fontNames(recorder.events);
  for (char const* font : {"cmr10", "cmbx10", "cmti10", "cmtt10", "cmr12"}) {
    EXPECT_EQ(names.count(font), 1u) << font;
  }
  // LaTeX's own header special comes first, then the document's.
  Events const specials = eventsOfKind(recorder.events, "doSpecial");
  ASSERT_EQ(specials.size(), 2u);
  EXPECT_EQ(specials[1], "doSpecial 15 zor:hello world");
  ASSERT_EQ(recorder.specialTexts.size(), 2u);
  EXPECT_GE(recorder.specialTexts[1], dvi.getData());
  EXPECT_LE(recorder.specialTexts[1] + 15, dvi.getData() + dvi.getLength());
  EXPECT_EQ(narrowText(recorder.events), "Romanbolditalicmonolarge");
}

TEST(RealDviContent, TwoPages) {
  Events const events = interpretFile("twopages.dvi");
  auto const second = std::find(events.begin() + 1, events.end(), "beginPage 0 0");
  ASSERT_NE(second, events.end());
  EXPECT_EQ(narrowText(Events(events.begin(), second)), "Firstpage.");
  EXPECT_EQ(narrowText(Events(second, events.end())), "Secondpage.");
}

TEST(RealDviContent, LongDocumentPagesAndSections) {
  std::vector<unsigned char> const bytes = readBytes(dviDataPath("book.dvi"));
  Events const events = interpret(bytes);
  unsigned const pages = postamblePageCount(bytes);
  EXPECT_GT(pages, 50u);
  EXPECT_EQ(eventsOfKind(events, "beginPage").size(), pages);
  // The loop in book.tex writes sections 1 to 700; the last heading is there, no later one.
  std::string const text = narrowText(events);
  EXPECT_NE(text.find("Section700"), std::string::npos);
  EXPECT_EQ(text.find("Section701"), std::string::npos);
}

TEST(RealDviConcurrency, OneDviProcessedOnSeveralThreads) {
  std::vector<unsigned char> bytes = readBytes(dviDataPath("math.dvi"));
  zorlatex::DVI const dvi(bytes.data(), bytes.size());
  Events const expected = interpret(bytes);
  std::vector<Events> results(4);
  std::vector<std::thread> threads;
  for (Events& result : results) {
    threads.emplace_back([&dvi, &result] {
      RecordingCallbacks recorder;
      zorlatex::DVIParser parser(recorder);
      for (int i = 0; i < 20; ++i) {
        recorder.events.clear();
        parser.process(dvi);
      }
      result = recorder.events;
    });
  }
  for (std::thread& t : threads) t.join();
  for (Events const& result : results) EXPECT_EQ(result, expected);
}

}  // namespace
}  // namespace zortest
