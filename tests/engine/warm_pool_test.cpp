// Engines started ahead of time: used when they fit, giving the DVI a cold run gives, replaced
// at once, and never outliving or leaking from their host (exit, a killed host, a forked child).

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "engine/statistics.h"
#include "engine/warm_pool.h"
#include "latex/document.h"
#include "support/engine_test_support.h"
#include "zorlatex/latex_parser.h"

namespace {

using zor_engine_test::labelDocument;
using zor_engine_test::RecordingOpener;
using zor_engine_test::runEngine;

class WarmEnvironment : public zor_engine_test::PrivateTmpdirEnvironment {
 public:
  // Runs after the private temporary directory is in place; every test starts out expecting one
  // waiting engine, and tests that change ZOR_TEX_WARM set it back to "1".
  void SetUp() override {
    PrivateTmpdirEnvironment::SetUp();
    ::setenv("ZOR_TEX_WARM", "1", 1);
  }
};

::testing::Environment* const environment = ::testing::AddGlobalTestEnvironment(new WarmEnvironment);

bool processExists(pid_t pid) {
  // No stat file means no such process. The state letter follows ") " after the command name,
  // which may itself hold parentheses, hence `rfind`: in "1234 (pdftex) Z" `close` is 12 and index
  // 14 is 'Z'. A zombie has exited, so it counts as gone; a line with no ')' counts as existing.
  const std::string stat = zor_engine_test::readFile("/proc/" + std::to_string(pid) + "/stat");
  if (stat.empty()) return false;
  const std::string::size_type close = stat.rfind(')');
  return !(close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z');
}

bool goneWithin(pid_t pid, std::chrono::milliseconds limit) {
  // Polls every 5 ms; returns true as soon as the process is gone, false once the limit has passed
  // with it still alive.
  const auto end = std::chrono::steady_clock::now() + limit;
  while (processExists(pid)) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Lets a waiting engine finish loading, so that what follows measures a ready one.
void letEnginesLoad() { std::this_thread::sleep_for(std::chrono::milliseconds(400)); }

// Typesets through the engine directly, so that the cache plays no part.
zor_engine_test::EngineRun typeset(const std::string& body) {
  // A fresh opener per call, and the body is wrapped by `labelDocument` into a full document.
  RecordingOpener opener;
  return runEngine(labelDocument(body), opener);
}

TEST(WarmPoolTest, DriverDocumentStartsWithThePrimedBeginning) {
  // Otherwise no label could use a warm engine.
  const std::string primed = std::string("%&latex ") + tex_base::kPrimedBeginning;
  EXPECT_EQ(std::string(zorlatex::kDocumentPrefix).compare(0, primed.size(), primed), 0);
}

TEST(WarmPoolTest, ARequestTakesAWaitingEngineAndAReplacementStartsAtOnce) {
  // The cold run leaves one engine waiting. The second run takes it, starts exactly one
  // replacement with a new pid, and the engine it used exits within a second.
  ASSERT_TRUE(typeset("first, cold").succeeded);
  ASSERT_EQ(tex_base::waitingWarmEngines().size(), 1u);
  letEnginesLoad();
  const pid_t waiting = tex_base::waitingWarmEngines()[0].pid;
  const std::uint64_t warmBefore = tex_base::engineWarmRunCount();
  const std::uint64_t startedBefore = tex_base::enginePrestartCount();
  const zor_engine_test::EngineRun run = typeset("second, warm");
  ASSERT_TRUE(run.succeeded) << run.log;
  EXPECT_EQ(tex_base::engineWarmRunCount() - warmBefore, 1u);
  EXPECT_EQ(tex_base::enginePrestartCount() - startedBefore, 1u);
  ASSERT_EQ(tex_base::waitingWarmEngines().size(), 1u);
  EXPECT_NE(tex_base::waitingWarmEngines()[0].pid, waiting);
  EXPECT_TRUE(goneWithin(waiting, std::chrono::milliseconds(1000)));
  EXPECT_TRUE(zor_engine_test::stagingLeftovers().empty());
}

TEST(WarmPoolTest, WarmAndColdGiveTheSameDvi) {
  const char* const bodies[] = {
      "$x^2_i$ and text", "\\the\\inputlineno", "{\\small s} {\\large L} $\\displaystyle\\int_0^1$",
      "\\def\\x{\\par}\\x line", "two\nlines",
  };
  // For each body a refill run makes sure an engine waits, then one warm run is followed by a cold
  // one with ZOR_TEX_WARM at "0". The warm count must not move for the cold run.
  // `\the\inputlineno` and the two-line body make the output depend on line numbering, so a warm
  // engine must count lines as a cold one does.
  for (const char* body : bodies) {
    typeset(std::string("refill ") + body);
    letEnginesLoad();
    const std::uint64_t warmBefore = tex_base::engineWarmRunCount();
    const zor_engine_test::EngineRun warm = typeset(body);
    EXPECT_EQ(tex_base::engineWarmRunCount() - warmBefore, 1u) << body;
    ::setenv("ZOR_TEX_WARM", "0", 1);
    const zor_engine_test::EngineRun cold = typeset(body);
    ::setenv("ZOR_TEX_WARM", "1", 1);
    EXPECT_EQ(tex_base::engineWarmRunCount() - warmBefore, 1u) << body;
    ASSERT_TRUE(warm.succeeded) << body << warm.log;
    ASSERT_TRUE(cold.succeeded) << body << cold.log;
    EXPECT_EQ(warm.dvi, cold.dvi) << body;
  }
}

TEST(WarmPoolTest, DocumentsThatDoNotStartWithThePrimedBeginningRunCold) {
  typeset("fill");
  letEnginesLoad();
  const std::uint64_t warmBefore = tex_base::engineWarmRunCount();
  RecordingOpener opener;
  // This document is written out by hand rather than built by `labelDocument`, so it need not
  // begin with the primed beginning. It succeeds, but cold, and the waiting engine is kept for
  // later.
  const zor_engine_test::EngineRun run = runEngine(
      "%&latex \\nofiles  \\documentclass{zorarticle} \\begin{document}\\setbox0=\\hbox{x}\\copy0 \\end{document}",
      opener);
  EXPECT_TRUE(run.succeeded) << run.log;
  EXPECT_EQ(tex_base::engineWarmRunCount(), warmBefore);
  EXPECT_EQ(tex_base::waitingWarmEngines().size(), 1u);
}

TEST(WarmPoolTest, SettingDecidesHowManyWaitAndZeroCancelsThem) {
  ::setenv("ZOR_TEX_WARM", "2", 1);
  typeset("two waiting");
  EXPECT_EQ(tex_base::waitingWarmEngines().size(), 2u);
  const std::vector<tex_base::WaitingEngine> before = tex_base::waitingWarmEngines();
  ::setenv("ZOR_TEX_WARM", "0", 1);
  typeset("none waiting");
  EXPECT_TRUE(tex_base::waitingWarmEngines().empty());
  for (const tex_base::WaitingEngine& engine : before) {
    EXPECT_TRUE(goneWithin(engine.pid, std::chrono::milliseconds(1000)));
    EXPECT_FALSE(zor_engine_test::pathExists(engine.directory));
  }
  ::setenv("ZOR_TEX_WARM", "1", 1);
}

TEST(WarmPoolTest, AnEngineThatDiedWhileWaitingIsNotUsed) {
  typeset("fill");
  letEnginesLoad();
  ASSERT_EQ(tex_base::waitingWarmEngines().size(), 1u);
  ::kill(tex_base::waitingWarmEngines()[0].pid, SIGKILL);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const std::uint64_t warmBefore = tex_base::engineWarmRunCount();
  const zor_engine_test::EngineRun run = typeset("after a killed engine");
  EXPECT_TRUE(run.succeeded) << run.log;
  EXPECT_EQ(tex_base::engineWarmRunCount(), warmBefore);
  EXPECT_EQ(tex_base::waitingWarmEngines().size(), 1u);
}

TEST(WarmPoolTest, AnotherThreadRunsColdAndLeavesTheEngineToItsThread) {
  typeset("fill");
  letEnginesLoad();
  const pid_t waiting = tex_base::waitingWarmEngines()[0].pid;
  const std::uint64_t warmBefore = tex_base::engineWarmRunCount();
  bool ok = false;
  // The run from another thread is cold and leaves the waiting engine, same pid, to the first
  // thread, which then uses it warm. `ok` is read only after `join`.
  std::thread other([&ok] { ok = typeset("from another thread").succeeded; });
  other.join();
  EXPECT_TRUE(ok);
  EXPECT_EQ(tex_base::engineWarmRunCount(), warmBefore);
  ASSERT_EQ(tex_base::waitingWarmEngines().size(), 1u);
  EXPECT_EQ(tex_base::waitingWarmEngines()[0].pid, waiting);
  EXPECT_TRUE(typeset("back on the first thread").succeeded);
  EXPECT_EQ(tex_base::engineWarmRunCount() - warmBefore, 1u);
}

TEST(WarmPoolTest, LoopingLabelIsKilledAndItsReplacementServesTheNext) {
  typeset("fill");
  letEnginesLoad();
  ::setenv("ZOR_TEX_TIMEOUT", "0.5", 1);
  RecordingOpener opener;
  std::istringstream input(labelDocument("\\def\\y{\\y}\\y"), std::ios_base::in);
  // Built here from a stream rather than through `runEngine`, so the failure can be questioned on
  // the engine afterwards.
  tex_base::Engine engine(input, false, opener);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(engine.process());
  EXPECT_FALSE(engine.lastFailureIsLasting());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  ::unsetenv("ZOR_TEX_TIMEOUT");
  // The replacement was started with the short limit; one with the usual limit takes its place.
  typeset("usual limit again");
  letEnginesLoad();
  const std::uint64_t warmBefore = tex_base::engineWarmRunCount();
  EXPECT_TRUE(typeset("after the loop").succeeded);
  EXPECT_EQ(tex_base::engineWarmRunCount() - warmBefore, 1u);
}

// Runs `body` in a forked copy of this process, which reports its waiting engines on a pipe and
// then ends as `end` says.
enum class HostEnd { kExit, kKilledAtOnce };

std::vector<tex_base::WaitingEngine> engineOfAHostThat(HostEnd end) {
  // The child writes one "pid directory" line per waiting engine. The parent reads to end of file,
  // which comes only once every write end is closed: the parent closes its own first, and the
  // child's closes when it exits or is killed.
  int report[2];
  EXPECT_EQ(::pipe(report), 0);
  const pid_t host = ::fork();
  if (host == 0) {
    ::close(report[0]);
    typeset(end == HostEnd::kExit ? "host that exits" : "host that is killed");
    std::string lines;
    for (const tex_base::WaitingEngine& engine : tex_base::waitingWarmEngines()) {
      lines += std::to_string(engine.pid) + " " + engine.directory + "\n";
    }
    const ssize_t written = ::write(report[1], lines.data(), lines.size());
    (void)written;
    // Killing itself here, instead of calling `exit`, leaves the host no chance to run any
    // exit-time cleanup.
    if (end == HostEnd::kKilledAtOnce) ::kill(::getpid(), SIGKILL);
    std::exit(0);
  }
  ::close(report[1]);
  std::string lines;
  char buffer[4096];
  for (ssize_t got; (got = ::read(report[0], buffer, sizeof buffer)) > 0;) lines.append(buffer, got);
  ::close(report[0]);
  int status = 0;
  ::waitpid(host, &status, 0);
  std::vector<tex_base::WaitingEngine> engines;
  std::istringstream in(lines);
  tex_base::WaitingEngine engine;
  while (in >> engine.pid >> engine.directory) engines.push_back(engine);
  return engines;
}

TEST(WarmPoolLifecycleTest, AHostThatExitsTakesItsEnginesAndDirectoriesWithIt) {
  const std::vector<tex_base::WaitingEngine> engines = engineOfAHostThat(HostEnd::kExit);
  ASSERT_EQ(engines.size(), 1u);
  // Once the host has exited normally, its engine is gone within two seconds and its directory
  // with it.
  EXPECT_TRUE(goneWithin(engines[0].pid, std::chrono::milliseconds(2000)));
  EXPECT_FALSE(zor_engine_test::pathExists(engines[0].directory));
}

TEST(WarmPoolLifecycleTest, AHostKilledWhileItsEngineStartsLeavesNoPdftex) {
  // Killed before pdfTeX has opened its pipe, with no chance to clean up.
  const std::vector<tex_base::WaitingEngine> engines = engineOfAHostThat(HostEnd::kKilledAtOnce);
  ASSERT_EQ(engines.size(), 1u);
  // Long enough for pdfTeX to have loaded the format and reached the pipe, where it would wait.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_TRUE(goneWithin(engines[0].pid, std::chrono::milliseconds(2000)));
  // Its directory is removed by the next sweep, since nothing holds it any more.
  const std::string processDirectory = engines[0].directory.substr(0, engines[0].directory.rfind('/'));
  const int fd = ::open(processDirectory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(tex_base::sweepUnusedJobDirectories(fd), 1);
  ::close(fd);
  EXPECT_FALSE(zor_engine_test::pathExists(engines[0].directory));
}

TEST(WarmPoolLifecycleTest, AForkedChildNeverUsesItsParentsEngines) {
  typeset("fill");
  letEnginesLoad();
  ASSERT_EQ(tex_base::waitingWarmEngines().size(), 1u);
  const tex_base::WaitingEngine parents = tex_base::waitingWarmEngines()[0];
  const pid_t child = ::fork();
  // The child's exit code is 0 only if its run succeeded, was cold, and left exactly one waiting
  // engine that is not the parent's.
  if (child == 0) {
    const std::uint64_t warmBefore = tex_base::engineWarmRunCount();
    const bool ok = typeset("in the forked child").succeeded;
    const bool cold = tex_base::engineWarmRunCount() == warmBefore;
    const bool ownEngine = tex_base::waitingWarmEngines().size() == 1u &&
                           tex_base::waitingWarmEngines()[0].pid != parents.pid;
    std::exit(ok && cold && ownEngine ? 0 : 1);
  }
  int status = 0;
  // Checks that the child ended normally and that all three of its checks held.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // Still the parent's, untouched, and it serves the parent.
  EXPECT_TRUE(processExists(parents.pid));
  EXPECT_TRUE(zor_engine_test::pathExists(parents.directory));
  const std::uint64_t warmBefore = tex_base::engineWarmRunCount();
  EXPECT_TRUE(typeset("parent again").succeeded);
  EXPECT_EQ(tex_base::engineWarmRunCount() - warmBefore, 1u);
}

}  // namespace
