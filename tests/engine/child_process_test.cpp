// The confined child: what it inherits, what it is kept from, and that it ends when told, with
// its whole process group. Ordinary system programs stand in for pdfTeX.

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/child_process.h"
#include "support/engine_test_support.h"

namespace {

using tex_base::ChildLimits;
using tex_base::ChildOutcome;

// These limits are loose enough that none of them trips in an ordinary test; a test that checks
// one limit copies them and tightens only that field, for example cpuSeconds from 20 to 1.
ChildLimits generousLimits() {
  ChildLimits limits;
  limits.wallClock = std::chrono::milliseconds(10000);
  limits.addressSpaceBytes = 1ull << 30;
  limits.fileSizeBytes = 1ull << 20;
  limits.cpuSeconds = 20;
  limits.openFiles = 64;
  return limits;
}

// Each test gets a fresh temporary directory and a descriptor for it, which setupFor hands to the
// child as its working directory; O_CLOEXEC keeps this descriptor itself from being inherited
// through exec.
class ChildProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    fd_ = ::open(dir_.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd_, 0);
  }
  void TearDown() override { ::close(fd_); }

  // By default the script sees only PATH and may write up to 64 KiB of diagnostics; tests that
  // check the environment or the cut-off pass their own values.
  ChildOutcome shell(const std::string& script, const ChildLimits& limits,
                     const std::vector<std::string>& environment = {"PATH=/usr/bin:/bin"},
                     std::size_t diagnosticsLimit = 1 << 16) {
    return tex_base::runConfinedChild(setupFor("/bin/sh", {"sh", "-c", script}, environment), limits,
                                      diagnosticsLimit);
  }

  tex_base::ChildSetup setupFor(const std::string& program, const std::vector<std::string>& arguments,
                                const std::vector<std::string>& environment = {}) const {
    tex_base::ChildSetup setup;
    setup.program = program;
    setup.arguments = arguments;
    setup.environment = environment;
    setup.workingDirectory = fd_;
    return setup;
  }

  zor_engine_test::TempDir dir_;
  int fd_ = -1;
};

// The state letter in /proc/PID/stat follows "pid (comm) ", so it sits two characters past the
// last ')'. rfind is used because comm may itself contain ')'. For "123 (sleep) Z 1 ...",
// stat[close + 2] is 'Z'. An unreadable file counts as gone.
bool processIsGone(pid_t pid) {
  // Gone, or a zombie that only waits for init to reap it.
  const std::string stat = zor_engine_test::readFile("/proc/" + std::to_string(pid) + "/stat");
  if (stat.empty()) return true;
  const std::string::size_type close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

TEST_F(ChildProcessTest, ExitStatusAndStandardErrorComeBack) {
  const ChildOutcome ok = shell("echo to-stderr >&2; echo to-stdout; exit 0", generousLimits());
  EXPECT_EQ(ok.ending, ChildOutcome::Ending::kExited);
  EXPECT_EQ(ok.exitStatus, 0);
  EXPECT_EQ(ok.diagnostics, "to-stderr\n");

  const ChildOutcome failed = shell("exit 3", generousLimits());
  EXPECT_EQ(failed.ending, ChildOutcome::Ending::kExited);
  EXPECT_EQ(failed.exitStatus, 3);
}

TEST_F(ChildProcessTest, RunsInTheGivenDirectoryWithExactlyTheGivenEnvironment) {
  ::setenv("ZOR_HOST_ONLY", "leaked", 1);
  const ChildOutcome outcome = shell("pwd >&2; echo \"[$ZOR_GIVEN][$ZOR_HOST_ONLY]\" >&2", generousLimits(),
                                     {"PATH=/usr/bin:/bin", "ZOR_GIVEN=given"});
  ::unsetenv("ZOR_HOST_ONLY");
  char resolved[4096];
  // Comparing against the resolved path keeps symlinks in the temporary path from making the texts
  // differ.
  ASSERT_NE(::realpath(dir_.path().c_str(), resolved), nullptr);
  EXPECT_EQ(outcome.diagnostics, std::string(resolved) + "\n[given][]\n");
}

TEST_F(ChildProcessTest, InheritsNoDescriptorsAndReadsNothingFromStandardInput) {
  // Opened without close-on-exec, as a careless host might, at a number the shell leaves alone.
  const int opened = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(opened, 0);
  // Descriptor 57 is left open without close-on-exec until after the child has run.
  ASSERT_EQ(::dup2(opened, 57), 57);
  ::close(opened);
  // The shell lists its own descriptor table on one line, then cat copies whatever standard input
  // yields to standard error.
  const ChildOutcome outcome = shell("ls /proc/$$/fd | tr '\\n' ' ' >&2; cat >&2", generousLimits());
  ::close(57);
  EXPECT_EQ(outcome.ending, ChildOutcome::Ending::kExited);
  // The prepended space lets " 0 1 " match at the very start of the listing.
  const std::string listed = " " + outcome.diagnostics;
  EXPECT_NE(listed.find(" 0 1 "), std::string::npos) << listed;
  EXPECT_EQ(listed.find(" 57 "), std::string::npos) << listed;
  // Standard input is /dev/null: cat ends at once and echoes nothing.
  EXPECT_EQ(listed.back(), ' ') << listed;
}

TEST_F(ChildProcessTest, RunsInItsOwnProcessGroup) {
  // The shell prints its pid and its process group; equal values mean it leads its own group,
  // which also differs from the test's group.
  const ChildOutcome outcome = shell("echo $$ $(ps -o pgid= -p $$) >&2", generousLimits());
  ASSERT_EQ(outcome.ending, ChildOutcome::Ending::kExited);
  std::istringstream fields(outcome.diagnostics);
  long pid = 0;
  long group = -1;
  fields >> pid >> group;
  EXPECT_EQ(pid, group) << outcome.diagnostics;
  EXPECT_NE(group, static_cast<long>(::getpgrp()));
}

TEST_F(ChildProcessTest, WallClockLimitKillsTheWholeProcessGroup) {
  ChildLimits limits = generousLimits();
  limits.wallClock = std::chrono::milliseconds(300);
  const auto start = std::chrono::steady_clock::now();
  // The shell starts sleep in the background, prints sleep's pid and waits. sleep can only end
  // early if the whole group is killed, not just the shell.
  const ChildOutcome outcome = shell("sleep 30 & echo $! >&2; wait", limits);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(outcome.ending, ChildOutcome::Ending::kTimedOut);
  EXPECT_LT(took, std::chrono::seconds(5));
  // atol reads the first number in the diagnostics, which is the pid echo wrote.
  const pid_t sleeper = static_cast<pid_t>(std::atol(outcome.diagnostics.c_str()));
  ASSERT_GT(sleeper, 0) << outcome.diagnostics;
  // SIGKILL is delivered at once, but the sleeper needs a moment to be torn down.
  for (int i = 0; i < 100 && !processIsGone(sleeper); ++i) ::usleep(10000);
  EXPECT_TRUE(processIsGone(sleeper));
}

TEST_F(ChildProcessTest, FileSizeLimitKillsTheWriter) {
  ChildLimits limits = generousLimits();
  limits.fileSizeBytes = 64 * 1024;
  const ChildOutcome outcome = tex_base::runConfinedChild(
      setupFor("/bin/dd", {"dd", "if=/dev/zero", "of=big", "bs=1024", "count=1024"}), limits, 4096);
  EXPECT_EQ(outcome.ending, ChildOutcome::Ending::kSignaled);
  EXPECT_EQ(outcome.signal, SIGXFSZ);
  EXPECT_EQ(zor_engine_test::readFile(dir_.path() + "/big").size(), 64u * 1024u);
}

TEST_F(ChildProcessTest, CpuLimitKillsABusyLoop) {
  ChildLimits limits = generousLimits();
  limits.cpuSeconds = 1;
  const ChildOutcome outcome = shell("while :; do :; done", limits);
  EXPECT_EQ(outcome.ending, ChildOutcome::Ending::kSignaled);
  // Either signal is accepted: SIGXCPU from the soft CPU limit, or SIGKILL if the process is still
  // running after that.
  EXPECT_TRUE(outcome.signal == SIGXCPU || outcome.signal == SIGKILL) << outcome.signal;
}

TEST_F(ChildProcessTest, StandardErrorIsCutOffButKeptDrained) {
  ChildLimits limits = generousLimits();
  // 4 MB through a pipe of 64 KB: the child finishes only if the parent keeps reading.
  const ChildOutcome outcome = shell("head -c 4000000 /dev/zero >&2; exit 7", limits, {"PATH=/usr/bin:/bin"}, 1000);
  EXPECT_EQ(outcome.ending, ChildOutcome::Ending::kExited);
  EXPECT_EQ(outcome.exitStatus, 7);
  // The diagnostics stop at exactly the 1000-byte limit, while the exit status still comes back.
  EXPECT_EQ(outcome.diagnostics.size(), 1000u);
}

TEST_F(ChildProcessTest, ProgramThatCannotStartIsReportedWithItsError) {
  const ChildOutcome outcome =
      tex_base::runConfinedChild(setupFor("/nonexistent/program", {"program"}), generousLimits(), 100);
  EXPECT_EQ(outcome.ending, ChildOutcome::Ending::kNotStarted);
  // The errno of the failed start is reported, here ENOENT for a path that does not exist.
  EXPECT_EQ(outcome.startError, ENOENT);
}

TEST_F(ChildProcessTest, StandardOutputCanJoinTheDiagnostics) {
  tex_base::ChildSetup setup = setupFor("/bin/sh", {"sh", "-c", "echo out; echo err >&2"});
  setup.standardOutputToDiagnostics = true;
  const ChildOutcome outcome = tex_base::runConfinedChild(setup, generousLimits(), 100);
  // Both streams share one pipe, so the lines arrive in the order they were written.
  EXPECT_EQ(outcome.diagnostics, "out\nerr\n");
}

TEST_F(ChildProcessTest, WatchedDirectoryPastItsTotalKillsTheChild) {
  // Many files, each within the per-file limit: only the total stops it.
  tex_base::ChildSetup setup = setupFor(
      "/bin/sh", {"sh", "-c", "i=0; while :; do i=$((i+1)); head -c 200000 /dev/zero > f$i; done"},
      {"PATH=/usr/bin:/bin"});
  // The watched directory is the working directory. At 200000 bytes a file, the 4 MiB total
  // (4194304 bytes) is passed during the 21st file, while each file stays under the 1 MiB per-file
  // limit.
  setup.watchedDirectory = fd_;
  setup.watchedBytes = 4u << 20;
  const ChildOutcome outcome = tex_base::runConfinedChild(setup, generousLimits(), 100);
  EXPECT_EQ(outcome.ending, ChildOutcome::Ending::kOverOutputLimit);
  unsigned long long total = 0;
  for (const std::string& name : zor_engine_test::directoryEntries(dir_.path())) {
    total += zor_engine_test::readFile(dir_.path() + "/" + name).size();
  }
  EXPECT_GT(total, 4u << 20);
  // Caught within a few watch intervals, not at the wall-clock limit.
  EXPECT_LT(total, 64u << 20);
}

TEST_F(ChildProcessTest, SignalsTheHostIgnoresOrBlocksStillReachTheChild) {
  // Ignored dispositions and the blocked mask survive execve; a limit's signal must still kill.
  struct sigaction ignore;
  std::memset(&ignore, 0, sizeof ignore);
  ignore.sa_handler = SIG_IGN;
  struct sigaction previous;
  ASSERT_EQ(::sigaction(SIGUSR1, &ignore, &previous), 0);
  sigset_t blocked;
  sigset_t previousMask;
  ::sigemptyset(&blocked);
  ::sigaddset(&blocked, SIGUSR2);
  ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &blocked, &previousMask), 0);
  // For each signal a sleep is started, that signal is sent, and the child must die of it within
  // the 5 s deadline. This holds only if the start restores the default handling of the signal and
  // unblocks it.
  for (int sig : {SIGUSR1, SIGUSR2}) {
    tex_base::ChildProcess child;
    tex_base::ChildOutcome failure;
    ASSERT_TRUE(child.start(setupFor("/bin/sleep", {"sleep", "5"}), generousLimits(), &failure));
    ::kill(child.pid(), sig);
    const ChildOutcome outcome = child.wait(std::chrono::steady_clock::now() + std::chrono::seconds(5), 100);
    EXPECT_EQ(outcome.ending, ChildOutcome::Ending::kSignaled) << sig;
    EXPECT_EQ(outcome.signal, sig);
  }
  ::pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
  ::sigaction(SIGUSR1, &previous, nullptr);
}

}  // namespace
