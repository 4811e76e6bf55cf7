// The DVI cache on disk with real pdfTeX, across processes: a label typeset by one process is
// served to the next with pdfTeX out of reach; a damaged entry is not served but typeset and
// stored again; processes writing the same entries at once leave only whole ones. Every
// typesetting happens in a child process of its own, so each starts with an empty in-process cache.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "engine/statistics.h"
#include "latex/disk_cache.h"
#include "latex/file_opener.h"
#include "latex/real/real_labels.h"
#include "platform/tex_engine.h"
#include "support/temp_dir.h"

namespace {

using zor_test::directoryEntries;
using zor_test::readFile;
using zor_test::TempDir;
using zor_test::writeFile;

constexpr int kNoIdentity = 77;

// Runs `body` in a child process and gives its exit status (or -1).
int inChild(const std::function<int()>& body) {
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) ::_exit(body());
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

class RealDiskCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    cache_ = dir_.path() + "/cache";
    ::setenv(zorlatex::kDiskCacheDirVariable, cache_.c_str(), 1);
    ::setenv("ZOR_TEX_WARM", "0", 1);
  }
  void TearDown() override { ::unsetenv(zorlatex::kDiskCacheDirVariable); }

  // Typesets `labels` in a child: 0 when all typeset (each DVI written to dvi<i> in the test's
  // directory) and pdfTeX ran exactly `runs` times; kNoIdentity when the engine cannot vouch for
  // its results (then nothing may be shared).
  int typesetInChild(const std::vector<std::string>& labels, bool pdftexReachable, std::uint64_t runs) {
    const std::string dir = dir_.path();
    return inChild([=] {
      // pdfTeX stays where it is, since the identity names its version, but could typeset
      // nothing in time: a label not served from the disk fails.
      if (!pdftexReachable) ::setenv("ZOR_TEX_TIMEOUT", "0.001", 1);
      zorlatex::MyFileOpener opener;
      if (tex_base::engineResultIdentity(opener).empty()) return kNoIdentity;
      for (std::size_t i = 0; i < labels.size(); ++i) {
        const latex_real_test::LibraryRun run = latex_real_test::typesetWithLibrary({labels[i]});
        if (!run.ok) return 1;
        if (!writeFile(dir + "/dvi" + std::to_string(i), run.dvi)) return 2;
      }
      return tex_base::engineRunCount() == runs ? 0 : 3;
    });
  }

  TempDir dir_;
  std::string cache_;
};

TEST_F(RealDiskCacheTest, SecondProcessIsServedWithoutPdftex) {
  const std::vector<std::string> labels = {"$E = mc^2$ on disk", "\\textbf{disk}"};
  const int first = typesetInChild(labels, true, labels.size());
  if (first == kNoIdentity) GTEST_SKIP() << "the engine gives no result identity: no disk cache";
  ASSERT_EQ(0, first);
  const std::string dvi0 = readFile(dir_.path() + "/dvi0");
  const std::string dvi1 = readFile(dir_.path() + "/dvi1");
  ASSERT_FALSE(dvi0.empty());
  EXPECT_EQ(labels.size(), directoryEntries(cache_).size());

  ASSERT_EQ(0, typesetInChild(labels, false, 0));
  EXPECT_EQ(dvi0, readFile(dir_.path() + "/dvi0"));
  EXPECT_EQ(dvi1, readFile(dir_.path() + "/dvi1"));
}

TEST_F(RealDiskCacheTest, DamagedEntryIsTypesetAgainAndReplaced) {
  const std::vector<std::string> labels = {"damaged on disk"};
  const int first = typesetInChild(labels, true, 1);
  if (first == kNoIdentity) GTEST_SKIP() << "the engine gives no result identity: no disk cache";
  ASSERT_EQ(0, first);
  const std::string good = readFile(dir_.path() + "/dvi0");
  ASSERT_EQ(1u, directoryEntries(cache_).size());
  const std::string entry = cache_ + "/" + directoryEntries(cache_)[0];
  std::string damaged = readFile(entry);
  damaged[damaged.size() / 2] ^= 0x20;
  ASSERT_TRUE(writeFile(entry, damaged));

  // Not served: without pdfTeX the label fails.
  EXPECT_EQ(1, typesetInChild(labels, false, 0));
  // With pdfTeX it is typeset again and stored whole, then served.
  ASSERT_EQ(0, typesetInChild(labels, true, 1));
  ASSERT_EQ(0, typesetInChild(labels, false, 0));
  EXPECT_EQ(good, readFile(dir_.path() + "/dvi0"));
}

TEST_F(RealDiskCacheTest, ConcurrentProcessesLeaveOnlyWholeEntries) {
  const std::vector<std::string> labels = {"one $x$", "two $y$", "three $z$", "four $w$"};
  std::vector<pid_t> writers;
  for (int w = 0; w < 3; ++w) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      zorlatex::MyFileOpener opener;
      if (tex_base::engineResultIdentity(opener).empty()) ::_exit(kNoIdentity);
      bool ok = true;
      for (const std::string& label : labels) ok = latex_real_test::typesetWithLibrary({label}).ok && ok;
      ::_exit(ok ? 0 : 1);
    }
    writers.push_back(pid);
  }
  bool noIdentity = false;
  for (pid_t pid : writers) {
    int status = 0;
    ASSERT_EQ(pid, ::waitpid(pid, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == kNoIdentity) noIdentity = true;
    else EXPECT_EQ(0, WEXITSTATUS(status));
  }
  if (noIdentity) GTEST_SKIP() << "the engine gives no result identity: no disk cache";
  EXPECT_EQ(labels.size(), directoryEntries(cache_).size());
  EXPECT_EQ(0, typesetInChild(labels, false, 0));
}

}  // namespace
