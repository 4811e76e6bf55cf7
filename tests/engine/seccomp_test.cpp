// The seccomp filter and the loss of capabilities that every confined child gets before execve,
// shown by a probe program that tries what pdfTeX must not do (and what a fork server may), run
// under each profile and, as the control, under none.

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <sstream>
#include <string>

#include "engine/child_process.h"
#include "engine/seccomp.h"
#include "support/temp_dir.h"

namespace {

// What the probe printed: the errno of each try (0: it worked), and its status lines.
struct ProbeReport {
  std::map<std::string, int> tries;
  std::map<std::string, std::string> status;
  std::string raw;
};

ProbeReport runProbe(int profile, const char* argument = nullptr) {
  zor_test::TempDir dir;
  const int fd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  tex_base::ChildSetup setup;
  setup.program = ZOR_SECCOMP_PROBE;
  setup.arguments = {"probe"};
  if (argument != nullptr) setup.arguments.push_back(argument);
  setup.workingDirectory = fd;
  setup.standardOutputToDiagnostics = true;
  setup.seccompProfile = profile;
  tex_base::ChildLimits limits;
  limits.wallClock = std::chrono::milliseconds(20000);
  limits.addressSpaceBytes = 1ull << 30;
  limits.fileSizeBytes = 1 << 20;
  limits.cpuSeconds = 20;
  limits.openFiles = 64;
  const tex_base::ChildOutcome outcome = tex_base::runConfinedChild(setup, limits, 1 << 16);
  ::close(fd);
  ProbeReport report;
  report.raw = outcome.diagnostics;
  std::istringstream lines(outcome.diagnostics);
  std::string line;
  while (std::getline(lines, line)) {
    const std::string::size_type colon = line.find(':');
    if (colon != std::string::npos) {
      std::string value = line.substr(colon + 1);
      value.erase(0, value.find_first_not_of(" \t"));
      report.status[line.substr(0, colon)] = value;
      continue;
    }
    const std::string::size_type blank = line.find(' ');
    if (blank != std::string::npos) report.tries[line.substr(0, blank)] = std::stoi(line.substr(blank + 1));
  }
  return report;
}

// The errno a try must end with under each profile; kWorks: it succeeds. A try that a profile
// leaves to the kernel (mount: no capability) is kAny there.
const int kWorks = 0;
const int kAny = -1;

struct Expectation {
  const char* what;
  int typesetting;
  int forkServer;
  int unfiltered;
};

TEST(SeccompTest, EachProfileRefusesWhatItMustAndTheControlShowsTheFilterDidIt) {
  const Expectation expectations[] = {
      {"socket", EPERM, EPERM, kWorks},
      {"ptrace", EPERM, EPERM, ESRCH},
      // Without capabilities the kernel refuses a mount anyway; the filter must too.
      {"mount", EPERM, EPERM, kAny},
      {"fork", EPERM, kWorks, kWorks},
      {"clone-files", EPERM, EPERM, kWorks},
      {"clone-newuser", EPERM, EPERM, kAny},
      {"clone3", ENOSYS, ENOSYS, kAny},
      {"kill-self", EPERM, kWorks, kWorks},
      {"kill-group", EPERM, EPERM, kWorks},
      {"wait", EPERM, ECHILD, ECHILD},
      {"landlock", EPERM, kAny, kAny},
      {"execve", EPERM, EPERM, kAny},
  };
  const ProbeReport typesetting = runProbe(ZOR_SECCOMP_TYPESETTING);
  const ProbeReport forkServer = runProbe(ZOR_SECCOMP_FORK_SERVER);
  const ProbeReport unfiltered = runProbe(0);
  for (const Expectation& e : expectations) {
    const std::pair<const ProbeReport*, int> runs[] = {
        {&typesetting, e.typesetting}, {&forkServer, e.forkServer}, {&unfiltered, e.unfiltered}};
    for (const auto& run : runs) {
      if (run.second == kAny || (run.first == &unfiltered && std::string(e.what) == "execve")) continue;
      ASSERT_EQ(run.first->tries.count(e.what), 1u) << e.what << "\n" << run.first->raw;
      EXPECT_EQ(run.first->tries.at(e.what), run.second) << e.what << "\n" << run.first->raw;
    }
  }
  EXPECT_EQ(typesetting.status.at("Seccomp"), "2");
  EXPECT_EQ(forkServer.status.at("Seccomp"), "2");
  EXPECT_EQ(unfiltered.status.at("Seccomp"), "0");
}

TEST(SeccompTest, AForkServersChildEntersTheTypesettingProfileOnTop) {
  // What a process forked from a fork server does before it reads its label: its second filter
  // takes away what the first one left it (forking, signals, waiting).
  const ProbeReport report = runProbe(ZOR_SECCOMP_FORK_SERVER, "typesetting-on-top");
  ASSERT_EQ(report.tries.count("typesetting-on-top"), 1u) << report.raw;
  EXPECT_EQ(report.tries.at("typesetting-on-top"), 0) << report.raw;
  for (const char* refused : {"fork", "kill-self", "wait", "socket", "execve"}) {
    ASSERT_EQ(report.tries.count(refused), 1u) << refused << "\n" << report.raw;
    EXPECT_EQ(report.tries.at(refused), EPERM) << refused << "\n" << report.raw;
  }
  EXPECT_EQ(report.status.at("Seccomp_filters"), "2") << report.raw;
}

TEST(SeccompTest, ARootHostsChildHasNoCapabilityLeftNotEvenToRegain) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs a root host";
  for (int profile : {0, static_cast<int>(ZOR_SECCOMP_TYPESETTING)}) {
    const ProbeReport report = runProbe(profile);
    for (const char* set : {"CapInh", "CapPrm", "CapEff", "CapBnd", "CapAmb"}) {
      ASSERT_EQ(report.status.count(set), 1u) << set << "\n" << report.raw;
      EXPECT_EQ(report.status.at(set), "0000000000000000") << set << " under profile " << profile;
    }
    EXPECT_EQ(report.status.at("NoNewPrivs"), "1");
  }
}

TEST(SeccompTest, ProgramIsBuiltForBothProfilesAndOnlyForThem) {
  struct sock_filter program[ZOR_SECCOMP_MOST_INSTRUCTIONS];
  const int typesetting = zor_seccomp_build(ZOR_SECCOMP_TYPESETTING, 0x1234, program, ZOR_SECCOMP_MOST_INSTRUCTIONS);
  const int forkServer = zor_seccomp_build(ZOR_SECCOMP_FORK_SERVER, 0x1234, program, ZOR_SECCOMP_MOST_INSTRUCTIONS);
  EXPECT_GT(typesetting, 0);
  EXPECT_GT(forkServer, typesetting);
  EXPECT_EQ(zor_seccomp_build(0, 0x1234, program, ZOR_SECCOMP_MOST_INSTRUCTIONS), -1);
  EXPECT_EQ(zor_seccomp_build(ZOR_SECCOMP_BOTH, 0x1234, program, ZOR_SECCOMP_MOST_INSTRUCTIONS), -1);
  // Too little room is a failure, never a program cut short.
  EXPECT_EQ(zor_seccomp_build(ZOR_SECCOMP_TYPESETTING, 0x1234, program, typesetting - 1), -1);
}

}  // namespace
