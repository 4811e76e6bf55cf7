// The support tree staged once per process: what goes in, how it is protected, and that it goes
// when its process does, also after a crash (removed by a later process).

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/support_tree.h"
#include "support/engine_test_support.h"

namespace {

using zor_engine_test::directoryEntries;
using zor_engine_test::pathExists;

::testing::Environment* const privateTmpdir =
    ::testing::AddGlobalTestEnvironment(new zor_engine_test::PrivateTmpdirEnvironment);

// Serves files from a table and notes what it was asked for.
class TableOpener : public tex_base::FileOpener {
 public:
  using Files = std::map<std::string, std::string>;
  explicit TableOpener(Files files) : files_(std::move(files)) {}
  std::iostream* openFile(const std::string& name, std::ios_base::openmode mode) override {
    asked.push_back(name);
    const auto found = files_.find(name);
    if (found == files_.end()) return nullptr;
    return new std::stringstream(found->second, mode | std::ios_base::in | std::ios_base::out);
  }
  std::vector<std::string> asked;

 private:
  std::map<std::string, std::string> files_;
};

mode_t modeOf(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

pid_t deadPid() {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  int status;
  ::waitpid(pid, &status, 0);
  return pid;
}

TEST(ProcessDirectoryNameTest, RoundTripAndRefusals) {
  pid_t pid = 0;
  unsigned long long start = 0;
  ASSERT_TRUE(tex_base::parseProcessDirectoryName(tex_base::processDirectoryName(4242, 987654321), &pid, &start));
  EXPECT_EQ(pid, 4242);
  EXPECT_EQ(start, 987654321u);
  for (const char* name : {"zortex-", "zortex-12", "zortex--5", "zortex-12-", "zortex-1a-5", "zortex-0-5",
                           "zortex-12-5x", "zortex-99999999999-1", "other-12-5", "zortex-AbCdEf"}) {
    EXPECT_FALSE(tex_base::parseProcessDirectoryName(name, &pid, &start)) << name;
  }
}

TEST(ProcessDirectoryNameTest, StartTimeTellsAReusedPidApart) {
  const unsigned long long mine = tex_base::processStartTime(::getpid());
  EXPECT_GT(mine, 0u);
  EXPECT_EQ(tex_base::processStartTime(::getpid()), mine);
  EXPECT_EQ(tex_base::processStartTime(deadPid()), 0u);
}

TEST(OrphanRemovalTest, OnlyDirectoriesOfGoneProcessesAreRemoved) {
  zor_engine_test::TempDir parent;
  const pid_t self = ::getpid();
  const unsigned long long started = tex_base::processStartTime(self);
  const std::string gone = tex_base::processDirectoryName(deadPid(), 12345);
  const std::string reused = tex_base::processDirectoryName(self, started + 1);
  const std::string alive = tex_base::processDirectoryName(self, started);
  const std::string notOurs = "zortex-unrelated";
  for (const std::string& name : {gone, reused, alive, notOurs}) {
    ASSERT_EQ(::mkdir((parent.path() + "/" + name).c_str(), 0700), 0);
  }
  // A crashed process leaves its tree read-only.
  ASSERT_EQ(::mkdir((parent.path() + "/" + gone + "/tree").c_str(), 0700), 0);
  ASSERT_TRUE(zor_engine_test::writeFile(parent.path() + "/" + gone + "/tree/a.tfm", "x"));
  ASSERT_EQ(::chmod((parent.path() + "/" + gone + "/tree/a.tfm").c_str(), 0444), 0);
  ASSERT_EQ(::chmod((parent.path() + "/" + gone + "/tree").c_str(), 0555), 0);
  // A plain file of such a name is not a directory of ours.
  const std::string file = tex_base::processDirectoryName(deadPid(), 1);
  ASSERT_TRUE(zor_engine_test::writeFile(parent.path() + "/" + file, "keep"));

  EXPECT_EQ(tex_base::removeOrphanedProcessDirectories(parent.path()), 2);
  EXPECT_FALSE(pathExists(parent.path() + "/" + gone));
  EXPECT_FALSE(pathExists(parent.path() + "/" + reused));
  EXPECT_TRUE(pathExists(parent.path() + "/" + alive));
  EXPECT_TRUE(pathExists(parent.path() + "/" + notOurs));
  EXPECT_TRUE(pathExists(parent.path() + "/" + file));
}

// The tests below share this process's one staged tree, in the order they are written.
TEST(StagingTest, WithoutAManifestNothingIsStagedAndTheNextRequestTriesAgain) {
  TableOpener opener(TableOpener::Files{{"a.tfm", "metrics"}});
  EXPECT_EQ(tex_base::stagedSupportTree(opener), nullptr);
  EXPECT_FALSE(pathExists(zor_engine_test::processDirectory()));
}

TEST(StagingTest, EveryPlainNameOfTheManifestIsStagedReadOnly) {
  TableOpener opener(TableOpener::Files{
      {tex_base::kSupportManifestName,
       "tfm/a.tfm\nb.sty\r\nlatex/base/b.sty\ndir/.hidden\na..b\nwith blank\nmissing.tex\ntexmf.cnf\n"
       "ls-R\nzorsupport.lst\nempty.tex\n"},
      {"a.tfm", std::string("\0binary\xff", 8)},
      {"b.sty", "style"},
      {"texmf.cnf", "TEXMF = /"},
      {".hidden", "no"},
      {"a..b", "no"},
      {"empty.tex", ""},
  });
  const tex_base::StagedSupportTree* tree = tex_base::stagedSupportTree(opener);
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(tree->processDirectory, zor_engine_test::processDirectory());
  EXPECT_EQ(tree->names, (std::vector<std::string>{"a.tfm", "b.sty", "empty.tex"}));
  std::vector<std::string> staged = directoryEntries(tree->path);
  std::sort(staged.begin(), staged.end());
  EXPECT_EQ(staged, (std::vector<std::string>{"a.tfm", "b.sty", "empty.tex"}));
  EXPECT_EQ(zor_engine_test::readFile(tree->path + "/a.tfm"), std::string("\0binary\xff", 8));
  EXPECT_EQ(zor_engine_test::readFile(tree->path + "/b.sty"), "style");
  EXPECT_EQ(modeOf(tree->path), 0555u);
  EXPECT_EQ(modeOf(tree->path + "/a.tfm"), 0444u);
  // Each name once, by its file name alone; names that are no plain file name or are the
  // engine's own are never asked for.
  EXPECT_EQ(opener.asked, (std::vector<std::string>{tex_base::kSupportManifestName, "a.tfm", "b.sty",
                                                    "missing.tex", "empty.tex"}));
}

TEST(StagingTest, LaterRequestsUseTheStagedTreeWithoutTheOpener) {
  TableOpener first(TableOpener::Files{});
  const tex_base::StagedSupportTree* tree = tex_base::stagedSupportTree(first);
  ASSERT_NE(tree, nullptr);
  EXPECT_TRUE(first.asked.empty());
  EXPECT_EQ(tex_base::stagedSupportTree(first), tree);
}

TEST(StagingTest, AForkedChildStagesItsOwnAndLeavesItsParentsAlone) {
  TableOpener unused(TableOpener::Files{});
  const tex_base::StagedSupportTree* mine = tex_base::stagedSupportTree(unused);
  ASSERT_NE(mine, nullptr);
  const std::string parentDirectory = mine->processDirectory;
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    TableOpener opener(TableOpener::Files{{tex_base::kSupportManifestName, "c.tex\n"}, {"c.tex", "child"}});
    const tex_base::StagedSupportTree* own = tex_base::stagedSupportTree(opener);
    const std::string path = own == nullptr ? std::string() : own->processDirectory;
    const bool separate = own != nullptr && path != parentDirectory && pathExists(path + "/tree/c.tex");
    const ssize_t written = ::write(report[1], path.c_str(), path.size());
    (void)written;
    // exit, not _exit: the process's own removal runs as it would in a host.
    std::exit(separate ? 0 : 1);
  }
  ::close(report[1]);
  char buffer[4096];
  const ssize_t got = ::read(report[0], buffer, sizeof buffer);
  ::close(report[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  ASSERT_GT(got, 0);
  EXPECT_FALSE(pathExists(std::string(buffer, static_cast<std::size_t>(got))));
  EXPECT_TRUE(pathExists(parentDirectory + "/tree/a.tfm"));
}

}  // namespace
