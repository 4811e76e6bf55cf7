// The engine run by itself over the support tree: what it produces, what it asks the opener
// for, and what it refuses, with real pdfTeX.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <thread>
#include <string>
#include <vector>

#include "engine/engine_file_memory.h"
#include "engine/engine_names.h"
#include "engine/engine_statistics.h"
#include "platform/tex_engine.h"
#include "support/engine_test_support.h"

namespace {

using zor_engine_test::EngineRun;
using zor_engine_test::labelDocument;
using zor_engine_test::RecordingOpener;
using zor_engine_test::runEngine;
using zor_engine_test::stagingLeftovers;

::testing::Environment* const privateTmpdir =
    ::testing::AddGlobalTestEnvironment(new zor_engine_test::PrivateTmpdirEnvironment);

bool contains(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos;
}

bool isRemembered(const std::string& name) {
  const std::vector<std::string> names = tex_base::rememberedNeededFiles();
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Restores an environment variable when the test ends.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
    const char* old = std::getenv(name);
    hadValue_ = old != nullptr;
    if (hadValue_) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnvironment() {
    if (hadValue_) {
      ::setenv(name_, old_.c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  bool hadValue_;
  std::string old_;
};

TEST(EngineTest, MinimalDocumentGivesDviAndLogAsSeekableStreams) {
  RecordingOpener opener;
  std::istringstream input(labelDocument("Hello"), std::ios_base::in);
  tex_base::Engine engine(input, false, opener);
  ASSERT_TRUE(engine.process());

  std::vector<std::string> names;
  for (const tex_base::EngineOutput* output : engine.getOutputs()) names.push_back(output->name);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"zorarticle.dvi", "zorarticle.log"}));

  for (const tex_base::EngineOutput* output : engine.getOutputs()) {
    ASSERT_NE(output->stream, nullptr);
    // Read the way the driver reads: seek to the end for the length, back to 0, one read.
    output->stream->seekg(0, std::ios_base::end);
    const std::streamoff length = output->stream->tellg();
    ASSERT_GT(length, 0);
    output->stream->seekg(0, std::ios_base::beg);
    std::string bytes(static_cast<std::size_t>(length), '\0');
    output->stream->read(&bytes[0], length);
    ASSERT_EQ(output->stream->gcount(), length);
    if (output->name == "zorarticle.dvi") {
      // A DVI file: pre with format 2, post_post with format 2 and at least four 223 bytes.
      EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 247);
      EXPECT_EQ(static_cast<unsigned char>(bytes[1]), 2);
      EXPECT_EQ(static_cast<unsigned char>(bytes[bytes.size() - 1]), 223);
      EXPECT_TRUE(contains(bytes, "bounds: "));
    } else {
      EXPECT_TRUE(contains(bytes, "Output written on zorarticle.dvi (1 page"));
    }
  }
  EXPECT_TRUE(opener.wasAskedFor("latex.fmt"));
  EXPECT_TRUE(stagingLeftovers().empty());
}

TEST(EngineTest, EveryNameAskedOfTheOpenerIsAPlainFileName) {
  RecordingOpener opener;
  // Names that would leave the staging directory, and one that is fine but absent.
  const EngineRun run = runEngine(
      labelDocument("\\input{../../zorsecret}\\input{sub/zorfile}\\input{.zorhidden}\\input{zorabsent}"), opener);
  EXPECT_FALSE(run.succeeded);
  const std::vector<std::string> requested = opener.requested();
  ASSERT_FALSE(requested.empty());
  for (const std::string& name : requested) {
    EXPECT_EQ(name.find('/'), std::string::npos) << name;
    EXPECT_NE(name[0], '.') << name;
  }
  EXPECT_TRUE(stagingLeftovers().empty());
}

TEST(EngineTest, MissingClassFailsAfterAskingTheOpenerForIt) {
  RecordingOpener opener;
  const std::string document = "%&latex \\nofiles \\documentclass{zornosuchclass} \\begin{document}x\\end{document}";
  const EngineRun run = runEngine(document, opener);
  EXPECT_FALSE(run.succeeded);
  EXPECT_TRUE(opener.wasAskedFor("zornosuchclass.cls"));
  EXPECT_TRUE(contains(run.log, "zornosuchclass.cls' not found")) << run.log;
  EXPECT_TRUE(run.dvi.empty());
  EXPECT_TRUE(stagingLeftovers().empty());
}

TEST(EngineTest, FileFoundAfterAFailedRunIsFetchedAndRememberedForLaterRequests) {
  // Small caps (cmcsc10.tfm) is used by no other test of this program.
  ASSERT_FALSE(isRemembered("cmcsc10.tfm"));
  // Warm up, so that only the small-caps metrics are missing from the staged set.
  RecordingOpener warmOpener;
  ASSERT_TRUE(runEngine(labelDocument("warm"), warmOpener).succeeded);

  RecordingOpener opener;
  const std::uint64_t before = tex_base::engineRunCount();
  const EngineRun first = runEngine(labelDocument("{\\sc Small Caps}"), opener);
  ASSERT_TRUE(first.succeeded) << first.log;
  EXPECT_EQ(tex_base::engineRunCount() - before, 2u);
  EXPECT_TRUE(opener.wasAskedFor("cmcsc10.tfm"));
  EXPECT_TRUE(isRemembered("cmcsc10.tfm"));

  RecordingOpener secondOpener;
  const std::uint64_t middle = tex_base::engineRunCount();
  const EngineRun second = runEngine(labelDocument("{\\sc Other Words}"), secondOpener);
  ASSERT_TRUE(second.succeeded) << second.log;
  EXPECT_EQ(tex_base::engineRunCount() - middle, 1u);
  EXPECT_TRUE(secondOpener.wasAskedFor("cmcsc10.tfm"));
}

TEST(EngineTest, SameDocumentGivesByteIdenticalDviWithTheFixedDate) {
  RecordingOpener opener;
  const std::string document = labelDocument("$x^2+y_1$ and text");
  const EngineRun first = runEngine(document, opener);
  const EngineRun second = runEngine(document, opener);
  ASSERT_TRUE(first.succeeded);
  ASSERT_TRUE(second.succeeded);
  EXPECT_EQ(first.dvi, second.dvi);
  // The preamble comment carries TeX's idea of the date.
  EXPECT_TRUE(contains(first.dvi, " TeX output 2024.01.01:0000")) << first.dvi.substr(0, 40);
}

TEST(EngineTest, UndefinedControlSequenceFailsAndOffersTheLog) {
  RecordingOpener opener;
  const EngineRun run = runEngine(labelDocument("\\zorundefinedcommand"), opener);
  EXPECT_FALSE(run.succeeded);
  EXPECT_TRUE(contains(run.log, "Undefined control sequence")) << run.log;
}

TEST(EngineTest, FormatRequestIsCheckedBeforeAnythingRuns) {
  struct Case {
    const char* document;
    const char* why;
  };
  const Case cases[] = {
      {"\\nofiles \\documentclass{zorarticle}", "no format line"},
      {"%latex \\relax", "not a format request"},
      {"%&lat/ex \\relax", "slash in the format name"},
      {"%&../latex \\relax", "path in the format name"},
      {"%& latex \\relax", "empty format name"},
      {"%&latex", "no blank after the name"},
      {"%&la-tex \\relax", "punctuation in the format name"},
      {"%&latex.fmt \\relax", "extension in the format name"},
  };
  for (const Case& c : cases) {
    RecordingOpener opener;
    const std::uint64_t before = tex_base::engineRunCount();
    const EngineRun run = runEngine(c.document, opener);
    EXPECT_FALSE(run.succeeded) << c.why;
    EXPECT_TRUE(opener.requested().empty()) << c.why;
    EXPECT_EQ(tex_base::engineRunCount(), before) << c.why;
  }
  EXPECT_TRUE(stagingLeftovers().empty());
}

TEST(EngineTest, FormatTheOpenerCannotSupplyFailsWithoutRunningTeX) {
  RecordingOpener opener;
  const std::uint64_t before = tex_base::engineRunCount();
  const EngineRun run = runEngine("%&zornoformat \\relax", opener);
  EXPECT_FALSE(run.succeeded);
  EXPECT_TRUE(opener.wasAskedFor("zornoformat.fmt"));
  EXPECT_EQ(tex_base::engineRunCount(), before);
  EXPECT_TRUE(stagingLeftovers().empty());
}

TEST(EngineTest, HostTeXEnvironmentDoesNotReachTeX) {
  // A host whose own kpathsea settings would let TeX read an absolute path: paranoid reading
  // allows absolute paths below TEXMFOUTPUT, and openin_any=a allows them anywhere.
  zor_engine_test::TempDir hostTree;
  ASSERT_TRUE(zor_engine_test::writeFile(hostTree.path() + "/zorleak.tex", "\\def\\zorleaked{}"));
  ScopedEnvironment output("TEXMFOUTPUT", hostTree.path());
  ScopedEnvironment reading("openin_any", "a");
  RecordingOpener opener;
  const EngineRun run = runEngine(labelDocument("\\input{" + hostTree.path() + "/zorleak}\\zorleaked ok"), opener);
  EXPECT_FALSE(run.succeeded);
  EXPECT_TRUE(contains(run.log, "zorleak.tex' not found")) << run.log;
}

TEST(EngineTest, FilesTeXWritesStayInThePrivateDirectory) {
  zor_engine_test::TempDir cwd;
  ASSERT_EQ(::chdir(cwd.path().c_str()), 0);
  RecordingOpener opener;
  const EngineRun run = runEngine(
      labelDocument("\\immediate\\openout5=zorwritten\\immediate\\write5{x}\\immediate\\closeout5 ok"), opener);
  // Writing beside its outputs is allowed; the file goes with the directory.
  EXPECT_TRUE(run.succeeded) << run.log;
  EXPECT_TRUE(zor_engine_test::directoryEntries(cwd.path()).empty());
  EXPECT_TRUE(stagingLeftovers().empty());
  ASSERT_EQ(::chdir("/"), 0);
}

TEST(EngineTest, ProgramThatCannotBeStartedFails) {
  ScopedEnvironment program("ZOR_PDFTEX", "/nonexistent/zor-pdftex");
  RecordingOpener opener;
  const EngineRun run = runEngine(labelDocument("x"), opener);
  EXPECT_FALSE(run.succeeded);
  EXPECT_TRUE(stagingLeftovers().empty());
}

TEST(EngineTest, FlagArgumentChangesNothing) {
  RecordingOpener opener;
  const std::string document = labelDocument("flag");
  std::istringstream first(document, std::ios_base::in);
  tex_base::Engine withFlag(first, true, opener);
  ASSERT_TRUE(withFlag.process());
  const EngineRun without = runEngine(document, opener);
  ASSERT_TRUE(without.succeeded);
  std::string flagged;
  for (const tex_base::EngineOutput* output : withFlag.getOutputs()) {
    if (output->name == "zorarticle.dvi") flagged = zor_engine_test::readStream(output->stream);
  }
  EXPECT_EQ(flagged, without.dvi);
}

TEST(EngineTest, EnginesOnSeparateThreadsRunSideBySide) {
  // The library's driver lets one run at a time; the engine itself must not depend on that.
  RecordingOpener warmOpener;
  ASSERT_TRUE(runEngine(labelDocument("warm"), warmOpener).succeeded);
  ScopedEnvironment timeout("ZOR_TEX_TIMEOUT", "1");
  bool results[2] = {true, true};
  std::vector<std::thread> threads;
  for (int i = 0; i < 2; ++i) {
    threads.emplace_back([&results, i] {
      RecordingOpener opener;
      results[i] = runEngine(labelDocument("\\def\\loop{\\loop}\\loop"), opener).succeeded;
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_FALSE(results[0]);
  EXPECT_FALSE(results[1]);
  // Both spent about a second in TeX, started together: the counter saw them overlap.
  EXPECT_GE(tex_base::engineMostConcurrentRuns(), 2);
  EXPECT_TRUE(stagingLeftovers().empty());
}

}  // namespace
