// The engine run by itself over the support tree: what it produces, what it asks the opener
// for, and what it refuses, with real pdfTeX.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <thread>
#include <string>
#include <vector>

#include "engine/names.h"
#include "engine/statistics.h"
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

// A plain substring search, used on log text and on raw DVI bytes alike.
bool contains(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos;
}

// Restores an environment variable when the test ends.
class ScopedEnvironment {
 public:
  // The old value is copied into old_ before setenv, since the pointer getenv returned may not
  // stay valid once the variable changes.
  ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
    const char* old = std::getenv(name);
    hadValue_ = old != nullptr;
    if (hadValue_) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  // Puts back the old value, or removes the variable when there was none, so one case's setting
  // never reaches the next case or test.
  ~ScopedEnvironment() {
    if (hadValue_) {
      ::setenv(name_, old_.c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  // Holds the caller's pointer, so the name must outlive this object; every caller passes a string
  // literal or a field of a constant case table.
  const char* name_;
  bool hadValue_;
  std::string old_;
};

// Runs one label through Engine directly and checks that exactly the DVI and the log come back,
// each as a stream that can be sought and read whole.
TEST(EngineTest, MinimalDocumentGivesDviAndLogAsSeekableStreams) {
  RecordingOpener opener;
  std::istringstream input(labelDocument("Hello"), std::ios_base::in);
  tex_base::Engine engine(input, false, opener);
  ASSERT_TRUE(engine.process());

  std::vector<std::string> names;
  // The order of getOutputs is not relied on; sorting makes the comparison independent of it.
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
    // A short read would mean the stream reported a length it could not deliver.
    ASSERT_EQ(output->stream->gcount(), length);
    if (output->name == "zorarticle.dvi") {
      // A DVI file: pre with format 2, post_post with format 2 and at least four 223 bytes.
      EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 247);
      EXPECT_EQ(static_cast<unsigned char>(bytes[1]), 2);
      EXPECT_EQ(static_cast<unsigned char>(bytes[bytes.size() - 1]), 223);
      EXPECT_TRUE(contains(bytes, "bounds: "));
    } else {
      // The log must report one page written to the DVI.
      EXPECT_TRUE(contains(bytes, "Output written on zorarticle.dvi (1 page"));
    }
  }
  // Nothing the run staged may remain afterwards.
  EXPECT_TRUE(stagingLeftovers().empty());
}

// An earlier run stages the tree; a second run must then add exactly one engine run and ask the
// opener for nothing.
TEST(EngineTest, SupportTreeIsStagedOnceThroughTheOpenerFromItsManifest) {
  RecordingOpener first;
  ASSERT_TRUE(runEngine(labelDocument("first"), first).succeeded);
  RecordingOpener later;
  // engineRunCount is process-wide; reading it just before limits the check to this one run.
  const std::uint64_t before = tex_base::engineRunCount();
  // Small caps and other sizes need more of the tree than plain text, so they show that the
  // earlier staging covered them.
  const EngineRun run = runEngine(labelDocument("{\\sc Small Caps} \\small small \\large large"), later);
  ASSERT_TRUE(run.succeeded) << run.log;
  EXPECT_EQ(tex_base::engineRunCount() - before, 1u);
  // Whichever request came first in this process staged the tree; later ones ask for nothing.
  EXPECT_TRUE(later.requested().empty());
  const std::vector<std::string> staged =
      zor_engine_test::directoryEntries(zor_engine_test::processDirectory() + "/tree");
  // ZOR_BUILD_ROOT is a compile-time string naming the build tree, where the manifest of the
  // support tree lies.
  const std::string manifest = zor_engine_test::readFile(std::string(ZOR_BUILD_ROOT) + "/sys/tex/zorsupport.lst");
  for (const char* name : {"latex.fmt", "zorarticle.cls", "cmcsc10.tfm", "size10.clo"}) {
    EXPECT_NE(std::find(staged.begin(), staged.end(), name), staged.end()) << name;
    // A name counts as listed when it follows a slash or starts a line and is followed by a blank,
    // so 'xlatex.fmt ' would not match 'latex.fmt'.
    EXPECT_TRUE(contains(manifest, std::string("/") + name + " ") || contains(manifest, "\n" + std::string(name) + " "))
        << name;
  }
  // Only the tree: the engine's own files are never staged.
  EXPECT_EQ(std::find(staged.begin(), staged.end(), "texmf.cnf"), staged.end());
}

TEST(EngineTest, NamesTheDocumentAsksForNeverReachTheOpener) {
  RecordingOpener warm;
  ASSERT_TRUE(runEngine(labelDocument("warm"), warm).succeeded);
  RecordingOpener opener;
  // Names that would leave the private directories, and one that is fine but absent.
  const EngineRun run = runEngine(
      labelDocument("\\input{../../zorsecret}\\input{sub/zorfile}\\input{.zorhidden}\\input{zorabsent}"), opener);
  // Any one of the four inputs fails the run; what matters is that the opener records no request
  // at all.
  EXPECT_FALSE(run.succeeded);
  EXPECT_TRUE(opener.requested().empty());
  // Every staged name is a plain file name.
  for (const std::string& name : zor_engine_test::directoryEntries(zor_engine_test::processDirectory() + "/tree")) {
    // A slash would mean a path, and a leading dot a hidden file; neither may appear among the
    // staged names.
    EXPECT_EQ(name.find('/'), std::string::npos) << name;
    EXPECT_NE(name[0], '.') << name;
  }
  EXPECT_TRUE(stagingLeftovers().empty());
}

// A class the tree lacks is a failure TeX reports itself, so it is lasting, and the log still
// comes back to explain it.
TEST(EngineTest, MissingClassFailsLastinglyWithoutAskingTheOpener) {
  RecordingOpener warm;
  ASSERT_TRUE(runEngine(labelDocument("warm"), warm).succeeded);
  RecordingOpener opener;
  const std::string document = "%&latex \\nofiles \\documentclass{zornosuchclass} \\begin{document}x\\end{document}";
  std::istringstream input(document, std::ios_base::in);
  tex_base::Engine engine(input, false, opener);
  EXPECT_FALSE(engine.process());
  EXPECT_TRUE(engine.lastFailureIsLasting());
  EngineRun run;
  for (const tex_base::EngineOutput* output : engine.getOutputs()) {
    // The outputs can be read after a failed process; the log carries TeX's message about the
    // missing class.
    if (output->name == "zorarticle.log") run.log = zor_engine_test::readStream(output->stream);
    if (output->name == "zorarticle.dvi") run.dvi = zor_engine_test::readStream(output->stream);
  }
  // The tree is what it is: TeX's misses no longer reach the opener.
  EXPECT_TRUE(opener.requested().empty());
  EXPECT_TRUE(contains(run.log, "zornosuchclass.cls' not found")) << run.log;
  // No page was shipped out, so the DVI stream holds nothing.
  EXPECT_TRUE(run.dvi.empty());
  EXPECT_TRUE(stagingLeftovers().empty());
}

// Two runs of one document must give identical DVI bytes; the fixed date keeps the clock out of
// the preamble comment.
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

// The log is offered even when the run fails, so TeX's error text can be found in it.
TEST(EngineTest, UndefinedControlSequenceFailsAndOffersTheLog) {
  RecordingOpener opener;
  const EngineRun run = runEngine(labelDocument("\\zorundefinedcommand"), opener);
  EXPECT_FALSE(run.succeeded);
  EXPECT_TRUE(contains(run.log, "Undefined control sequence")) << run.log;
}

// Each document has a missing or malformed format request on its first line; each must fail before
// the opener is asked and before TeX starts.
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
    // engineRunCount counts TeX starts, so an unchanged value proves the refusal came first.
    EXPECT_EQ(tex_base::engineRunCount(), before) << c.why;
  }
  EXPECT_TRUE(stagingLeftovers().empty());
}

// A well-formed request for a format the tree lacks fails without starting TeX and without asking
// the opener for it; it is not lasting, because TeX never reported an error.
TEST(EngineTest, FormatTheOpenerCannotSupplyFailsWithoutRunningTeX) {
  RecordingOpener opener;
  const std::uint64_t before = tex_base::engineRunCount();
  std::istringstream input("%&zornoformat \\relax", std::ios_base::in);
  tex_base::Engine engine(input, false, opener);
  EXPECT_FALSE(engine.process());
  EXPECT_FALSE(engine.lastFailureIsLasting());
  EXPECT_FALSE(opener.wasAskedFor("zornoformat.fmt"));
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
  // The file exists on the host and defines \zorleaked; had it been read, the run would have gone
  // on to typeset ok.
  const EngineRun run = runEngine(labelDocument("\\input{" + hostTree.path() + "/zorleak}\\zorleaked ok"), opener);
  EXPECT_FALSE(run.succeeded);
  // The log must show that TeX did not find the file, not merely that the run failed for some
  // other reason.
  EXPECT_TRUE(contains(run.log, "zorleak.tex' not found")) << run.log;
}

// A fresh, empty current directory makes any file TeX created there show up.
TEST(EngineTest, TeXMayWriteItsOutputsAndMakeNoOtherFile) {
  zor_engine_test::TempDir cwd;
  // If chdir fails the test ends here, and the process never moves into the directory.
  ASSERT_EQ(::chdir(cwd.path().c_str()), 0);
  RecordingOpener opener;
  const EngineRun run = runEngine(
      labelDocument("\\immediate\\openout5=zorwritten\\immediate\\write5{x}\\immediate\\closeout5 ok"), opener);
  // The kernel lets TeX write its two outputs, which exist before it starts, and make nothing.
  EXPECT_FALSE(run.succeeded);
  // The log names the file, showing that TeX's \openout was reached and refused.
  EXPECT_TRUE(contains(run.log, "zorwritten")) << run.log;
  EXPECT_TRUE(zor_engine_test::directoryEntries(cwd.path()).empty());
  EXPECT_TRUE(stagingLeftovers().empty());
  // Moves the process out of cwd before its TempDir goes out of scope.
  ASSERT_EQ(::chdir("/"), 0);
}

// Pages of 16 KiB each, without end: the DVI reaches its size limit within a second.
const char kLargePageFlood[] =
    "\\def\\a{0123456789abcdef}\\edef\\a{\\a\\a\\a\\a}\\edef\\a{\\a\\a\\a\\a}\\edef\\a{\\a\\a\\a\\a}"
    "\\edef\\a{\\a\\a\\a\\a}\\edef\\a{\\a\\a\\a\\a}\\def\\s{\\shipout\\hbox{\\special{\\a}}\\s}\\s";

// Lasting means TeX finished and reported an error, so a retry would fail the same way; a timeout,
// a missing or unrunnable program and the file size kill are not lasting.
TEST(EngineTest, FailuresAreLastingOnlyWhenTeXRanToItsEndAndReportedAnError) {
  RecordingOpener warm;
  // Warming first means every case below finds the tree already staged.
  ASSERT_TRUE(runEngine(labelDocument("warm"), warm).succeeded);
  struct Case {
    const char* what;
    const char* variable;
    const char* value;
    std::string document;
    bool lasting;
  };
  // ZOR_TEX_TIMEOUT is in seconds, so 0.05 gives the endless \y loop 50 ms; ZOR_PDFTEX swaps the
  // program, and /etc/hostname is a file that exists but cannot run.
  const Case cases[] = {
      {"undefined control sequence", "ZOR_TEX_TIMEOUT", "10", labelDocument("\\zorundefined"), true},
      {"TeX's capacity exceeded", "ZOR_TEX_TIMEOUT", "10", labelDocument("\\def\\a{x\\a x}\\a"), true},
      {"timeout", "ZOR_TEX_TIMEOUT", "0.05", labelDocument("\\def\\y{\\y}\\y"), false},
      {"missing program", "ZOR_PDFTEX", "/nonexistent/zor-pdftex", labelDocument("x"), false},
      {"not a program", "ZOR_PDFTEX", "/etc/hostname", labelDocument("x"), false},
      {"killed at the file size limit", "ZOR_TEX_TIMEOUT", "10", labelDocument(kLargePageFlood), false},
  };
  for (const Case& c : cases) {
    // Set for one case and restored at the end of the iteration, so a timeout or program never
    // carries into the next case.
    ScopedEnvironment setting(c.variable, c.value);
    RecordingOpener opener;
    std::istringstream input(c.document, std::ios_base::in);
    tex_base::Engine engine(input, false, opener);
    EXPECT_FALSE(engine.process()) << c.what;
    EXPECT_EQ(engine.lastFailureIsLasting(), c.lasting) << c.what;
  }
  EXPECT_TRUE(stagingLeftovers().empty());
}

// The boolean constructor argument must not alter the result: a flagged run and a plain run of the
// same document give equal DVI bytes.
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
  // A one-second timeout ends each endless loop, so both runs fail, but only after both have been
  // inside TeX at once.
  ScopedEnvironment timeout("ZOR_TEX_TIMEOUT", "1");
  bool results[2] = {true, true};
  std::vector<std::thread> threads;
  for (int i = 0; i < 2; ++i) {
    // Each thread writes only its own element of results, so no lock is needed; join makes the
    // writes visible before the checks.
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
