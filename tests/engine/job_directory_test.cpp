// The private directory of one run: where it is made, what goes in and comes out, and that it
// goes away with everything in it.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "engine/job_directory.h"
#include "support/engine_test_support.h"

namespace {

using zor_engine_test::directoryEntries;
using zor_engine_test::pathExists;
using zor_engine_test::TempDir;

// Every test gets a fresh TempDir as the parent for its job directory, and SetUp leaves
// XDG_RUNTIME_DIR unset so that stagingParentDirectory looks at TMPDIR first.
class JobDirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Stops the test early when the temporary parent could not be made, since every check below
    // builds paths from it.
    ASSERT_FALSE(parent_.path().empty());
    ::unsetenv("XDG_RUNTIME_DIR");
  }
  TempDir parent_;
};

TEST_F(JobDirectoryTest, PrivateDirectoryUnderTheGivenParent) {
  tex_base::JobDirectory directory;
  ASSERT_TRUE(directory.create(parent_.path()));
  // The trailing slash makes this a component match: with parent "/tmp/a", a path "/tmp/ab/x"
  // shares the first six characters but fails at the slash.
  EXPECT_EQ(directory.path().compare(0, parent_.path().size() + 1, parent_.path() + "/"), 0) << directory.path();
  struct stat st;
  ASSERT_EQ(::stat(directory.path().c_str(), &st), 0);
  // Masking with 07777 drops the file-type bits and keeps permissions plus the setuid, setgid and
  // sticky bits, so only owner-only rwx passes.
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  EXPECT_GE(directory.descriptor(), 0);
}

TEST_F(JobDirectoryTest, RemovedWithEverythingInItIncludingWhatTeXMightLeave) {
  // Declared outside the inner scope so the path can still be checked after the directory's
  // destructor has run.
  std::string path;
  {
    tex_base::JobDirectory directory;
    ASSERT_TRUE(directory.create(parent_.path()));
    path = directory.path();
    ASSERT_TRUE(directory.addFile("zorjob.tex", "document"));
    ASSERT_TRUE(directory.addPipe("pipe.tex"));
    // An empty subdirectory without write permission, made behind the object's back as a run might
    // leave it.
    ASSERT_EQ(::mkdir((path + "/nested").c_str(), 0500), 0);
    // A link out of the directory must be removed, not followed.
    ASSERT_TRUE(zor_engine_test::writeFile(parent_.path() + "/outside", "keep me"));
    // The link points at parent_, so a removal that followed it would also delete "outside".
    ASSERT_EQ(::symlink(parent_.path().c_str(), (path + "/link").c_str()), 0);
  }
  // Leaving the scope alone must remove the directory and every entry in it.
  EXPECT_FALSE(pathExists(path));
  EXPECT_EQ(zor_engine_test::readFile(parent_.path() + "/outside"), "keep me");
}

TEST_F(JobDirectoryTest, UnusableTmpdirFallsBackToTmp) {
  // Each value is relative, missing, or holds ':', '$' or '~', and each is expected to yield
  // "/tmp".
  const char* const unusable[] = {"relative/dir", "/nonexistent/zor-dir", "/tmp/with:colon", "/tmp/$HOME",
                                  "/tmp/~user"};
  const char* old = std::getenv("TMPDIR");
  // Copied into a string because setenv below may invalidate the storage that getenv returned.
  const std::string saved = old == nullptr ? "" : old;
  for (const char* value : unusable) {
    ::setenv("TMPDIR", value, 1);
    EXPECT_EQ(tex_base::stagingParentDirectory(), "/tmp") << value;
  }
  ::setenv("TMPDIR", (parent_.path() + "//").c_str(), 1);
  EXPECT_EQ(tex_base::stagingParentDirectory(), parent_.path());
  // The runtime directory comes first when it is usable, by the same rules.
  TempDir runtime;
  ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
  EXPECT_EQ(tex_base::stagingParentDirectory(), runtime.path());
  ::setenv("XDG_RUNTIME_DIR", "/tmp/with:colon", 1);
  // A runtime directory that breaks the rules is passed over, and TMPDIR (still parent_ plus "//")
  // wins again.
  EXPECT_EQ(tex_base::stagingParentDirectory(), parent_.path());
  ::unsetenv("XDG_RUNTIME_DIR");
  if (old == nullptr) {
    ::unsetenv("TMPDIR");
  } else {
    ::setenv("TMPDIR", saved.c_str(), 1);
  }
}

TEST_F(JobDirectoryTest, FilesAreWrittenOnceAndReadBackOnlyWhenRegularAndSmallEnough) {
  tex_base::JobDirectory directory;
  ASSERT_TRUE(directory.create(parent_.path()));
  // The length constructor keeps the embedded NUL byte, which a plain C-string constructor would
  // stop at.
  const std::string dvi("\xf7\x02\x00x", 4);
  ASSERT_TRUE(directory.addFile("zorarticle.dvi", dvi));
  // A second write under the same name fails, so each file is written once.
  EXPECT_FALSE(directory.addFile("zorarticle.dvi", "again"));
  std::string content;
  int error = -1;
  // The limit includes the file's own size: 4 bytes read under a limit of 4, and fail with EFBIG
  // under 3.
  ASSERT_TRUE(directory.readFile("zorarticle.dvi", 4, &content, &error));
  EXPECT_EQ(content, dvi);
  EXPECT_EQ(error, 0);
  EXPECT_FALSE(directory.readFile("zorarticle.dvi", 3, &content, &error));
  EXPECT_EQ(error, EFBIG);
  EXPECT_FALSE(directory.readFile("missing.dvi", 100, &content, &error));
  EXPECT_EQ(error, ENOENT);
  // A link to a file outside is refused with ELOOP rather than followed.
  ASSERT_EQ(::symlink("/etc/passwd", (directory.path() + "/link.log").c_str()), 0);
  EXPECT_FALSE(directory.readFile("link.log", 1 << 20, &content, &error));
  EXPECT_EQ(error, ELOOP);
  // A pipe is never read (it would block).
  ASSERT_TRUE(directory.addPipe("pipe.log"));
  EXPECT_FALSE(directory.readFile("pipe.log", 1 << 20, &content, &error));
  EXPECT_EQ(error, EINVAL);
  // None of the failed reads touched content, which still holds the first successful read.
  EXPECT_EQ(content, dvi);
}

}  // namespace
