// The support tree, staged once per user and support tree and shared by their processes: what
// goes in, how it is protected, that a name someone else holds is never used, that liveness is a
// lock (across PID namespaces too), and that a damaged tree is staged again. Files come from a
// table; each case that changes the process's tree runs in a child of its own.

#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/statistics.h"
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
  // The table maps bare file names to their contents, for example "a.tfm" rather than the manifest
  // path "tfm/a.tfm".
  explicit TableOpener(Files files) : files_(std::move(files)) {}
  // Each name is recorded before the lookup, so "asked" also lists names the table cannot serve.
  // For an unknown name it returns null; otherwise it returns a newly allocated stream, opened for
  // both reading and writing, holding a copy of the content.
  std::iostream* openFile(const std::string& name, std::ios_base::openmode mode) override {
    asked.push_back(name);
    const auto found = files_.find(name);
    if (found == files_.end()) return nullptr;
    return new std::stringstream(found->second, mode | std::ios_base::in | std::ios_base::out);
  }
  // The names in the order they were requested. Tests compare the whole sequence, so both order
  // and repeats matter.
  std::vector<std::string> asked;

 private:
  std::map<std::string, std::string> files_;
};

// Each line gives a path and an optional size. The sizes match the table: "\0binary\xff" has 8
// bytes and "style" has 5, while c.tex has no size to check.
const char kManifest[] = "tfm/a.tfm 8\nlatex/base/b.sty 5\nc.tex\n";

TableOpener::Files treeFiles(const std::string& manifest = kManifest) {
  // The explicit length of 8 keeps the leading NUL, so the size matches the 8 listed in the
  // manifest.
  return TableOpener::Files{{tex_base::kSupportManifestName, manifest},
                            {"a.tfm", std::string("\0binary\xff", 8)},
                            {"b.sty", "style"},
                            {"c.tex", "text"}};
}

std::string parent() { return tex_base::stagingParentDirectory(); }

// The shared directory's name comes from the manifest's digest, so two different manifests get two
// different directories under the same parent.
std::string sharedPath(const std::string& manifest = kManifest) {
  return parent() + "/" + tex_base::sharedTreeName(tex_base::supportManifestDigest(manifest));
}

// lstat reports a link's own mode rather than its target's. A missing path gives 0, which no
// expected mode equals.
mode_t modeOf(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Lists the entries whose names begin with "zortex-" (7 characters), sorted so that counts and
// comparisons do not depend on the order of the directory listing.
std::vector<std::string> engineDirectories() {
  std::vector<std::string> found;
  for (const std::string& name : directoryEntries(parent())) {
    if (name.compare(0, 7, "zortex-") == 0) found.push_back(name);
  }
  std::sort(found.begin(), found.end());
  return found;
}

// Runs `body` in a forked child (which then exits through exit(), as a host would) and reports
// whether it returned true. The child has a process-wide tree record of its own.
bool inChild(const std::function<bool()>& body) {
  // The child returns from fork with a copy of this process, but its tree record and staging count
  // start from the parent's, and the parent never stages.
  const pid_t pid = ::fork();
  // std::exit runs exit handlers and static destructors, so whatever the library does when a host
  // process ends also happens here.
  if (pid == 0) std::exit(body() ? 0 : 1);
  int status = 0;
  // A failed wait, a death by signal or a nonzero exit all count as failure.
  if (::waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class SupportTreeTest : public ::testing::Test {
 protected:
  // Removing every engine directory under the private TMPDIR means each test, and each loop case
  // that calls SetUp again, starts with no staged tree.
  void SetUp() override {
    for (const std::string& name : engineDirectories()) zor_engine_test::removeTree(parent() + "/" + name);
  }
};

// Three cases must fail without leaving anything behind: a missing manifest, a listed file the
// table cannot serve, and a size that does not match ("metrics" has 7 bytes, not 99). A failure
// must not be remembered, so the next request in the same process asks the opener again.
TEST_F(SupportTreeTest, AManifestThatCannotBeStagedWholeLeavesNothingAndIsTriedAgain) {
  struct Case {
    const char* what;
    TableOpener::Files files;
  };
  const Case cases[] = {
      {"no manifest", TableOpener::Files{{"a.tfm", "metrics"}}},
      {"a listed file the opener does not serve",
       TableOpener::Files{{tex_base::kSupportManifestName, "a.tfm\nmissing.tex\n"}, {"a.tfm", "metrics"}}},
      {"a file of another size than listed",
       TableOpener::Files{{tex_base::kSupportManifestName, "a.tfm 99\n"}, {"a.tfm", "metrics"}}},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(inChild([&c] {
      TableOpener opener(c.files);
      // A returned tree, or any directory left after the failed attempt, fails this case.
      if (tex_base::stagedSupportTree(opener) != nullptr || !engineDirectories().empty()) return false;
      // The next request tries again.
      TableOpener again(c.files);
      tex_base::stagedSupportTree(again);
      // A non-empty "asked" list shows that the second attempt went back to the opener instead of
      // reusing the first failure.
      return !again.asked.empty();
    })) << c.what;
    // The check is repeated after the child has exited, to confirm nothing was left on disk.
    EXPECT_TRUE(engineDirectories().empty()) << c.what;
  }
}

TEST_F(SupportTreeTest, EveryPlainNameIsStagedReadOnlyInADirectoryNamedByTheManifest) {
  EXPECT_TRUE(inChild([] {
    // Of these lines, only "tfm/a.tfm", the lines naming b.sty and "empty.tex" lead to files.
    // b.sty is asked for once although two lines name it. "dir/.hidden", "a..b", "texmf.cnf",
    // "ls-R" and "zorsupport.lst" are never asked for, and "empty.tex 0" checks that a zero size
    // matches an empty file.
    const std::string manifest =
        "tfm/a.tfm 8\nb.sty\r\nlatex/base/b.sty\ndir/.hidden\na..b\ntexmf.cnf\nls-R\nzorsupport.lst\nempty.tex 0\n";
    TableOpener::Files files = treeFiles(manifest);
    files["empty.tex"] = "";
    files["texmf.cnf"] = "TEXMF = /";
    TableOpener opener(files);
    const tex_base::StagedSupportTree* tree = tex_base::stagedSupportTree(opener);
    // The expected layout is a 0700 directory named by the manifest, holding a 0555 "tree" of 0444
    // files. The digest is 64 characters long, and the manifest is the first name asked for.
    if (tree == nullptr) return false;
    std::vector<std::string> staged = directoryEntries(tree->path);
    std::sort(staged.begin(), staged.end());
    // Each name once, by its file name alone; names that are no plain file name or are the
    // engine's own are never asked for.
    return tree->shared && tree->processDirectory == sharedPath(manifest) &&
           tree->path == sharedPath(manifest) + "/tree" &&
           staged == std::vector<std::string>{"a.tfm", "b.sty", "empty.tex"} &&
           zor_engine_test::readFile(tree->path + "/a.tfm") == std::string("\0binary\xff", 8) &&
           modeOf(tree->processDirectory) == 0700u && modeOf(tree->path) == 0555u &&
           modeOf(tree->path + "/a.tfm") == 0444u &&
           opener.asked == std::vector<std::string>{tex_base::kSupportManifestName, "a.tfm", "b.sty", "empty.tex"} &&
           tree->manifestDigest == tex_base::supportManifestDigest(manifest) && tree->manifestDigest.size() == 64;
  }));
  // The tree outlives the process that staged it, for the next one.
  EXPECT_TRUE(pathExists(sharedPath("tfm/a.tfm 8\nb.sty\r\nlatex/base/b.sty\ndir/.hidden\na..b\ntexmf.cnf\nls-R\n"
                                    "zorsupport.lst\nempty.tex 0\n") +
                         "/tree/empty.tex"));
}

// The first child stages the tree, which counts as one staging. The second child finds it, stages
// nothing, and reads only the manifest. A later request in the same child returns the same record
// without asking the opener anything.
TEST_F(SupportTreeTest, LaterProcessesUseTheStagedTreeAndOnlyReadTheManifest) {
  ASSERT_TRUE(inChild([] {
    TableOpener opener(treeFiles());
    return tex_base::stagedSupportTree(opener) != nullptr && tex_base::supportTreeStagingCount() == 1;
  }));
  EXPECT_TRUE(inChild([] {
    TableOpener opener(treeFiles());
    const tex_base::StagedSupportTree* tree = tex_base::stagedSupportTree(opener);
    // Later requests of the process ask the opener for nothing at all.
    TableOpener later(treeFiles());
    return tree != nullptr && tex_base::supportTreeStagingCount() == 0 &&
           opener.asked == std::vector<std::string>{tex_base::kSupportManifestName} &&
           tex_base::stagedSupportTree(later) == tree && later.asked.empty();
  }));
  // A single directory after both children shows that the second child reused the first one's
  // tree.
  EXPECT_EQ(engineDirectories().size(), 1u);
}

// Each case first places something at the shared name that the current user should not trust. The
// child must then stage a private tree elsewhere, with mode 0700, and still serve the right files.
TEST_F(SupportTreeTest, ANameOthersCouldControlIsNeverUsedAndAPrivateTreeIsStagedInstead) {
  struct Case {
    const char* what;
    std::function<bool(const std::string&)> squat;
  };
  const Case cases[] = {
      {"another user's directory",
       [](const std::string& path) { return ::mkdir(path.c_str(), 0700) == 0 && ::chown(path.c_str(), 4321, 4321) == 0; }},
      {"a directory others may write",
       [](const std::string& path) { return ::mkdir(path.c_str(), 0700) == 0 && ::chmod(path.c_str(), 0777) == 0; }},
      {"a link to a directory",
       [](const std::string& path) {
         return ::mkdir((path + "-target").c_str(), 0700) == 0 && ::symlink((path + "-target").c_str(), path.c_str()) == 0;
       }},
      {"a plain file", [](const std::string& path) { return zor_engine_test::writeFile(path, "x"); }},
      {"a tree inside another user's directory",
       [](const std::string& path) {
         return ::mkdir(path.c_str(), 0700) == 0 && ::mkdir((path + "/tree").c_str(), 0555) == 0 &&
                ::chown((path + "/tree").c_str(), 4321, 4321) == 0;
       }},
  };
  for (const Case& c : cases) {
    // SetUp is called again for each case so that the previous case's squatted name and private
    // tree are removed.
    SetUp();
    ASSERT_TRUE(c.squat(sharedPath())) << c.what;
    std::string privatePath;
    EXPECT_TRUE(inChild([&c] {
      TableOpener opener(treeFiles());
      const tex_base::StagedSupportTree* tree = tex_base::stagedSupportTree(opener);
      return tree != nullptr && !tree->shared && tree->processDirectory != sharedPath() &&
             zor_engine_test::readFile(tree->path + "/b.sty") == "style" && modeOf(tree->processDirectory) == 0700u;
    })) << c.what;
    // The private tree goes with its process; of the squatted name, a sweep removes at most what
    // is this user's own.
    std::vector<std::string> left = engineDirectories();
    // Only the squatted name and its link target may remain. Anything else would be the private
    // tree, which must be gone once its child has exited.
    left.erase(std::remove_if(left.begin(), left.end(),
                              [](const std::string& name) {
                                const std::string path = parent() + "/" + name;
                                return path == sharedPath() || path == sharedPath() + "-target";
                              }),
               left.end());
    EXPECT_TRUE(left.empty()) << c.what;
  }
}

TEST_F(SupportTreeTest, ASweepRemovesOnlyWhatNoProcessHolds) {
  TableOpener opener(treeFiles());
  ASSERT_TRUE(inChild([] {
    TableOpener staging(treeFiles());
    return tex_base::stagedSupportTree(staging) != nullptr;
  }));
  // The unused tree was left by a child that has exited, so nothing holds it.
  const std::string unused = sharedPath();
  const std::string held = parent() + "/zortex-" + std::to_string(::geteuid()) + "-held";
  const std::string foreign = parent() + "/zortex-" + std::to_string(::geteuid()) + "-foreign";
  const std::string otherUser = parent() + "/zortex-4321-x";
  // "held" belongs to this user and will be locked. "foreign" has this user's uid in its name but
  // is owned by uid 4321. "otherUser" carries another uid in its name.
  for (const std::string& path : {held, foreign, otherUser}) ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
  ASSERT_EQ(::chown(foreign.c_str(), 4321, 4321), 0);
  // The tree is already read-only as staged, and the sweep must still manage to remove it.
  ASSERT_EQ(::chmod((unused + "/tree").c_str(), 0555), 0);
  const int holder = ::open(held.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  // A shared flock on the directory marks it as in use. The sweep relies on this lock to tell that
  // a directory is live, not on pids.
  ASSERT_EQ(::flock(holder, LOCK_SH), 0);
  // Only the unlocked tree is removed here. Directories that are locked, owned by another user or
  // named for another uid are all left in place.
  EXPECT_EQ(tex_base::sweepUnusedTrees(parent()), 1);
  EXPECT_FALSE(pathExists(unused));
  EXPECT_TRUE(pathExists(held));
  EXPECT_TRUE(pathExists(foreign));
  EXPECT_TRUE(pathExists(otherUser));
  ::close(holder);
  // Once the lock is released, "held" becomes the single directory swept.
  EXPECT_EQ(tex_base::sweepUnusedTrees(parent()), 1);
  EXPECT_FALSE(pathExists(held));
}

// The pipes order the steps. The first child stages the shared tree and then blocks. The second
// child stages and sweeps from inside a new PID namespace, where it cannot see the first child's
// pid. Only then does the first child check that its tree is still intact.
TEST_F(SupportTreeTest, AProcessInAnotherPidNamespaceLeavesALiveTreeAlone) {
  // The first process holds its tree; the second, which cannot see its pid, stages a tree of
  // another manifest, and sweeps as it does.
  int ready[2];
  int done[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(done), 0);
  const pid_t first = ::fork();
  if (first == 0) {
    TableOpener opener(treeFiles());
    const bool ok = tex_base::stagedSupportTree(opener) != nullptr;
    // The byte sent on the ready pipe is 1 only if staging succeeded, and the parent asserts on
    // that value.
    char byte = ok ? 1 : 0;
    if (::write(ready[1], &byte, 1) != 1) std::_Exit(2);
    // The first child blocks here until the parent writes to the done pipe, which happens after
    // the namespaced child has finished.
    if (::read(done[0], &byte, 1) < 0) std::_Exit(2);
    const tex_base::StagedSupportTree* tree = tex_base::currentSupportTree();
    std::exit(tree != nullptr && tex_base::supportTreeIsIntact(*tree) ? 0 : 1);
  }
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ASSERT_EQ(byte, 1);
  int namespaced[2];
  ASSERT_EQ(::pipe(namespaced), 0);
  const pid_t second = ::fork();
  if (second == 0) {
    char result = 'u';
    // unshare(CLONE_NEWPID) puts only later children into the new namespace, so a further fork is
    // needed, and that child sees its own pid as 1.
    if (::unshare(CLONE_NEWPID) == 0) {
      const pid_t inner = ::fork();
      if (inner == 0) {
        // A different manifest means a different tree name, so staging here creates a new tree and
        // runs a sweep next to the live one.
        TableOpener other(treeFiles("tfm/a.tfm 8\n"));
        const tex_base::StagedSupportTree* tree = tex_base::stagedSupportTree(other);
        std::exit(tree != nullptr && ::getpid() == 1 ? 0 : 1);
      }
      int status = 0;
      result = ::waitpid(inner, &status, 0) == inner && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 'y' : 'n';
    }
    // _Exit skips the exit handlers and static destructors this forked copy of the test program
    // inherited.
    std::_Exit(::write(namespaced[1], &result, 1) == 1 ? 0 : 1);
  }
  char result = 0;
  ASSERT_EQ(::read(namespaced[0], &result, 1), 1);
  int status = 0;
  ::waitpid(second, &status, 0);
  ASSERT_EQ(::write(done[1], &byte, 1), 1);
  // This status now belongs to the first child; its exit code shows whether its tree was still
  // intact after the sweep.
  ASSERT_EQ(::waitpid(first, &status, 0), first);
  for (int fd : {ready[0], ready[1], done[0], done[1], namespaced[0], namespaced[1]}) ::close(fd);
  // The skip comes only after every child has been reaped and every pipe closed.
  if (result == 'u') GTEST_SKIP() << "no new PID namespace here";
  EXPECT_EQ(result, 'y');
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the first process's tree was touched";
  EXPECT_TRUE(pathExists(sharedPath() + "/tree/a.tfm"));
  EXPECT_TRUE(pathExists(sharedPath("tfm/a.tfm 8\n") + "/tree/a.tfm"));
}

TEST_F(SupportTreeTest, ADamagedTreeIsFoundAndStagedAgain) {
  struct Case {
    const char* what;
    std::function<void(const tex_base::StagedSupportTree&)> damage;
    // When it is true, restageSupportTree must return the same record; when it is false, it must
    // return a new one.
    bool samePlace;  // repaired in place, the record staying the same
  };
  const Case cases[] = {
      {"a file removed", [](const tex_base::StagedSupportTree& t) { ::unlink((t.path + "/b.sty").c_str()); }, true},
      {"a file cut short",
       [](const tex_base::StagedSupportTree& t) {
         ::chmod((t.path + "/a.tfm").c_str(), 0644);
         (void)::truncate((t.path + "/a.tfm").c_str(), 3);
       },
       true},
      {"the tree's directory removed",
       [](const tex_base::StagedSupportTree& t) { zor_engine_test::removeTree(t.path); }, false},
      {"the whole directory removed",
       [](const tex_base::StagedSupportTree& t) { zor_engine_test::removeTree(t.processDirectory); }, false},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(inChild([&c] {
      TableOpener opener(treeFiles());
      const tex_base::StagedSupportTree* tree = tex_base::stagedSupportTree(opener);
      // Checking that the tree is intact before damaging it shows that the later "not intact"
      // result comes from the damage.
      if (tree == nullptr || !tex_base::supportTreeIsIntact(*tree)) return false;
      c.damage(*tree);
      if (tex_base::supportTreeIsIntact(*tree)) return false;
      TableOpener again(treeFiles());
      const tex_base::StagedSupportTree* restaged = tex_base::restageSupportTree(again, tree);
      // After restaging, the current tree must be the returned one, intact, with the original
      // contents and the 0555 and 0444 modes restored.
      return restaged != nullptr && tex_base::supportTreeIsIntact(*restaged) && (restaged == tree) == c.samePlace &&
             tex_base::currentSupportTree() == restaged &&
             zor_engine_test::readFile(restaged->path + "/a.tfm") == std::string("\0binary\xff", 8) &&
             zor_engine_test::readFile(restaged->path + "/b.sty") == "style" && modeOf(restaged->path) == 0555u &&
             modeOf(restaged->path + "/b.sty") == 0444u;
    })) << c.what;
  }
}

}  // namespace
