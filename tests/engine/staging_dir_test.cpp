// The private directory of a run: where it is made, what it lets in and out, and that it goes
// away with everything in it.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

#include "engine/engine_staging_dir.h"
#include "support/engine_test_support.h"

namespace {

using zor_engine_test::directoryEntries;
using zor_engine_test::pathExists;
using zor_engine_test::TempDir;

// Before each test, TMPDIR is pointed at a fresh directory, so staging directories are made where
// the test can look at them and nowhere else. TearDown removes the variable again.
class StagingDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // If the temporary directory could not be made, SetUp stops here, before TMPDIR is set to an
    // empty value.
    ASSERT_FALSE(parent_.path().empty());
    ::setenv("TMPDIR", parent_.path().c_str(), 1);
  }
  void TearDown() override { ::unsetenv("TMPDIR"); }
  TempDir parent_;
};

// The staging directory is created under TMPDIR with the staging prefix, with mode 0700, and with
// "in" and "out" subdirectories.
TEST_F(StagingDirTest, PrivateDirectoryWithTwoSubdirectoriesUnderTmpdir) {
  tex_base::StagingDirectory directory;
  ASSERT_TRUE(directory.create());
  const std::string prefix = parent_.path() + "/" + tex_base::kStagingDirectoryPrefix;
  EXPECT_EQ(directory.path().compare(0, prefix.size(), prefix), 0) << directory.path();
  struct stat st;
  ASSERT_EQ(::stat(directory.path().c_str(), &st), 0);
  // Masking with 07777 drops the file-type bits but keeps the setuid, setgid and sticky bits, so
  // any of those set would also fail the check.
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  EXPECT_EQ(directory.inputPath(), directory.path() + "/in");
  EXPECT_EQ(directory.outputPath(), directory.path() + "/out");
  EXPECT_TRUE(pathExists(directory.inputPath()));
  EXPECT_TRUE(pathExists(directory.outputPath()));
}

// The inner scope ends the directory's lifetime; after that, the whole directory must be gone,
// including nested output directories and a symbolic link.
TEST_F(StagingDirTest, RemovedWithEverythingInItIncludingWhatTeXMightLeave) {
  std::string path;
  {
    tex_base::StagingDirectory directory;
    ASSERT_TRUE(directory.create());
    path = directory.path();
    std::stringstream content("staged bytes");
    ASSERT_TRUE(directory.addInput("a.tex", *content.rdbuf(), 100));
    ASSERT_TRUE(zor_engine_test::writeFile(directory.outputPath() + "/zorarticle.log", "log"));
    ASSERT_EQ(::mkdir((directory.outputPath() + "/nested").c_str(), 0700), 0);
    ASSERT_TRUE(zor_engine_test::writeFile(directory.outputPath() + "/nested/deep", "x"));
    // A link out of the directory must be removed, not followed.
    ASSERT_TRUE(zor_engine_test::writeFile(parent_.path() + "/outside", "keep me"));
    // The link points at parent_ itself, which holds both the staging directory and "outside".
    // Removal that followed the link would delete "outside".
    ASSERT_EQ(::symlink(parent_.path().c_str(), (directory.outputPath() + "/link").c_str()), 0);
  }
  EXPECT_FALSE(pathExists(path));
  EXPECT_EQ(zor_engine_test::readFile(parent_.path() + "/outside"), "keep me");
}

// Each of these values falls back to "/tmp": a relative path, a missing directory, and paths
// containing ':', '$' or '~'. A usable TMPDIR is returned unchanged.
TEST_F(StagingDirTest, UnusableTmpdirFallsBackToTmp) {
  const char* const unusable[] = {"relative/dir", "/nonexistent/zor-dir", "/tmp/with:colon", "/tmp/$HOME",
                                  "/tmp/~user"};
  for (const char* value : unusable) {
    ::setenv("TMPDIR", value, 1);
    EXPECT_EQ(tex_base::stagingParentDirectory(), "/tmp") << value;
  }
  ::setenv("TMPDIR", parent_.path().c_str(), 1);
  EXPECT_EQ(tex_base::stagingParentDirectory(), parent_.path());
}

TEST_F(StagingDirTest, InputsAreWrittenWholeOnceAndWithinTheirLimit) {
  tex_base::StagingDirectory directory;
  ASSERT_TRUE(directory.create());
  std::string binary;
  // The input is 3 * 1048576 + 17 = 3145745 bytes, and i * 31 cut to a char runs through every
  // byte value, NUL included. This checks that a large binary input is copied byte for byte.
  for (int i = 0; i < 3 * (1 << 20) + 17; ++i) binary.push_back(static_cast<char>(i * 31));
  std::stringstream big(binary);
  ASSERT_TRUE(directory.addInput("big.fmt", *big.rdbuf(), binary.size()));
  EXPECT_EQ(zor_engine_test::readFile(directory.inputPath() + "/big.fmt"), binary);

  // Never replaces what is there.
  std::stringstream again("other");
  // A second add under an existing name fails, and the first content stays as it was.
  EXPECT_FALSE(directory.addInput("big.fmt", *again.rdbuf(), 100));
  EXPECT_EQ(zor_engine_test::readFile(directory.inputPath() + "/big.fmt"), binary);

  // Over the limit: refused, and nothing half-written is left.
  std::stringstream tooBig(std::string(101, 'x'));
  // At 101 bytes against a limit of 100, the add fails, and no partly written file is left behind.
  EXPECT_FALSE(directory.addInput("toobig.tex", *tooBig.rdbuf(), 100));
  EXPECT_FALSE(pathExists(directory.inputPath() + "/toobig.tex"));

  // An empty file is still a file.
  std::stringstream empty;
  // An empty stream is within any limit and still produces a file.
  EXPECT_TRUE(directory.addInput("empty.tex", *empty.rdbuf(), 100));
  EXPECT_TRUE(pathExists(directory.inputPath() + "/empty.tex"));
}

TEST_F(StagingDirTest, OutputsAreReadBackOnlyWhenRegularAndSmallEnough) {
  tex_base::StagingDirectory directory;
  ASSERT_TRUE(directory.create());
  // The explicit length of 4 keeps the NUL inside the DVI bytes.
  ASSERT_TRUE(zor_engine_test::writeFile(directory.outputPath() + "/zorarticle.dvi", std::string("\xf7\x02\x00x", 4)));
  std::string content;
  // The limit is inclusive: a 4-byte file can be read with a limit of 4 but not with a limit of 3.
  ASSERT_TRUE(directory.readOutput("zorarticle.dvi", 4, &content));
  EXPECT_EQ(content, std::string("\xf7\x02\x00x", 4));
  EXPECT_FALSE(directory.readOutput("zorarticle.dvi", 3, &content));
  EXPECT_FALSE(directory.readOutput("missing.dvi", 100, &content));
  ASSERT_EQ(::symlink("/etc/passwd", (directory.outputPath() + "/link.log").c_str()), 0);
  // A symbolic link is refused even when its target would fit within the limit.
  EXPECT_FALSE(directory.readOutput("link.log", 1 << 20, &content));

  // clearOutputs empties "out" but keeps the directory, so a later run can write into it again.
  directory.clearOutputs();
  EXPECT_TRUE(directoryEntries(directory.outputPath()).empty());
  EXPECT_TRUE(pathExists(directory.outputPath()));
}

}  // namespace
