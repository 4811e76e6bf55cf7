// Failures as real pdfTeX gives them, through LaTeXParser::lastFailure: TeX's own error line with
// the piece of the label, again from the cache without a run; a looping label that holds the
// engine while a cached label is answered, and that after its second timeout fails at once;
// and a missing pdfTeX, which is reported but not remembered.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <chrono>
#include <future>
#include <sstream>
#include <string>
#include <thread>

#include "engine/statistics.h"
#include "latex/document.h"
#include "latex/file_opener.h"
#include "latex/parse_failure.h"
#include "latex/real/real_labels.h"
#include "platform/tex_engine.h"
#include "support/temp_dir.h"
#include "zorlatex/latex_parser.h"

namespace {

using latex_real_test::ScopedEnvironment;
using latex_real_test::typesetWithLibrary;
using zorlatex::ParseFailureKind;

// Whether the engine reports TeX's own error line and context. Until it does, a TeX error's
// message is the engine's generic one and only its kind can be checked.
bool engineReportsTexsErrorLine() {
  std::istringstream input("%&latex \\nofiles \\documentclass{zorarticle} \\begin{document}\\undefinedzz \\end{document}");
  zorlatex::MyFileOpener opener;
  tex_base::Engine engine(input, false, opener);
  if (engine.process()) return false;
  const tex_base::EngineFailure& failure = engine.lastFailure();
  return failure.message.compare(0, 2, "! ") == 0 && !failure.context.empty();
}

TEST(RealFailureTest, TexErrorsCarryTexsLineAndThePieceAlsoFromTheCache) {
  struct Case {
    std::string label;
    std::string message;
  };
  const Case cases[] = {
      {"$\\alpa$ and more", "Undefined control sequence \\alpa"},
      {"x^", "Missing $ inserted after \"x^\""},
      {"\\color{nocolor}x", "LaTeX Error: Undefined color `nocolor' after \"\\color{nocolor}\""},
  };
  const bool detailed = engineReportsTexsErrorLine();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::uint64_t runs = tex_base::engineRunCount();
    const latex_real_test::LibraryRun first = typesetWithLibrary({c.label});
    EXPECT_FALSE(first.ok);
    EXPECT_EQ(ParseFailureKind::TeXError, first.failure.kind);
    EXPECT_FALSE(first.failure.message.empty());
    if (detailed) {
      EXPECT_EQ(c.message, first.failure.message);
    }
    const std::uint64_t afterFirst = tex_base::engineRunCount();
    EXPECT_GT(afterFirst, runs);

    const latex_real_test::LibraryRun again = typesetWithLibrary({c.label});
    EXPECT_FALSE(again.ok);
    EXPECT_EQ(first.failure.kind, again.failure.kind);
    EXPECT_EQ(first.failure.message, again.failure.message);
    EXPECT_EQ(afterFirst, tex_base::engineRunCount());
  }
  if (!detailed) GTEST_SKIP() << "the engine does not report TeX's error line yet: messages not checked";
}

// TeX Live's latex over the label's document: its first error line and the context lines under
// it, up to the line after "l.N", as the log holds them.
bool latexErrorFromLog(const std::string& label, std::string* errorLine, std::string* context) {
  zor_test::TempDir dir;
  const std::string document = std::string(zorlatex::kDocumentPrefix + 8) + " " + label + zorlatex::kDocumentSuffix;
  if (!zor_test::writeFile(dir.path() + "/label.tex", document) ||
      !zor_test::writeFile(dir.path() + "/zorarticle.cls", zor_test::readFile(ZOR_SUPPORT_CLASS_FILE))) {
    return false;
  }
  const std::string command = "cd '" + dir.path() +
                              "' && latex -interaction=nonstopmode -jobname=zorarticle label.tex >/dev/null 2>&1";
  if (std::system(command.c_str()) == -1) return false;
  std::istringstream log(zor_test::readFile(dir.path() + "/zorarticle.log"));
  std::string line;
  bool inError = false;
  while (std::getline(log, line)) {
    if (!inError) {
      if (line.compare(0, 2, "! ") == 0) {
        *errorLine = line;
        inError = true;
      }
      continue;
    }
    *context += line + "\n";
    if (line.compare(0, 2, "l.") == 0) {
      if (std::getline(log, line)) *context += line + "\n";
      return true;
    }
  }
  return false;
}

// The messages above from what latex itself writes to its log, whatever the engine reports yet.
TEST(RealFailureTest, MessagesFromTexsOwnLog) {
  struct Case {
    std::string label;
    std::string message;
  };
  const Case cases[] = {
      {"$\\alpa$ and more", "Undefined control sequence \\alpa"},
      {"\\textbf{\\alpa}", "Undefined control sequence \\alpa"},
      {"$\\frac{\\alpa}{2}$", "Undefined control sequence \\alpa"},
      {"x \\alpa\\beta", "Undefined control sequence \\alpa"},
      {"x^", "Missing $ inserted after \"x^\""},
      {"a_b", "Missing $ inserted after \"a_\""},
      {"\\color{nocolor}x", "LaTeX Error: Undefined color `nocolor' after \"\\color{nocolor}\""},
      {"}", "Too many }'s after \"}}\""},
      {"\\textbf{a", "Improper \\prevdepth at the end of the label"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string errorLine;
    std::string context;
    ASSERT_TRUE(latexErrorFromLog(c.label, &errorLine, &context));
    EXPECT_EQ(c.message, zorlatex::texErrorMessage(errorLine, context));
  }
}

TEST(RealFailureTest, InputChecksFailBeforeTheEngine) {
  const std::uint64_t runs = tex_base::engineRunCount();
  const latex_real_test::LibraryRun utf8 = typesetWithLibrary({"Temperature [\xC2\xB0" "C]"});
  EXPECT_EQ(ParseFailureKind::ByteOutsideAscii, utf8.failure.kind);
  EXPECT_EQ("byte 0xC2 at offset 13 of string 0 is not printable 7-bit ASCII (convert UTF-8 text with utf8ToLatex)",
            utf8.failure.message);
  const latex_real_test::LibraryRun long_ = typesetWithLibrary({std::string(1500, 'x')});
  EXPECT_EQ(ParseFailureKind::TooLong, long_.failure.kind);
  EXPECT_EQ("the label makes a document of 1662 bytes, over the limit of 1300", long_.failure.message);
  EXPECT_EQ(runs, tex_base::engineRunCount());
}

TEST(RealFailureTest, LoopingLabelHoldsOnlyTheEngineAndIsRememberedAfterTwoTimeouts) {
  ScopedEnvironment timeout("ZOR_TEX_TIMEOUT", "2");
  ASSERT_TRUE(typesetWithLibrary({"cached while looping"}).ok);
  const std::string loop = "\\def\\zorloop{\\zorloop}\\zorloop";

  // First try on another thread; once its run has started, a cached label answers at once.
  const std::uint64_t before = tex_base::engineRunCount();
  std::atomic<bool> loopDone(false);
  zorlatex::ParseFailure firstFailure{ParseFailureKind::None, std::string()};
  std::thread looping([&] {
    firstFailure = typesetWithLibrary({loop}).failure;
    loopDone = true;
  });
  while (tex_base::engineRunCount() == before && !loopDone) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const latex_real_test::LibraryRun cached = typesetWithLibrary({"cached while looping"});
  // Had the lookup waited for the engine, the looping run would have ended first.
  EXPECT_FALSE(loopDone);
  EXPECT_TRUE(cached.ok);
  looping.join();
  EXPECT_EQ(ParseFailureKind::Timeout, firstFailure.kind);

  // The second try runs TeX and times out again; the third fails without running it.
  const latex_real_test::LibraryRun second = typesetWithLibrary({loop});
  EXPECT_EQ(ParseFailureKind::Timeout, second.failure.kind);
  EXPECT_EQ(before + 2, tex_base::engineRunCount());
  const latex_real_test::LibraryRun third = typesetWithLibrary({loop});
  EXPECT_FALSE(third.ok);
  EXPECT_EQ(ParseFailureKind::Timeout, third.failure.kind);
  EXPECT_EQ(second.failure.message, third.failure.message);
  EXPECT_EQ(before + 2, tex_base::engineRunCount());
}

TEST(RealFailureTest, MissingPdftexIsReportedAndNotRemembered) {
  const std::string label = "typeset once pdfTeX is back";
  {
    ScopedEnvironment missing("ZOR_PDFTEX", "/nonexistent/zor-pdftex");
    const latex_real_test::LibraryRun run = typesetWithLibrary({label});
    EXPECT_FALSE(run.ok);
    EXPECT_EQ(ParseFailureKind::EngineUnavailable, run.failure.kind);
    EXPECT_FALSE(run.failure.message.empty());
  }
  const latex_real_test::LibraryRun back = typesetWithLibrary({label});
  EXPECT_TRUE(back.ok) << back.failure.message;
  EXPECT_EQ(ParseFailureKind::None, back.failure.kind);
}

}  // namespace
