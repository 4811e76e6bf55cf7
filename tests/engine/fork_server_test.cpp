// The fork server: labels served by forked children of one primed pdfTeX give what cold runs
// give, cannot reach each other, and the server lives and dies with its host process.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <sstream>
#include <sys/stat.h>
#include <vector>

#include "engine/document_files.h"
#include "engine/fork_protocol.h"
#include "engine/fork_server.h"
#include "engine/pdftex_job.h"
#include "engine/statistics.h"
#include "latex/document.h"
#include "support/dvitype_listing.h"
#include "support/engine_test_support.h"
#include "zorlatex/tex_server.h"

namespace {

using zor_engine_test::labelDocument;
using zor_engine_test::RecordingOpener;
using zor_engine_test::runEngine;

class ServerEnvironment : public zor_engine_test::PrivateTmpdirEnvironment {
 public:
  void SetUp() override {
    PrivateTmpdirEnvironment::SetUp();
    ::unsetenv("ZOR_TEX_WARM");
  }
};

::testing::Environment* const environment = ::testing::AddGlobalTestEnvironment(new ServerEnvironment);

// Typesets through the engine directly, so that the cache plays no part.
zor_engine_test::EngineRun typeset(const std::string& body) {
  RecordingOpener opener;
  return runEngine(labelDocument(body), opener);
}

bool contains(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos;
}

zor_engine_test::EngineRun typesetCold(const std::string& body) {
  ::setenv("ZOR_TEX_WARM", "0", 1);
  zor_engine_test::EngineRun run = typeset(body);
  ::unsetenv("ZOR_TEX_WARM");
  return run;
}

// Runs `body`; true when the fork server served it.
bool servedWarm(const std::string& body, zor_engine_test::EngineRun* run) {
  const std::uint64_t before = tex_base::engineWarmRunCount();
  *run = typeset(body);
  return tex_base::engineWarmRunCount() == before + 1;
}

TEST(ForkServerTest, DriverDocumentStartsWithThePrimedBeginning) {
  // Otherwise no label could go to the server.
  const std::string primed = std::string("%&latex ") + tex_base::kPrimedBeginning;
  EXPECT_EQ(std::string(zorlatex::kDocumentPrefix).compare(0, primed.size(), primed), 0);
  EXPECT_EQ(tex_base::dviOutputName(), ZOR_FORK_DVI_NAME);
  EXPECT_EQ(tex_base::logOutputName(), ZOR_FORK_LOG_NAME);
}

TEST(ForkServerTest, LabelsAreServedWarmAndGiveTheColdDvi) {
  const char* const bodies[] = {
      "plain text", "\\the\\inputlineno", "{\\small s} {\\large L}", "\\def\\x{\\par}\\x line", "two\nlines",
      "\\the\\pdfrandomseed{} \\pdfuniformdeviate 1000",
  };
  for (const char* body : bodies) {
    zor_engine_test::EngineRun warm;
    EXPECT_TRUE(servedWarm(body, &warm)) << body;
    const zor_engine_test::EngineRun cold = typesetCold(body);
    ASSERT_TRUE(warm.succeeded) << body << warm.log;
    ASSERT_TRUE(cold.succeeded) << body << cold.log;
    const std::string warmListing = zor_test::dvitypeListing(warm.dvi);
    ASSERT_FALSE(warmListing.empty()) << body;
    EXPECT_EQ(zor_test::withoutFontNumbers(warmListing), zor_test::withoutFontNumbers(zor_test::dvitypeListing(cold.dvi)))
        << body;
    EXPECT_NE(warm.log.find("Output written on zorarticle.dvi"), std::string::npos) << warm.log;
  }
  EXPECT_TRUE(zor_engine_test::stagingLeftovers().empty());
}

zor_engine_test::EngineRun typesetWarm(const std::string& body) {
  zor_engine_test::EngineRun run;
  EXPECT_TRUE(servedWarm(body, &run)) << body;
  return run;
}

pid_t serverPid() {
  pid_t pid = 0;
  std::string directory;
  return tex_base::runningForkServer(&pid, &directory) ? pid : 0;
}

std::string serverDirectory() {
  pid_t pid = 0;
  std::string directory;
  return tex_base::runningForkServer(&pid, &directory) ? directory : std::string();
}

// A process that is still there and not a zombie.
bool processRuns(pid_t pid) {
  const std::string stat = zor_engine_test::readFile("/proc/" + std::to_string(pid) + "/stat");
  if (stat.empty()) return false;
  const std::string::size_type close = stat.rfind(')');
  return !(close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z');
}

// Processes (not zombies) in the process group `group`.
std::vector<pid_t> runningInGroup(pid_t group) {
  std::vector<pid_t> found;
  for (const std::string& name : zor_engine_test::directoryEntries("/proc")) {
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = zor_engine_test::readFile("/proc/" + name + "/stat");
    const std::string::size_type close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(stat.substr(close + 2));
    std::string state;
    long parent = 0;
    long processGroup = 0;
    if (fields >> state >> parent >> processGroup && processGroup == group && state != "Z") {
      found.push_back(static_cast<pid_t>(std::stol(name)));
    }
  }
  return found;
}

template <typename Condition>
bool within(std::chrono::milliseconds limit, Condition condition) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

TEST(ForkServerTest, AHostMayStartTheServerBeforeItsFirstLabel) {
  tex_base::stopForkServer();
  ::setenv("ZOR_TEX_WARM", "0", 1);
  EXPECT_FALSE(zorlatex::startTeXServer());
  ::unsetenv("ZOR_TEX_WARM");
  EXPECT_EQ(serverPid(), 0);
  const std::uint64_t startsBefore = tex_base::forkServerStartCount();
  EXPECT_TRUE(zorlatex::startTeXServer());
  EXPECT_TRUE(zorlatex::startTeXServer());
  EXPECT_GT(serverPid(), 0);
  // Confined like a cold run: no new privileges, a seccomp filter (the fork-server profile).
  const std::string status = zor_engine_test::readFile("/proc/" + std::to_string(serverPid()) + "/status");
  EXPECT_TRUE(contains(status, "NoNewPrivs:\t1")) << status;
  EXPECT_TRUE(contains(status, "Seccomp:\t2")) << status;
  EXPECT_TRUE(typesetWarm("after an early start").succeeded);
  EXPECT_EQ(tex_base::forkServerStartCount(), startsBefore + 1);
}

TEST(ForkServerTest, NothingALabelSeesDependsOnEarlierLabelsOrOnWhenTheServerStarted) {
  ASSERT_TRUE(typesetWarm("first").succeeded);
  // Global definitions, a global font, a changed register and the random generator moved on.
  const zor_engine_test::EngineRun first = typesetWarm(
      "\\gdef\\zorleak{LEAKED}\\global\\font\\zorfont=cmr10 at 20pt \\global\\count1=7 "
      "\\pdfuniformdeviate 100 \\pdfuniformdeviate 100 x");
  ASSERT_TRUE(first.succeeded) << first.log;
  // Idle long enough that a timer started with the server would show it.
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  const std::string probe =
      "\\ifdefined\\zorleak LEAKED\\fi \\ifdefined\\zorfont LEAKED\\fi \\the\\count1 "
      "\\special{seed \\pdfuniformdeviate 1000000}\\special{timer \\the\\pdfelapsedtime}";
  const zor_engine_test::EngineRun later = typesetWarm(probe);
  ASSERT_TRUE(later.succeeded) << later.log;
  EXPECT_FALSE(contains(later.dvi, "LEAKED"));
  const zor_engine_test::EngineRun cold = typesetCold(probe);
  ASSERT_TRUE(cold.succeeded);
  const auto special = [](const std::string& dvi, const std::string& name) {
    const std::string::size_type at = dvi.find(name + " ");
    return at == std::string::npos ? std::string() : dvi.substr(at + name.size() + 1, 12);
  };
  EXPECT_EQ(special(later.dvi, "seed").substr(0, 6), special(cold.dvi, "seed").substr(0, 6));
  // \pdfelapsedtime counts 65536 to the second, from the label's own start.
  const long elapsed = std::atol(special(later.dvi, "timer").c_str());
  EXPECT_LT(elapsed, 65536 / 2) << "the timer ran since the server started";
}

// A directory like a request's, beside this process's own requests inside the server's
// directory, holding a secret and the two outputs.
class ForeignRequest {
 public:
  ForeignRequest() : path_(serverDirectory() + "/job-foreign") {
    ::mkdir(path_.c_str(), 0700);
    zor_engine_test::writeFile(path_ + "/zorsecret.tex", "ZORSECRET\n");
    zor_engine_test::writeFile(path_ + "/zorarticle.log", "untouched");
    zor_engine_test::writeFile(path_ + "/zorarticle.dvi", "untouched");
  }
  ~ForeignRequest() { zor_engine_test::removeTree(path_); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

TEST(ForkServerTest, ALabelCannotReadOrWriteAnotherRequestsDirectory) {
  ASSERT_TRUE(typesetWarm("start the server").succeeded);
  ForeignRequest foreign;
  // Found by kpathsea (the server's directory is on its search path) and allowed by TeX's own
  // name checks: only the child's own Landlock layer stands in the way.
  const char* const attempts[] = {
      "\\input{job-foreign/zorsecret}",
      "\\openin1=job-foreign/zorsecret \\ifeof1 closed\\else\\read1 to\\x \\x\\fi",
      "\\immediate\\openout1=job-foreign/zorarticle.log \\immediate\\write1{WRITTEN}\\immediate\\closeout1",
      "\\immediate\\openout1=../job-foreign/zorarticle.dvi \\immediate\\write1{WRITTEN}\\immediate\\closeout1",
  };
  for (const char* attempt : attempts) {
    zor_engine_test::EngineRun run;
    servedWarm(attempt, &run);
    EXPECT_FALSE(contains(run.dvi, "ZORSECRET")) << attempt;
    EXPECT_EQ(zor_engine_test::readFile(foreign.path() + "/zorarticle.log"), "untouched") << attempt;
    EXPECT_EQ(zor_engine_test::readFile(foreign.path() + "/zorarticle.dvi"), "untouched") << attempt;
  }
}

TEST(ForkServerTest, LabelsFromManyShortLivedThreadsAreServedWarmAndRight) {
  ASSERT_TRUE(typesetWarm("start the server").succeeded);
  const zor_engine_test::EngineRun expected = typesetCold("$x_{thread}$");
  ASSERT_TRUE(expected.succeeded);
  const std::string expectedListing = zor_test::withoutFontNumbers(zor_test::dvitypeListing(expected.dvi));
  const std::uint64_t warmBefore = tex_base::engineWarmRunCount();
  const int kThreads = 8;
  std::vector<std::string> dvis(kThreads);
  for (int i = 0; i < kThreads; ++i) {
    // One at a time: each thread is new, typesets once and ends.
    std::thread([&dvis, i] { dvis[i] = typeset("$x_{thread}$").dvi; }).join();
  }
  EXPECT_EQ(tex_base::engineWarmRunCount() - warmBefore, static_cast<std::uint64_t>(kThreads));
  for (const std::string& dvi : dvis) {
    EXPECT_EQ(zor_test::withoutFontNumbers(zor_test::dvitypeListing(dvi)), expectedListing);
  }
  // At the same time, too (outside the driver's lock): one is served, the others run cold beside it.
  std::vector<std::thread> threads;
  std::atomic<int> good(0);
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&good] { good += typeset("together").succeeded ? 1 : 0; });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(good.load(), 4);
}

TEST(ForkServerTest, ATimeoutKillsOnlyThatLabelsChild) {
  ASSERT_TRUE(typesetWarm("start the server").succeeded);
  const pid_t server = serverPid();
  ::setenv("ZOR_TEX_TIMEOUT", "0.5", 1);
  RecordingOpener opener;
  std::istringstream input(labelDocument("\\def\\y{\\y}\\y"), std::ios_base::in);
  tex_base::Engine engine(input, false, opener);
  EXPECT_FALSE(engine.process());
  ::unsetenv("ZOR_TEX_TIMEOUT");
  EXPECT_EQ(engine.lastFailure().kind, tex_base::EngineFailureKind::kTimeout);
  EXPECT_EQ(serverPid(), server);
  EXPECT_TRUE(typesetWarm("after the loop").succeeded);
  EXPECT_EQ(runningInGroup(server), std::vector<pid_t>{server});
}

TEST(ForkServerTest, AServerKilledBetweenTwoLabelsIsReplaced) {
  ASSERT_TRUE(typesetWarm("start the server").succeeded);
  const pid_t server = serverPid();
  ASSERT_GT(server, 0);
  ::kill(server, SIGKILL);
  ASSERT_TRUE(within(std::chrono::milliseconds(2000), [server] { return !processRuns(server); }));
  const zor_engine_test::EngineRun run = typeset("after the server was killed");
  EXPECT_TRUE(run.succeeded) << run.log;
  EXPECT_NE(serverPid(), server);
  EXPECT_GT(serverPid(), 0);
  EXPECT_TRUE(typesetWarm("served by the replacement").succeeded);
  EXPECT_TRUE(zor_engine_test::stagingLeftovers().empty());
}

TEST(ForkServerTest, AServerThatDiesUnderALabelIsReplacedAndTheLabelRunsCold) {
  ASSERT_TRUE(typesetWarm("start the server").succeeded);
  const pid_t server = serverPid();
  // Long enough to be killed in the middle of it; short enough for the cold run after.
  const std::string slow = "\\count1=0 \\loop\\advance\\count1 1 \\ifnum\\count1<400000 \\repeat done";
  std::thread killer([server] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    ::kill(server, SIGKILL);
  });
  const std::uint64_t warmBefore = tex_base::engineWarmRunCount();
  const zor_engine_test::EngineRun run = typeset(slow);
  killer.join();
  EXPECT_TRUE(run.succeeded) << run.log;
  EXPECT_EQ(tex_base::engineWarmRunCount(), warmBefore);
  EXPECT_NE(serverPid(), server);
  EXPECT_TRUE(typesetWarm("served by the replacement").succeeded);
}

TEST(ForkServerLifecycleTest, AForkedHostsParentAndChildBothTypeset) {
  ASSERT_TRUE(typesetWarm("parent's first").succeeded);
  const pid_t parents = serverPid();
  const pid_t child = ::fork();
  if (child == 0) {
    zor_engine_test::EngineRun run;
    const bool warm = servedWarm("in the forked child", &run);
    const pid_t own = serverPid();
    const bool ok = run.succeeded && warm && own > 0 && own != parents && processRuns(parents);
    std::exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(processRuns(parents));
  EXPECT_EQ(serverPid(), parents);
  EXPECT_TRUE(typesetWarm("parent again").succeeded);
}

// Runs a host in a forked copy of this process: it typesets once, reports its server and its
// directory on a pipe, then typesets a label that never ends and is killed meanwhile, or execs.
enum class HostEnd { kKilledInTheMiddleOfALabel, kExecs, kKilledLeavingAForkedChild };

struct HostReport {
  pid_t server = 0;
  std::string serverDirectory;
};

HostReport serverOfAHostThat(HostEnd end) {
  int report[2];
  EXPECT_EQ(::pipe(report), 0);
  const pid_t host = ::fork();
  if (host == 0) {
    ::close(report[0]);
    typeset("host's label");
    pid_t server = 0;
    std::string serverDirectory;
    tex_base::runningForkServer(&server, &serverDirectory);
    const std::string line = std::to_string(server) + " " + serverDirectory + "\n";
    const ssize_t written = ::write(report[1], line.data(), line.size());
    (void)written;
    ::close(report[1]);
    if (end == HostEnd::kExecs) {
      ::execl("/bin/sleep", "sleep", "1", static_cast<char*>(nullptr));
      std::exit(1);
    }
    if (end == HostEnd::kKilledLeavingAForkedChild && ::fork() == 0) {
      // Outlives the host, neither typesetting nor executing anything.
      ::sleep(3);
      ::_exit(0);
    }
    typeset("\\def\\y{\\y}\\y");
    std::exit(0);
  }
  ::close(report[1]);
  std::string lines;
  char buffer[4096];
  for (ssize_t got; (got = ::read(report[0], buffer, sizeof buffer)) > 0;) lines.append(buffer, got);
  ::close(report[0]);
  HostReport result;
  std::istringstream in(lines);
  in >> result.server >> result.serverDirectory;
  if (end != HostEnd::kExecs) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ::kill(host, SIGKILL);
  }
  int status = 0;
  ::waitpid(host, &status, 0);
  return result;
}

TEST(ForkServerLifecycleTest, AKilledHostLeavesNoPdftexAndNoDirectory) {
  ASSERT_TRUE(typesetWarm("this process's own label").succeeded);
  const tex_base::StagedSupportTree* shared = tex_base::currentSupportTree();
  ASSERT_NE(shared, nullptr);
  const HostReport report = serverOfAHostThat(HostEnd::kKilledInTheMiddleOfALabel);
  ASSERT_GT(report.server, 0);
  ASSERT_FALSE(report.serverDirectory.empty());
  // The server and the child typesetting the endless label, within a second (and some slack for
  // a busy machine).
  EXPECT_TRUE(within(std::chrono::milliseconds(1500), [&report] { return runningInGroup(report.server).empty(); }));
  EXPECT_TRUE(within(std::chrono::milliseconds(1500),
                     [&report] { return !zor_engine_test::pathExists(report.serverDirectory); }))
      << report.serverDirectory << " still holds "
      << ::testing::PrintToString(zor_engine_test::directoryEntries(report.serverDirectory));
  // The support tree is shared with this process (and any other of the user's): the dead host's
  // server leaves it whole, and this process typesets on over it.
  EXPECT_TRUE(tex_base::supportTreeIsIntact(*shared));
  EXPECT_EQ(tex_base::currentSupportTree(), shared);
  EXPECT_TRUE(typesetWarm("after the other host died").succeeded);
}

TEST(ForkServerLifecycleTest, AChildTheHostForkedDoesNotKeepItsServerAlive) {
  const HostReport report = serverOfAHostThat(HostEnd::kKilledLeavingAForkedChild);
  ASSERT_GT(report.server, 0);
  EXPECT_TRUE(within(std::chrono::milliseconds(1500), [&report] { return runningInGroup(report.server).empty(); }));
}

TEST(ForkServerLifecycleTest, AHostThatExecsLeavesNoServer) {
  const HostReport report = serverOfAHostThat(HostEnd::kExecs);
  ASSERT_GT(report.server, 0);
  EXPECT_TRUE(within(std::chrono::milliseconds(1500), [&report] { return runningInGroup(report.server).empty(); }));
}

}  // namespace
