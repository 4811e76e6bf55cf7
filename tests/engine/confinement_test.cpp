// The kernel's confinement of a child, with the shell standing in for pdfTeX: what a child under
// a run's ruleset can still do, and what it cannot.

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/child_process.h"
#include "engine/confinement.h"
#include "engine/landlock.h"
#include "engine/program_files.h"
#include "support/engine_test_support.h"

namespace {

using tex_base::ChildOutcome;

// Every confined child gets these limits; the 64 KiB file size is what
// WritesEndAtTheOutputsTheirLimitAllows measures the cut-off log against, and the ten-second wall
// clock bounds any script that hangs.
tex_base::ChildLimits limits() {
  tex_base::ChildLimits l;
  l.wallClock = std::chrono::milliseconds(10000);
  l.addressSpaceBytes = 1ull << 30;
  l.fileSizeBytes = 64 * 1024;
  l.cpuSeconds = 20;
  l.openFiles = 64;
  return l;
}

class ConfinementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every case below depends on Landlock, so an ABI version of zero or less stops the test
    // before anything is created.
    ASSERT_GT(tex_base::landlockAbiVersion(), 0) << "this machine's kernel offers Landlock";
    readable_ = work_.path() + "/readable";
    // The directory is private to the user; mkdir returning nonzero, for instance on an existing
    // path, ends SetUp.
    ASSERT_EQ(::mkdir(readable_.c_str(), 0700), 0);
    ASSERT_TRUE(zor_engine_test::writeFile(readable_ + "/inside.txt", "inside\n"));
    // out.log has to exist before the child runs: the ruleset grants writing to this one path, and
    // the cases show that making a new file is refused.
    ASSERT_TRUE(zor_engine_test::writeFile(readable_ + "/out.log", ""));
    // Lies in the parent of the readable directory, so '../beside.txt' names a real file that only
    // the ruleset keeps from the child.
    ASSERT_TRUE(zor_engine_test::writeFile(work_.path() + "/beside.txt", "beside"));
  }

  // Runs `script` in the readable directory under a run's ruleset for /bin/sh.
  ChildOutcome confined(const std::string& script) {
    tex_base::LandlockRuleset ruleset;
    // Grants running /bin/sh, reading readable_ and writing only out.log; a failed build is
    // recorded, but the child still runs with whatever descriptor the ruleset holds.
    EXPECT_TRUE(tex_base::buildRunRuleset("/bin/sh", {readable_}, {readable_ + "/out.log"}, &ruleset));
    // The child starts in readable_ through this descriptor, so relative names in the scripts such
    // as inside.txt and ../beside.txt resolve from there.
    const int dir = ::open(readable_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    tex_base::ChildSetup setup;
    setup.program = "/bin/sh";
    setup.arguments = {"sh", "-c", script};
    // Only PATH reaches the shell, so nothing in the test's own environment changes what it does.
    setup.environment = {"PATH=/usr/bin:/bin"};
    setup.workingDirectory = dir;
    setup.landlockRuleset = ruleset.descriptor();
    const ChildOutcome outcome = tex_base::runConfinedChild(setup, limits(), 4096);
    ::close(dir);
    // The outcome is complete once runConfinedChild returns, so the parent's descriptor is closed
    // before handing it back.
    return outcome;
  }

  // Owns the temporary directory for one test; readable_ is made inside it in SetUp.
  zor_engine_test::TempDir work_;
  std::string readable_;
};

// Each case runs in a fresh shell; a refused operation must make the shell exit nonzero rather
// than be killed, so the ending is asserted before the status is compared with allowed.
TEST_F(ConfinementTest, WhatTheChildMayAndMayNotDo) {
  struct Case {
    const char* what;
    std::string script;
    bool allowed;
  };
  // The test process's own pid, so the /proc entry and the signal aim at the host rather than at
  // the child.
  const std::string host = std::to_string(::getpid());
  const Case cases[] = {
      {"read inside its directory", "read l < inside.txt && test \"$l\" = inside", true},
      {"write the output made for it", "echo written > out.log", true},
      {"read beside its directory", "read l < ../beside.txt", false},
      {"read the system's files", "read l < /etc/passwd", false},
      {"read the host's /proc", "read l < /proc/" + host + "/status", false},
      {"make a file in its directory", "echo x > new.txt", false},
      {"run another program", "/bin/true", false},
      {"signal the host", "kill -0 " + host, false},
  };
  for (const Case& c : cases) {
    const ChildOutcome outcome = confined(c.script);
    // ASSERT stops at the first shell that was signaled or timed out, since its exit status would
    // then mean nothing.
    ASSERT_EQ(outcome.ending, ChildOutcome::Ending::kExited) << c.what << ": " << outcome.diagnostics;
    EXPECT_EQ(outcome.exitStatus == 0, c.allowed) << c.what << ": " << outcome.diagnostics;
  }
  // Only the allowed write reached out.log, and creating new.txt was refused outright rather than
  // leaving an empty file.
  EXPECT_EQ(zor_engine_test::readFile(readable_ + "/out.log"), "written\n");
  EXPECT_FALSE(zor_engine_test::pathExists(readable_ + "/new.txt"));
}

TEST_F(ConfinementTest, WritesEndAtTheOutputsTheirLimitAllows) {
  // The only writable file, within its size limit, bounds everything the child writes.
  const ChildOutcome outcome = confined("while :; do echo 0123456789abcdef; done > out.log");
  // The kernel sends SIGXFSZ when a write would pass the file size limit, and it ends the shell,
  // so the ending is a signal rather than an exit.
  EXPECT_EQ(outcome.ending, ChildOutcome::Ending::kSignaled);
  EXPECT_EQ(outcome.signal, SIGXFSZ);
  // The file stops at exactly 64 × 1024 = 65536 bytes, even though that is not a whole number of
  // the 17-byte lines.
  EXPECT_EQ(zor_engine_test::readFile(readable_ + "/out.log").size(), 64u * 1024u);
  // Still just inside.txt and out.log: the overflow found no other file to spill into.
  EXPECT_EQ(zor_engine_test::directoryEntries(readable_).size(), 2u);
}

// Needs pdftex installed: the program, an absolute interpreter path and libraries that each exist
// at absolute paths must all come back.
TEST(ProgramFilesTest, PdftexNeedsItsInterpreterAndLibraries) {
  tex_base::ProgramStartFiles files;
  ASSERT_TRUE(tex_base::programStartFiles("/usr/bin/pdftex", &files));
  EXPECT_EQ(files.program, "/usr/bin/pdftex");
  EXPECT_EQ(files.interpreter.compare(0, 1, "/"), 0) << files.interpreter;
  bool kpathsea = false;
  bool libc = false;
  for (const std::string& library : files.libraries) {
    EXPECT_EQ(library[0], '/') << library;
    EXPECT_TRUE(zor_engine_test::pathExists(library)) << library;
    // Libraries are recognised by substring, so any path containing the name counts.
    kpathsea = kpathsea || library.find("libkpathsea") != std::string::npos;
    libc = libc || library.find("libc.so") != std::string::npos;
  }
  EXPECT_TRUE(kpathsea);
  EXPECT_TRUE(libc);
  // A missing program must be refused; files is reused, so what it holds after the failure is not
  // checked.
  EXPECT_FALSE(tex_base::programStartFiles("/nonexistent/pdftex", &files));
}

// Each case writes its bytes to the same path and hands an open descriptor to readElfInterpreter,
// which must accept only the unchanged program.
TEST(ProgramFilesTest, InterpreterComesFromTheElfHeaderAndDamageIsRefused) {
  const std::string pdftex = zor_engine_test::readFile("/usr/bin/pdftex");
  // The damaged copies index into the start of the file, so the program has to be longer than
  // those offsets.
  ASSERT_GT(pdftex.size(), 4096u);
  zor_engine_test::TempDir dir;
  struct Case {
    const char* what;
    std::string bytes;
    bool accepted;
  };
  std::string noMagic = pdftex;
  // Byte 1 is part of the ELF magic at the start of the file; replacing it leaves a file that is
  // no longer ELF.
  noMagic[1] = 'X';
  std::string hugeCount = pdftex;
  hugeCount[56] = '\xff';  // e_phnum
  // With both bytes of the field set, the count is 0xffff = 65535 whichever byte order the file
  // uses.
  hugeCount[57] = '\xff';
  const Case cases[] = {
      {"the program itself", pdftex, true},
      {"a text file", "#!/bin/sh\necho hi\n", false},
      {"no ELF magic", noMagic, false},
      {"cut after the header", pdftex.substr(0, 64), false},
      {"absurd program header count", hugeCount, false},
      {"empty", "", false},
  };
  for (const Case& c : cases) {
    const std::string path = dir.path() + "/program";
    ASSERT_TRUE(zor_engine_test::writeFile(path, c.bytes));
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // The sentinel starts with 'u', so an accepted call that left it alone would fail the '/'
    // check below.
    std::string interpreter = "untouched";
    EXPECT_EQ(tex_base::readElfInterpreter(fd, &interpreter), c.accepted) << c.what;
    if (c.accepted) {
      EXPECT_EQ(interpreter[0], '/') << c.what;
    }
    ::close(fd);
  }
}

// Lines with '=>' give the path after it, a line that starts with a path gives that path, and the
// vdso line, having neither, gives nothing; the address in parentheses is dropped and blanks
// inside a path are kept.
TEST(ProgramFilesTest, LoaderListingGivesEveryMappedPath) {
  std::vector<std::string> paths;
  ASSERT_TRUE(tex_base::parseLoaderListing(
      "\tlinux-vdso.so.1 (0x00007ffd)\n"
      "\tlibz.so.1 => /lib/x86_64-linux-gnu/libz.so.1 (0x00007f41)\n"
      "\t/lib64/ld-linux-x86-64.so.2 (0x00007f41)\n"
      "\tlibodd.so => /opt/dir with blank/libodd.so (0x1)\n"
      "\n",
      &paths));
  EXPECT_EQ(paths, (std::vector<std::string>{"/lib/x86_64-linux-gnu/libz.so.1", "/lib64/ld-linux-x86-64.so.2",
                                             "/opt/dir with blank/libodd.so"}));
  // A single library that could not be found makes the whole listing fail.
  EXPECT_FALSE(tex_base::parseLoaderListing("\tlibgone.so.1 => not found\n", &paths));
}

}  // namespace
