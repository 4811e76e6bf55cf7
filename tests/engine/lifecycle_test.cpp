// The engine inside a host and on a machine, with real pdfTeX: a host's SIGCHLD handling, labels
// that ship out other pages or flood their output, a staged tree damaged between labels, and the
// failure report for each way a run can fail. Each case that changes process state (signal
// dispositions, limits, the process's tree) runs in a child process of its own.

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/failure_report.h"
#include "engine/job_directory.h"
#include "engine/landlock.h"
#include "engine/statistics.h"
#include "engine/support_tree.h"
#include "platform/tex_engine.h"
#include "support/engine_test_support.h"
#include "zorlatex/latex_parser.h"

namespace {

using tex_base::EngineFailureKind;
using zor_engine_test::labelDocument;
using zor_engine_test::RecordingOpener;

::testing::Environment* const privateTmpdir =
    ::testing::AddGlobalTestEnvironment(new zor_engine_test::PrivateTmpdirEnvironment);

// Substring test that the report checks below use for messages and contexts.
bool contains(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos;
}

// What one run leaves for a test: success, the failure report, and the bytes of zorarticle.dvi,
// which stay empty when no output has that name.
struct Typeset {
  bool succeeded = false;
  tex_base::EngineFailure failure;
  std::string dvi;
};

// Wraps body in a label document and runs one Engine over it with a RecordingOpener, collecting
// its result.
Typeset typeset(const std::string& body) {
  RecordingOpener opener;
  std::istringstream input(labelDocument(body), std::ios_base::in);
  tex_base::Engine engine(input, false, opener);
  Typeset result;
  result.succeeded = engine.process();
  result.failure = engine.lastFailure();
  // The two ways of asking whether a failure is lasting must agree, and a mismatch fails whichever
  // test called typeset.
  EXPECT_EQ(engine.lastFailureIsLasting(), result.failure.lasting);
  // Only the output named zorarticle.dvi is kept; any other output is ignored.
  for (const tex_base::EngineOutput* output : engine.getOutputs()) {
    if (output->name == "zorarticle.dvi") result.dvi = zor_engine_test::readStream(output->stream);
  }
  return result;
}

// Runs `body` in a forked child and reports whether it returned true; what the child says on
// standard error shows in the test's output.
bool inChild(const std::function<bool()>& body) {
  const pid_t pid = ::fork();
  // The child exits with status 0 for true and 1 for false, and the parent reads that back from
  // the status.
  if (pid == 0) std::exit(body() ? 0 : 1);
  int status = 0;
  pid_t got;
  // Waits again whenever a signal interrupts waitpid, so that a stray interruption is not taken
  // for a failure.
  while ((got = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
  }
  // A child that crashed, was killed or returned false all count as false.
  return got == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Sets a variable for the life of the object, then restores its earlier value or its absence;
// name_ keeps the pointer, so the name must outlive the object.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
    const char* old = std::getenv(name);
    hadValue_ = old != nullptr;
    // Copied because the setenv in the next line may invalidate the storage getenv returned.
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

// A SIGCHLD handler that collects every exited child without blocking, so it can take the engine's
// own child before the engine waits for it.
void reapEveryChild(int) {
  // errno is saved and restored so that waitpid's ECHILD inside the handler does not leak into the
  // code it interrupted.
  const int saved = errno;
  int status;
  while (::waitpid(-1, &status, WNOHANG) > 0) {
  }
  errno = saved;
}

// Each disposition is installed in a child of its own, so the test process keeps its own SIGCHLD
// handling.
TEST(HostSignalsTest, LabelsTypesetWhateverTheHostDoesWithSIGCHLD) {
  struct Case {
    const char* what;
    std::function<void()> install;
  };
  const Case cases[] = {
      {"default", [] { ::signal(SIGCHLD, SIG_DFL); }},
      {"ignored", [] { ::signal(SIGCHLD, SIG_IGN); }},
      {"no zombies (SA_NOCLDWAIT)",
       [] {
         struct sigaction action;
         std::memset(&action, 0, sizeof action);
         action.sa_handler = SIG_DFL;
         // With SA_NOCLDWAIT the kernel discards children's exit statuses, so the engine cannot
         // rely on waiting for pdfTeX's status.
         action.sa_flags = SA_NOCLDWAIT;
         ::sigaction(SIGCHLD, &action, nullptr);
       }},
      {"a handler that reaps every child",
       [] {
         struct sigaction action;
         std::memset(&action, 0, sizeof action);
         action.sa_handler = reapEveryChild;
         // SA_RESTART restarts most system calls the handler interrupts instead of failing them
         // with EINTR.
         action.sa_flags = SA_RESTART;
         ::sigaction(SIGCHLD, &action, nullptr);
       }},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(inChild([&c] {
      c.install();
      for (const char* body : {"first", "$x^2$", "third"}) {
        // A child of the host's own ends meanwhile, so that its handler runs and reaps.
        const pid_t own = ::fork();
        // _exit rather than exit, so the forked copy neither runs exit handlers nor flushes stdio
        // buffers it shares with the test.
        if (own == 0) ::_exit(0);
        const Typeset result = typeset(body);
        // A run counts only when it succeeded and produced a non-empty DVI; the failure message
        // goes to standard error for the test's output.
        if (!result.succeeded || result.dvi.empty()) {
          std::fprintf(stderr, "%s: %s\n", body, result.failure.message.c_str());
          return false;
        }
      }
      return true;
    })) << c.what;
  }
}

TEST(OnePageTest, ALabelThatShipsOutAnotherPageFailsAsATeXError) {
  // The explicit shipout plus the page that "B" makes give two pages, which the report must state
  // against the one page a label may have.
  const Typeset result = typeset("\\shipout\\hbox{A}B");
  EXPECT_FALSE(result.succeeded);
  EXPECT_EQ(result.failure.kind, EngineFailureKind::kTeXError);
  EXPECT_TRUE(contains(result.failure.message, "2 pages")) << result.failure.message;
  EXPECT_TRUE(contains(result.failure.message, "one page")) << result.failure.message;
  // Unlike the timeout or the output bound below, this failure is marked lasting.
  EXPECT_TRUE(result.failure.lasting);
  // The same without the extra page is fine.
  EXPECT_TRUE(typeset("A B").succeeded);
}

// The label of 40,000 pages of 256 glyphs each: 12 MB of DVI when nothing bounds it.
const char kFortyThousandPages[] =
    "\\count255=0 \\def\\x{xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx}"
    "\\loop\\shipout\\hbox{\\x\\x\\x\\x}\\advance\\count255 1 \\ifnum\\count255<40000 \\repeat y";

#if !defined(__SANITIZE_ADDRESS__)
// Reads VmSize from /proc/self/status, given in kB: "VmSize:   123456 kB" gives atoll past the
// seven characters of "VmSize:" as 123456, so 126418944 bytes; no VmSize line gives 0.
long long virtualMemoryBytes() {
  const std::string status = zor_engine_test::readFile("/proc/self/status");
  const std::string::size_type at = status.find("VmSize:");
  return at == std::string::npos ? 0 : std::atoll(status.c_str() + at + 7) * 1024;
}
#endif

TEST(OutputBoundTest, AFloodOfPagesEndsAtTheOutputBoundAndTheHostStaysSmall) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit here allows";
#else
  // The first run happens in the parent before the fork, so the child inherits its result instead
  // of paying for it under the limit.
  ASSERT_TRUE(typeset("warm").succeeded);
  EXPECT_TRUE(inChild([] {
    // The host may grow by 256 MiB at most; an unbounded DVI read and copied would not fit.
    const rlim_t limit = static_cast<rlim_t>(virtualMemoryBytes()) + (rlim_t(256) << 20);
    // Soft and hard limit are the same, so the child cannot raise its ceiling again.
    const struct rlimit ceiling = {limit, limit};
    if (::setrlimit(RLIMIT_AS, &ceiling) != 0) return false;
    const Typeset result = typeset(kFortyThousandPages);
    // The flood must end at the output bound, and that failure must not be lasting.
    if (result.succeeded || result.failure.kind != EngineFailureKind::kOutputLimit || result.failure.lasting) {
      std::fprintf(stderr, "%d %s\n", static_cast<int>(result.failure.kind), result.failure.message.c_str());
      return false;
    }
    // Through the driver as a host calls it.
    zorlatex::LaTeXParser parser;
    const unsigned char* strings[] = {reinterpret_cast<const unsigned char*>(kFortyThousandPages)};
    zorlatex::DVI* dvi = nullptr;
    const bool parsed = parser.parse(strings, 1, &dvi);
    // destroyDVI is called whether or not parse produced a DVI.
    parser.destroyDVI(dvi);
    // The parser must refuse the flood as well; the "1024 KiB" check is made on the engine's own
    // report from the run above.
    return !parsed && contains(result.failure.message, "1024 KiB");
  }));
#endif
}

TEST(DamagedTreeTest, TheNextLabelTypesetsAsOverAnIntactTree) {
  // \mathbb needs msbm10.tfm through umsb.fd; without the .fd LaTeX silently substitutes a font.
  const std::string body = "$\\mathbb{R}^2$ x";
  // Typeset in the parent over an intact tree, so every damaged case has a DVI to match byte for
  // byte.
  const Typeset reference = typeset(body);
  ASSERT_TRUE(reference.succeeded) << reference.failure.message;
  struct Case {
    const char* what;
    std::function<void(const tex_base::StagedSupportTree&)> damage;
  };
  const Case cases[] = {
      {"a font's metrics removed", [](const tex_base::StagedSupportTree& t) { ::unlink((t.path + "/msbm10.tfm").c_str()); }},
      {"a font definition removed", [](const tex_base::StagedSupportTree& t) { ::unlink((t.path + "/umsb.fd").c_str()); }},
      {"the format removed", [](const tex_base::StagedSupportTree& t) { ::unlink((t.path + "/latex.fmt").c_str()); }},
      {"the tree's directory removed", [](const tex_base::StagedSupportTree& t) { zor_engine_test::removeTree(t.path); }},
      {"the whole directory removed",
       [](const tex_base::StagedSupportTree& t) { zor_engine_test::removeTree(t.processDirectory); }},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(inChild([&c, &body, &reference] {
      // A run in the child first, so a staged tree exists to be damaged.
      if (!typeset("before").succeeded) return false;
      const tex_base::StagedSupportTree* tree = tex_base::currentSupportTree();
      if (tree == nullptr) return false;
      c.damage(*tree);
      // Remembered so that a new staging can be proved after the damaged run.
      const std::uint64_t stagings = tex_base::supportTreeStagingCount();
      // Through the driver, whose cache would keep a wrong result or a failure.
      zorlatex::LaTeXParser parser;
      const unsigned char* strings[] = {reinterpret_cast<const unsigned char*>(body.c_str())};
      zorlatex::DVI* dvi = nullptr;
      const bool parsed = parser.parse(strings, 1, &dvi);
      // Copied out before destroyDVI frees the DVI's data; a null DVI gives an empty string that
      // cannot equal the reference.
      const std::string bytes =
          dvi == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(dvi->getData()), dvi->getLength());
      parser.destroyDVI(dvi);
      const tex_base::StagedSupportTree* now = tex_base::currentSupportTree();
      // Healing means all four: success, the reference bytes, at least one new staging, and a
      // current tree that passes the intact check.
      const bool ok = parsed && bytes == reference.dvi && tex_base::supportTreeStagingCount() > stagings &&
                      now != nullptr && tex_base::supportTreeIsIntact(*now);
      if (!ok) std::fprintf(stderr, "parsed %d, same DVI %d\n", parsed, bytes == reference.dvi);
      // Cached as it should be: the same again, without TeX.
      const std::uint64_t runs = tex_base::engineRunCount();
      zorlatex::DVI* again = nullptr;
      const bool cached = parser.parse(strings, 1, &again) && tex_base::engineRunCount() == runs;
      parser.destroyDVI(again);
      return ok && cached;
    })) << c.what;
  }
  // The parent's own record met the same damage; its next label heals as well.
  const Typeset after = typeset(body);
  EXPECT_TRUE(after.succeeded) << after.failure.message;
  EXPECT_EQ(after.dvi, reference.dvi);
}

TEST(FailureReportTest, EachWayARunFailsIsReportedAsSuch) {
  ASSERT_TRUE(typeset("warm").succeeded);
  struct Case {
    const char* what;
    const char* variable;
    const char* value;
    std::string body;
    EngineFailureKind kind;
    const char* message;  // part of the message
    const char* context;  // part of the context, or ""
    bool lasting;
  };
  // Each case sets one variable for its run: a TeX error in the label is lasting, while a timeout,
  // an unusable program or the output bound is not. In the flood case three quadrupling \edef
  // steps take \a from 16 to 1024 characters, and \s ships pages with that special for ever.
  const Case cases[] = {
      {"undefined control sequence", "ZOR_TEX_TIMEOUT", "10", "a \\zorundefined b", EngineFailureKind::kTeXError,
       "! Undefined control sequence.", "\\zorundefined", true},
      {"missing file", "ZOR_TEX_TIMEOUT", "10", "\\input{zorabsent}", EngineFailureKind::kTeXError,
       "zorabsent", "", true},
      {"TeX's capacity exceeded", "ZOR_TEX_TIMEOUT", "10", "\\def\\a{x\\a x}\\a", EngineFailureKind::kTeXError,
       "! TeX capacity exceeded", "", true},
      {"no page", "ZOR_TEX_TIMEOUT", "10", "}\\csname @@end\\endcsname", EngineFailureKind::kTeXError, "no page", "",
       true},
      {"timeout", "ZOR_TEX_TIMEOUT", "0.05", "\\def\\y{\\y}\\y", EngineFailureKind::kTimeout, "time", "", false},
      {"missing program", "ZOR_PDFTEX", "/nonexistent/zor-pdftex", "x", EngineFailureKind::kProgramUnavailable,
       "pdfTeX", "", false},
      {"not a program", "ZOR_PDFTEX", "/etc/hostname", "x", EngineFailureKind::kProgramUnavailable, "pdfTeX", "",
       false},
      {"page flood", "ZOR_TEX_TIMEOUT", "10",
       "\\def\\a{0123456789abcdef}\\edef\\a{\\a\\a\\a\\a}\\edef\\a{\\a\\a\\a\\a}\\edef\\a{\\a\\a\\a\\a}"
       "\\def\\s{\\shipout\\hbox{\\special{\\a}}\\s}\\s",
       EngineFailureKind::kOutputLimit, "bound", "", false},
  };
  for (const Case& c : cases) {
    // Scoped to one iteration, so each case's setting is undone before the next case runs.
    ScopedEnvironment setting(c.variable, c.value);
    const Typeset result = typeset(c.body);
    EXPECT_FALSE(result.succeeded) << c.what;
    EXPECT_EQ(result.failure.kind, c.kind) << c.what << ": " << result.failure.message;
    EXPECT_TRUE(contains(result.failure.message, c.message)) << c.what << ": " << result.failure.message;
    // An empty expected context is contained in any string, so those cases put no demand on the
    // context.
    EXPECT_TRUE(contains(result.failure.context, c.context)) << c.what << ": " << result.failure.context;
    EXPECT_EQ(result.failure.lasting, c.lasting) << c.what;
  }
  EXPECT_TRUE(contains(typeset("\\zorundefined").failure.context, "l.")) << "the context shows where TeX stood";
  // A run that succeeds reports kind kNone.
  EXPECT_EQ(typeset("fine").failure.kind, EngineFailureKind::kNone);
}

TEST(FailureReportTest, WhatPdftexNeedsToStartIsLookedForAgainAfterItCouldNotStart) {
  // Without the kernel's confinement there is no list of libraries to go stale, so the test is
  // skipped.
  if (tex_base::landlockAbiVersion() == 0) GTEST_SKIP() << "only the kernel's confinement lists the libraries";
  // The program at one path changes from one that needs only the C library to pdfTeX, which
  // needs more: the libraries found for the first would keep pdfTeX from loading for ever.
  zor_engine_test::TempDir bin;
  const std::string program = bin.path() + "/zorpdftex";
  const auto install = [&program](const char* from) {
    // The program is replaced in place with cp, so both runs find a file at the same path.
    return std::system(("cp " + std::string(from) + " " + program).c_str()) == 0;
  };
  ASSERT_TRUE(install("/bin/true"));
  ScopedEnvironment path("ZOR_PDFTEX", program);
  ScopedEnvironment cold("ZOR_TEX_WARM", "0");
  // /bin/true starts but typesets nothing, so this run fails and its libraries are looked up for a
  // program that needs only the C library.
  EXPECT_FALSE(typeset("first").succeeded);
  ASSERT_TRUE(install("/usr/bin/pdftex"));
  // The stale library list still keeps the real pdfTeX from loading, and the report says the
  // program is unavailable.
  const Typeset stale = typeset("second");
  EXPECT_FALSE(stale.succeeded);
  EXPECT_EQ(stale.failure.kind, EngineFailureKind::kProgramUnavailable) << stale.failure.message;
  // The failed start makes the engine look again, so the third run succeeds at the same path.
  const Typeset probedAgain = typeset("third");
  EXPECT_TRUE(probedAgain.succeeded) << probedAgain.failure.message;
}

TEST(FailureReportTest, ConfinementAndStagingFailuresSayWhy) {
  // The pretend switch changes the whole process, so it is set only in a child; with confinement
  // required but missing, the run fails with a failure that is not lasting.
  EXPECT_TRUE(inChild([] {
    tex_base::pretendLandlockIsMissingForTesting(true);
    ScopedEnvironment require("ZOR_TEX_SANDBOX", "require");
    const Typeset result = typeset("x");
    return !result.succeeded && result.failure.kind == EngineFailureKind::kSandboxUnavailable && !result.failure.lasting;
  }));
  // A process whose opener serves no tree.
  EXPECT_TRUE(inChild([] {
    // An opener that serves no file, so staging the support tree fails.
    struct NoFiles : tex_base::FileOpener {
      std::iostream* openFile(const std::string&, std::ios_base::openmode) override { return nullptr; }
    } opener;
    std::istringstream input(labelDocument("x"), std::ios_base::in);
    tex_base::Engine engine(input, false, opener);
    return !engine.process() && engine.lastFailure().kind == EngineFailureKind::kStagingFailed &&
           !engine.lastFailure().lasting;
  }));
}

TEST(FailureReportTest, AnOutputThatCannotBeReadIsNeverTakenForALabelWithoutPages) {
  // Out of descriptors while the outputs are read back.
  EXPECT_TRUE(inChild([] {
    zor_engine_test::TempDir parent;
    tex_base::JobDirectory directory;
    if (!directory.create(parent.path()) || !directory.addFile("zorarticle.dvi", "dvi")) return false;
    // dup returns the lowest free descriptor; setting RLIMIT_NOFILE to that number leaves none
    // free, e.g. with 0 to 4 open the limit becomes 5 and any new open fails with EMFILE.
    const int lowest = ::dup(0);
    ::close(lowest);
    const struct rlimit few = {static_cast<rlim_t>(lowest), static_cast<rlim_t>(lowest)};
    if (::setrlimit(RLIMIT_NOFILE, &few) != 0) return false;
    std::string content;
    int error = 0;
    // The read must report EMFILE, not a missing file.
    return !directory.readFile("zorarticle.dvi", 1 << 20, &content, &error) && error == EMFILE;
  }));
  // A clean exit with an output that could not be read becomes kOutputUnreadable, keeping the
  // errno and its strerror text, rather than a label without pages.
  for (int error : {EMFILE, ENOMEM, EIO}) {
    tex_base::RunRecord record;
    record.started = true;
    record.outcome.ending = tex_base::ChildOutcome::Ending::kExited;
    record.outcome.exitStatus = 0;
    record.dviError = error;
    const tex_base::EngineFailure failure = tex_base::describeRun(record);
    EXPECT_EQ(failure.kind, EngineFailureKind::kOutputUnreadable) << error;
    EXPECT_EQ(failure.error, error);
    EXPECT_TRUE(contains(failure.message, std::strerror(error))) << failure.message;
  }
}

// With the status lost, the kind comes from TeX's files: a "! " line gives a TeX error, an "Output
// written" line gives success, and a log with neither gives an unavailable program.
TEST(FailureReportTest, AStatusTheHostTookIsReadFromTeXsOwnOutputs) {
  const Typeset page = typeset("page");
  ASSERT_TRUE(page.succeeded);
  struct Case {
    const char* what;
    std::string dvi;
    std::string log;
    EngineFailureKind kind;
  };
  const Case cases[] = {
      {"an error", page.dvi, "x\n! Undefined control sequence.\nl.1 \\x\n", EngineFailureKind::kTeXError},
      {"a finished run", page.dvi, "x\nOutput written on zorarticle.dvi (1 page, 300 bytes).\n",
       EngineFailureKind::kNone},
      {"a run cut short", page.dvi, "x\n", EngineFailureKind::kProgramUnavailable},
      {"nothing at all", "", "", EngineFailureKind::kProgramUnavailable},
  };
  for (const Case& c : cases) {
    tex_base::RunRecord record;
    record.started = true;
    record.outcome.ending = tex_base::ChildOutcome::Ending::kLost;
    record.dvi = c.dvi;
    record.log = c.log;
    // wroteDvi follows the DVI, so the empty case also says that no DVI was written.
    record.wroteDvi = !c.dvi.empty();
    EXPECT_EQ(tex_base::describeRun(record).kind, c.kind) << c.what;
  }
}

// The message is the first "! " line; the context runs from the next line through the line after
// the first "l." line, and stays empty when no "l." line follows. Only the first error counts, a
// '!' without a space is no error, and an empty log finds nothing.
TEST(FailureReportTest, TeXsFirstErrorAndItsContextComeFromTheLog) {
  struct Case {
    const char* log;
    bool found;
    const char* message;
    const char* context;
  };
  const Case cases[] = {
      {"This is pdfTeX\n! Undefined control sequence.\nl.1 \\foo\n    bar\nhelp text\n\n! Second.\n", true,
       "! Undefined control sequence.", "l.1 \\foo\n    bar"},
      {"! Missing $ inserted.\n<inserted text> \n                $\n<to be read again> \n^\nl.3 x^\n\nhelp\n", true,
       "! Missing $ inserted.", "<inserted text> \n                $\n<to be read again> \n^\nl.3 x^\n"},
      {"! Emergency stop.\n\nNo pages of output.\n", true, "! Emergency stop.", ""},
      {"! LaTeX Error: Undefined color `x'.\n\nSee the LaTeX manual.\nType  H <return>  for help.\n ...\n\n"
       "l.1 ...\\color{x}\n                  y}\nhelp\n",
       true, "! LaTeX Error: Undefined color `x'.",
       "\nSee the LaTeX manual.\nType  H <return>  for help.\n ...\n\nl.1 ...\\color{x}\n                  y}"},
      {"Overfull \\hbox\n!not an error\n", false, "", ""},
      {"", false, "", ""},
  };
  for (const Case& c : cases) {
    const tex_base::TeXErrorLines lines = tex_base::firstTeXError(c.log);
    EXPECT_EQ(lines.found, c.found) << c.log;
    EXPECT_EQ(lines.message, c.message) << c.log;
    EXPECT_EQ(lines.context, c.context) << c.log;
  }
  // However long the log, the report stays a few lines.
  std::string flood = "! Flood.\n";
  // About 10 MB of log after one error line, yet the context must stay under 4096 bytes.
  for (int i = 0; i < 10000; ++i) flood += std::string(1000, 'x') + "\n";
  const tex_base::TeXErrorLines lines = tex_base::firstTeXError(flood);
  EXPECT_LT(lines.context.size(), 4096u);
}

TEST(FailureReportTest, PageCountComesFromTheDviPostamble) {
  const Typeset one = typeset("one");
  ASSERT_TRUE(one.succeeded);
  EXPECT_EQ(tex_base::dviPageCount(one.dvi), 1);
  // An empty DVI, one cut short by 5 bytes, forty copies of one byte, and the first and last ten
  // bytes spliced together all give -1.
  for (const std::string& broken : {std::string(), one.dvi.substr(0, one.dvi.size() - 5), std::string(40, '\xdf'),
                                    one.dvi.substr(0, 10) + one.dvi.substr(one.dvi.size() - 10)}) {
    EXPECT_EQ(tex_base::dviPageCount(broken), -1);
  }
}

TEST(ResultIdentityTest, NamesTheTreeAndThePdftexVersion) {
  RecordingOpener opener;
  const std::string identity = tex_base::engineResultIdentity(opener);
  const tex_base::StagedSupportTree* tree = tex_base::currentSupportTree();
  ASSERT_NE(tree, nullptr);
  // The identity begins with the tree's manifest digest (its first 64 characters), names pdfTeX,
  // and is the same on each call.
  EXPECT_EQ(identity.compare(0, 64, tree->manifestDigest), 0) << identity;
  EXPECT_TRUE(contains(identity, " pdfTeX ")) << identity;
  EXPECT_EQ(tex_base::engineResultIdentity(opener), identity);
  ScopedEnvironment missing("ZOR_PDFTEX", "/nonexistent/zor-pdftex");
  // With no program to ask, the identity is empty.
  EXPECT_EQ(tex_base::engineResultIdentity(opener), "");
}

}  // namespace
