// Why a parse failed, as LaTeXParser::lastFailure tells it: the input checks, every reason the
// engine can give, TeX's error line with the piece of the label, and the same kind and message
// again when the cache answers. The engine is scripted; tests/latex/real holds the same against
// pdfTeX.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "latex/dvi_cache.h"
#include "latex/parse_failure.h"
#include "latex/support/parse_helpers.h"
#include "latex/support/scripted_engine.h"
#include "zorlatex/latex_parser.h"

namespace {

using zorlatex::ParseFailure;
using zorlatex::ParseFailureKind;
using tex_base::EngineFailureKind;

// Shortcut to the scripted engine's script, which each test sets before parsing and whose counters
// it checks after.
scripted_engine::Script& script() { return scripted_engine::script(); }

// Resets the scripted engine before and after each test so that one test's script and counters do
// not carry into the next.
class FailureTest : public ::testing::Test {
 protected:
  void SetUp() override { scripted_engine::reset(); }
  void TearDown() override { scripted_engine::reset(); }
};

// Parses on one parser object and hands back its report.
ParseFailure failureOf(zorlatex::LaTeXParser& parser, const std::vector<std::string>& strings, bool* ok = nullptr) {
  // Points into the caller's strings, which outlive the parse. Any DVI from a success goes
  // straight back to the parser to be destroyed, because only the failure report is wanted.
  std::vector<const unsigned char*> pointers;
  for (const std::string& s : strings) pointers.push_back(reinterpret_cast<const unsigned char*>(s.c_str()));
  zorlatex::DVI* out = nullptr;
  const bool typeset = parser.parse(pointers.data(), static_cast<int>(pointers.size()), &out);
  parser.destroyDVI(out);
  if (ok != nullptr) *ok = typeset;
  return parser.lastFailure();
}

TEST_F(FailureTest, InputChecksSayWhatIsWrongAndWhere) {
  struct Case {
    const char* label;
    std::vector<std::string> strings;
    ParseFailureKind kind;
    std::string message;
  };
  // The limit counts the whole document built around the label. 1139 bytes give 1301, so plain
  // text adds 162 bytes. 1202 bytes ending in "$$" give 1377, 175 more, so the display pair grows
  // the document by 13 bytes beyond itself. Non-ASCII reports name the byte, its offset and the
  // string's index.
  const Case cases[] = {
      {"UTF-8 in the first string", {"caf\xC3\xA9"}, ParseFailureKind::ByteOutsideAscii,
       "byte 0xC3 at offset 3 of string 0 is not printable 7-bit ASCII (convert UTF-8 text with utf8ToLatex)"},
      {"DEL in the second string", {"fine", "ab\x7F"}, ParseFailureKind::ByteOutsideAscii,
       "byte 0x7F at offset 2 of string 1 is not printable 7-bit ASCII (convert UTF-8 text with utf8ToLatex)"},
      {"one byte too many", {std::string(1139, 'z')}, ParseFailureKind::TooLong,
       "the label makes a document of 1301 bytes, over the limit of 1300"},
      {"grown by a display pair", {std::string(1200, 'w') + "$$"}, ParseFailureKind::TooLong,
       "the label makes a document of 1377 bytes, over the limit of 1300"},
  };
  zorlatex::LaTeXParser parser;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    bool ok = true;
    const ParseFailure failure = failureOf(parser, c.strings, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(c.kind, failure.kind);
    EXPECT_EQ(c.message, failure.message);
  }
  // No engine was constructed in any case, so both checks run before an engine is made.
  EXPECT_EQ(0, script().constructed);
}

TEST_F(FailureTest, UnusableArgumentsAreNamed) {
  const unsigned char* one[] = {reinterpret_cast<const unsigned char*>("x")};
  const unsigned char* secondNull[] = {reinterpret_cast<const unsigned char*>("a"), nullptr};
  zorlatex::DVI* out = nullptr;
  struct Case {
    const unsigned char** strings;
    int count;
    zorlatex::DVI** out;
    std::string message;
  };
  // A count of 0, a null array, a null element and a null out each fail as BadArguments, with a
  // message naming the unusable argument.
  const Case cases[] = {
      {one, 0, &out, "no strings (count 0)"},
      {nullptr, 1, &out, "no strings (the array is null)"},
      {secondNull, 2, &out, "string 1 is null"},
      {one, 1, nullptr, "no place for the result (out is null)"},
  };
  zorlatex::LaTeXParser parser;
  for (const Case& c : cases) {
    EXPECT_FALSE(parser.parse(c.strings, c.count, c.out));
    EXPECT_EQ(ParseFailureKind::BadArguments, parser.lastFailure().kind);
    EXPECT_EQ(c.message, parser.lastFailure().message);
  }
}

TEST_F(FailureTest, EveryEngineReasonHasItsKindAndMessageAlsoFromTheCache) {
  struct Case {
    const char* text;
    EngineFailureKind engine;
    std::string engineMessage;
    int error;
    ParseFailureKind kind;
    std::string message;
  };
  // Engine kinds map onto fewer parse kinds: output and resource limits both become ResourceLimit,
  // while staging, unreadable output and a bad document become Environment. A TeX error loses its
  // "! " and its final period. An empty engine message is replaced by a fixed text, and a nonzero
  // error adds its system description in parentheses, as 24 does here.
  const Case cases[] = {
      {"kind tex", EngineFailureKind::kTeXError, "! Missing number, treated as zero.", 0,
       ParseFailureKind::TeXError, "Missing number, treated as zero"},
      {"kind timeout", EngineFailureKind::kTimeout, "TeX ran out of time (10 s)", 0, ParseFailureKind::Timeout,
       "TeX ran out of time (10 s)"},
      {"kind output", EngineFailureKind::kOutputLimit, "the DVI grew past 1 MiB", 0,
       ParseFailureKind::ResourceLimit, "the DVI grew past 1 MiB"},
      {"kind resource", EngineFailureKind::kResourceLimit, "", 0, ParseFailureKind::ResourceLimit,
       "TeX was ended by a resource limit"},
      {"kind program", EngineFailureKind::kProgramUnavailable, "pdfTeX is missing: /nonexistent", 0,
       ParseFailureKind::EngineUnavailable, "pdfTeX is missing: /nonexistent"},
      {"kind sandbox", EngineFailureKind::kSandboxUnavailable, "no Landlock; ZOR_TEX_SANDBOX=off allows it", 0,
       ParseFailureKind::SandboxUnavailable, "no Landlock; ZOR_TEX_SANDBOX=off allows it"},
      {"kind staging", EngineFailureKind::kStagingFailed, "the support tree could not be staged", 0,
       ParseFailureKind::Environment, "the support tree could not be staged"},
      {"kind unreadable", EngineFailureKind::kOutputUnreadable, "the DVI could not be read", 24,
       ParseFailureKind::Environment, "the DVI could not be read (Too many open files)"},
      {"kind document", EngineFailureKind::kBadDocument, "", 0, ParseFailureKind::Environment,
       "the engine could not use the document"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    scripted_engine::reset();
    script().succeed = false;
    script().lastingFailure = true;  // each remembered, so that the cache's answer is seen too
    script().failure.kind = c.engine;
    script().failure.message = c.engineMessage;
    script().failure.error = c.error;
    zorlatex::LaTeXParser parser;
    bool ok = true;
    // Each case uses its own text, so its cache key stays apart from the other cases'.
    ParseFailure failure = failureOf(parser, {c.text}, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(c.kind, failure.kind);
    EXPECT_EQ(c.message, failure.message);
    EXPECT_STREQ(zorlatex::parseFailureKindName(c.kind), zorlatex::parseFailureKindName(failure.kind));

    script().succeed = true;
    // The engine would now succeed, yet a new parser still fails with the same kind and message
    // while processed stays 1. The remembered failure is therefore shared across parser objects
    // and answered from the cache.
    zorlatex::LaTeXParser another;
    failure = failureOf(another, {c.text}, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(1, script().processed);
    EXPECT_EQ(c.kind, failure.kind);
    EXPECT_EQ(c.message, failure.message);
  }
}

// With lastingFailure false the failure is reported but not stored, so the second parse of the
// same text reaches the engine again, where processed becomes 2, and succeeds.
TEST_F(FailureTest, FailureThatMayPassIsReportedButNotRemembered) {
  script().succeed = false;
  script().lastingFailure = false;
  script().failure.kind = EngineFailureKind::kProgramUnavailable;
  script().failure.message = "pdfTeX could not be started";
  zorlatex::LaTeXParser parser;
  EXPECT_EQ(ParseFailureKind::EngineUnavailable, failureOf(parser, {"may pass"}).kind);
  script().succeed = true;
  bool ok = false;
  EXPECT_EQ(ParseFailureKind::None, failureOf(parser, {"may pass"}, &ok).kind);
  EXPECT_TRUE(ok);
  EXPECT_EQ(2, script().processed);
}

TEST_F(FailureTest, EachParserKeepsItsOwnLastFailure) {
  zorlatex::LaTeXParser failing;
  zorlatex::LaTeXParser succeeding;
  EXPECT_EQ(ParseFailureKind::None, failing.lastFailure().kind);
  // 1200 bytes plus the 162 added around them pass the 1300-byte limit, so failing gets TooLong
  // before the engine. The success on the other parser does not touch that report.
  EXPECT_EQ(ParseFailureKind::TooLong, failureOf(failing, {std::string(1200, 'q')}).kind);
  EXPECT_EQ(ParseFailureKind::None, failureOf(succeeding, {"fine text"}).kind);
  EXPECT_EQ(ParseFailureKind::TooLong, failing.lastFailure().kind);
  // A success clears the object's report; a cache hit is a success too.
  EXPECT_EQ(ParseFailureKind::None, failureOf(failing, {"fine text"}).kind);
  // Only the first "fine text" was processed; the second, on the other parser, was a cache hit.
  EXPECT_EQ(1, script().processed);
}

TEST_F(FailureTest, TexErrorNamesTexsLineAndThePieceOfTheLabel) {
  struct Case {
    const char* label;
    std::string errorLine;
    std::string context;
    std::string message;
  };
  // The line break and indentation that TeX prints below the point where it stopped reading,
  // splitting each context into what was read and what remained.
  const std::string under = "\n                                                  ";
  // The message takes the label's piece from after the "\strut  " that precedes it. An undefined
  // control sequence names the last one read, or the one on TeX's <argument> line. Other errors
  // quote the piece read so far, cut at its front with "..." when long. A stop past the label says
  // "at the end of the label". No context leaves only the error line, and no error line gives a
  // fixed text.
  const Case cases[] = {
      {"undefined control sequence", "! Undefined control sequence.",
       "l.1 ...\\begin{document}\\setbox0=\\hbox{\\strut  \\alpa" + under + "}\\topskip 0pt \\copy0\\speci...",
       "Undefined control sequence \\alpa"},
      {"undefined after other text", "! Undefined control sequence.",
       "l.1 ...hbox{\\strut  $x = \\fracc" + under + "{1}{2}$}\\topskip 0pt \\copy0\\special{bounds...",
       "Undefined control sequence \\fracc"},
      {"undefined inside an argument: TeX's top line names it", "! Undefined control sequence.",
       "<argument> \\alpa \n                 \nl.1 ...\\strut  $\\frac{\\alpa}{2}" + under + "$}\\topskip 0pt",
       "Undefined control sequence \\alpa"},
      {"missing dollar, context with inserted text", "! Missing $ inserted.",
       "<inserted text> \n                $\nl.1 ...e} \\begin{document}\\setbox0=\\hbox{\\strut  x^" + under +
           "}\\topskip 0pt \\copy0\\speci...",
       "Missing $ inserted after \"x^\""},
      {"LaTeX error", "! LaTeX Error: Undefined color `nocolor'.",
       "l.1 ...\\hbox{\\strut  \\hbox to -1pt{}\\color{nocolor}" + under + "x}\\topskip 0pt \\copy0\\spec...",
       "LaTeX Error: Undefined color `nocolor' after \"\\hbox to -1pt{}\\color{nocolor}\""},
      {"stopped in the document's end", "! Improper \\prevdepth.",
       "\\newpage ...everypar {}\\fi \\par \\ifdim \\prevdepth " + under +
           ">\\z@ \\vskip -\\ifdim \\prevd...\nl.1 ... \\the\\wd0 \\the\\ht0 \\the\\dp0} \\end{document}" + under,
       "Improper \\prevdepth at the end of the label"},
      {"long piece cut at its front", "! Missing $ inserted.",
       "l.1 ...x{\\strut  aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa_" + under + "b}",
       "Missing $ inserted after \"...aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa_\""},
      {"no context", "! Emergency stop.", "", "Emergency stop"},
      {"no error line", "", "", "TeX reported an error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(c.message, zorlatex::texErrorMessage(c.errorLine, c.context));
  }

  // Through a parse, and again from the cache.
  script().succeed = false;
  script().failure.message = cases[0].errorLine;
  script().failure.context = cases[0].context;
  zorlatex::LaTeXParser parser;
  // The first case again, through two parses on one parser. Both give the same message and
  // processed stays 1, so the second answer comes from the cache.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const ParseFailure failure = failureOf(parser, {"\\alpa"});
    EXPECT_EQ(ParseFailureKind::TeXError, failure.kind);
    EXPECT_EQ("Undefined control sequence \\alpa", failure.message);
  }
  EXPECT_EQ(1, script().processed);
}

}  // namespace
