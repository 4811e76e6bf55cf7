/*
 * Tests for MyFileOpener, run against a temporary installation tree. They check which of four
 * directories serves a name, which names and file kinds are refused, and that a served stream is a
 * copy of the disk. Each test writes its files through the fixture's tree before it constructs an
 * opener, because an opener takes the root when it is made. `served` wraps `openFile`, so every
 * check compares a string and shows a null stream as "<null>".
 */
#include "latex/file_opener.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "latex/support/temp_tree.h"

namespace {

using latex_test::TempInstallationRoot;
using zorlatex::MyFileOpener;

// Search directories, relative to the installation root. The first test fixes their order as tfm,
// tex, latex base, format. kTex is a prefix of kLatexBase, so a name appended to kTex can reach
// into the latex base directory.
const char* const kTfm = "/sys/tex/tfm/";
const char* const kTex = "/sys/tex/";
const char* const kLatexBase = "/sys/tex/latex/base/";
const char* const kFormat = "/sys/tex/format/smallendian/";

// Reads the stream buffer directly from the current position to its end, so fail bits on the
// stream do not stop the read.
std::string readAll(std::iostream& stream) {
  return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

// The content of what the opener serves for `name`, or "<null>".
std::string served(MyFileOpener& opener, const std::string& name,
                   std::ios_base::openmode mode = std::ios_base::in) {
  // The caller owns the stream that openFile returns, and the unique_ptr frees it on every path.
  std::unique_ptr<std::iostream> stream(opener.openFile(name, mode));
  // "<null>" is never used as file content in these tests, so it cannot be mistaken for a served
  // file.
  return stream == nullptr ? std::string("<null>") : readAll(*stream);
}

// The tree is built fresh for each test and is the root that openers made in the test body take.
class FileOpenerTest : public ::testing::Test {
 protected:
  TempInstallationRoot tree;
};

struct SearchCase {
  const char* label;
  // The content written into each holder is that directory's short name, so the served text shows
  // which directory won.
  std::vector<const char*> holders;  // directories holding the file, named by their content
  const char* expected;
};

TEST_F(FileOpenerTest, FirstDirectoryInSearchOrderWins) {
  const SearchCase cases[] = {
      {"tfm and format", {kTfm, kFormat}, "tfm"},
      {"format only, after three misses", {kFormat}, "format"},
      {"tex only", {kTex}, "tex"},
      {"latex base only", {kLatexBase}, "latexbase"},
      {"tex before latex base", {kTex, kLatexBase}, "tex"},
      {"latex base before format", {kLatexBase, kFormat}, "latexbase"},
      {"all four", {kFormat, kLatexBase, kTex, kTfm}, "tfm"},
      {"none", {}, "<null>"},
  };
  // All cases share one tree, so each case gets its own file name (file0.dat, file1.dat, …). Files
  // left by earlier cases then cannot answer later ones; the "none" case asks for file7.dat, which
  // nothing wrote.
  int serial = 0;
  for (const SearchCase& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string name = "file" + std::to_string(serial++) + ".dat";
    for (const char* holder : c.holders) {
      const std::string dir(holder);
      // Compares by value, as std::string against a const char*. Any holder that is not tfm, tex
      // or format gets "latexbase".
      const std::string content = dir == kTfm      ? "tfm"
                                  : dir == kTex    ? "tex"
                                  : dir == kFormat ? "format"
                                                   : "latexbase";
      tree.writeFile(dir + name, content);
    }
    MyFileOpener opener;
    EXPECT_EQ(c.expected, served(opener, name));
  }
}

TEST_F(FileOpenerTest, NameIsAppendedToEachDirectoryAsItStands) {
  // "latex/base/deep.sty" appended to the tex directory reaches the latex base directory's file.
  tree.writeFile(std::string(kLatexBase) + "deep.sty", "deep");
  tree.writeFile(std::string(kTex) + "sub/inner.tex", "inner");
  MyFileOpener opener;
  EXPECT_EQ("deep", served(opener, "latex/base/deep.sty"));
  EXPECT_EQ("inner", served(opener, "sub/inner.tex"));
  // Appended to tex it gives /sys/tex/base/deep.sty, and appended to each other directory it gives
  // no existing file either.
  EXPECT_EQ("<null>", served(opener, "base/deep.sty"));
}

TEST_F(FileOpenerTest, BinaryContentComesBackUnchangedFromTheFirstByte) {
  std::string content;
  for (int round = 0; round < 3; ++round) {
    // Three rounds of every byte value, then CR, LF and 0x1A, so newline translation or an
    // end-of-file byte would show up. The plain `in` mode must return the same bytes.
    for (int b = 0; b < 256; ++b) content.push_back(static_cast<char>(b));
  }
  content += "\r\n\x1a\n\r";
  tree.writeFile(std::string(kFormat) + "latex.fmt", content);
  MyFileOpener opener;
  for (std::ios_base::openmode mode :
       {std::ios_base::in | std::ios_base::binary, std::ios_base::in}) {
    std::unique_ptr<std::iostream> stream(opener.openFile("latex.fmt", mode));
    ASSERT_NE(nullptr, stream);
    // A position of 0 shows that the stream starts at the first byte, not at the end or at some
    // offset.
    EXPECT_EQ(0, stream->tellg());
    EXPECT_EQ(content, readAll(*stream));
  }
}

TEST_F(FileOpenerTest, EmptyFileGivesAnEmptyFailedStreamRatherThanNull) {
  tree.writeFile(std::string(kTex) + "empty.tex", "");
  // The empty file in tex shadows the non-empty one in format: an existing file wins even when it
  // is empty.
  tree.writeFile(std::string(kFormat) + "empty.tex", "not this one");
  MyFileOpener opener;
  std::unique_ptr<std::iostream> stream(opener.openFile("empty.tex", std::ios_base::in));
  ASSERT_NE(nullptr, stream);
  EXPECT_TRUE(stream->fail());
  // The stream comes back in a failed state, so it is cleared before reading confirms that it
  // holds nothing.
  stream->clear();
  EXPECT_EQ("", readAll(*stream));
}

TEST_F(FileOpenerTest, NamesThatCouldLeaveTheTreeAreRefused) {
  // Each of these would reach an existing file if it were simply appended to a directory.
  const std::string outside = tree.writeFile("/outside.txt", "outside");
  tree.writeFile(std::string(kTex) + "secret.tex", "secret");
  // With this subdirectory, "sub/../../secret.tex" appended to the tfm directory resolves to
  // /sys/tex/secret.tex. ".." from tfm reaches /sys/tex, and "../../../outside.txt" reaches the
  // root file.
  tree.makeDirectory(std::string(kTfm) + "sub");
  tree.writeFile(std::string(kTfm) + "cmr10.tfm", "cmr10");

  struct Refused {
    const char* label;
    std::string name;
  };
  const Refused refused[] = {
      {"empty", ""},
      {"absolute", outside},
      {"parent", "../secret.tex"},
      {"parent after a directory", "sub/../../secret.tex"},
      {"parents up to the root", "../../../outside.txt"},
      {"parent alone", ".."},
      {"trailing parent", "sub/.."},
      {"NUL hides a suffix", std::string("cmr10.tfm\0.evil", 15)},
  };
  MyFileOpener opener;
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.label);
    EXPECT_EQ("<null>", served(opener, r.name));
  }
  // The same files are served by their plain names, so each refusal above comes from the name
  // itself, not from a missing file.
  EXPECT_EQ("secret", served(opener, "secret.tex"));
  EXPECT_EQ("cmr10", served(opener, "cmr10.tfm"));
}

TEST_F(FileOpenerTest, DotsInsideAComponentAreOrdinaryNames) {
  // "./here.tex" and names with ".." inside a component are served. Only a whole ".." component is
  // refused.
  for (const char* name : {"..tfm", "a..b.sty", "name..", "./here.tex", "sub/.hidden"}) {
    tree.writeFile(std::string(kTex) + name, name);
  }
  MyFileOpener opener;
  for (const char* name : {"..tfm", "a..b.sty", "name..", "./here.tex", "sub/.hidden"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(name, served(opener, name));
  }
}

TEST_F(FileOpenerTest, DirectoriesAreNotServed) {
  // tfm is searched first and holds a directory named shadow. The search skips it and serves the
  // file in tex.
  tree.makeDirectory(std::string(kTfm) + "shadow");
  tree.writeFile(std::string(kTex) + "shadow", "the file");
  tree.makeDirectory(std::string(kTfm) + "onlydir");
  MyFileOpener opener;
  EXPECT_EQ("the file", served(opener, "shadow"));
  EXPECT_EQ("<null>", served(opener, "onlydir"));
  // The search directories themselves are no files either.
  EXPECT_EQ("<null>", served(opener, "tfm"));
}

TEST_F(FileOpenerTest, NamedPipesAndDevicesAreNotServedAndNeverBlock) {
  // A pipe without a writer blocks an ordinary open for ever; the opener must neither wait for it
  // nor serve it, and goes on to the next directory. Run in a child that an alarm ends, so that a
  // fault shows as a failure rather than a hung test.
  tree.makeDirectory(std::string(kTfm));
  // The pipe sits in tfm, which is searched first, and a real file of the same name sits in tex.
  // Getting "the file" shows that the opener moved past the pipe.
  ASSERT_EQ(::mkfifo((tree.root() + kTfm + "pipe.tfm").c_str(), 0600), 0);
  tree.writeFile(std::string(kTex) + "pipe.tfm", "the file");
  // /dev/zero never ends, so a stream served from it would keep readAll going until the alarm
  // fired.
  ASSERT_EQ(::symlink("/dev/zero", (tree.root() + kTfm + "zero.tfm").c_str()), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // _exit leaves the child without running the test framework's exit handling. An alarm kill does
  // not count as a normal exit, so the check below fails.
  if (child == 0) {
    ::alarm(10);
    MyFileOpener opener;
    const bool ok = served(opener, "pipe.tfm") == "the file" && served(opener, "zero.tfm") == "<null>";
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

TEST_F(FileOpenerTest, WritingModesNeverTouchTheFileOnDisk) {
  const std::string relative = std::string(kTfm) + "keep.tfm";
  tree.writeFile(relative, "original");
  MyFileOpener opener;
  // A real file stream in out|trunc mode would empty the file. The stream still reads "original"
  // and the disk is unchanged in every mode, so writes go to a copy.
  for (std::ios_base::openmode mode :
       {std::ios_base::out | std::ios_base::trunc, std::ios_base::out | std::ios_base::app,
        std::ios_base::in | std::ios_base::out | std::ios_base::ate | std::ios_base::binary}) {
    std::unique_ptr<std::iostream> stream(opener.openFile("keep.tfm", mode));
    ASSERT_NE(nullptr, stream);
    EXPECT_EQ("original", readAll(*stream));
    EXPECT_EQ("original", tree.readFile(relative));
  }
}

TEST_F(FileOpenerTest, RootIsTakenOnceWhenTheOpenerIsMade) {
  tree.writeFile(std::string(kTex) + "here.tex", "first tree");
  MyFileOpener opener;
  {
    // The inner root lives only in this block. The opener made before it keeps the first tree, and
    // the one made inside sees the second.
    TempInstallationRoot other;  // points KELVO_ROOT elsewhere while it lives
    other.writeFile(std::string(kTex) + "here.tex", "second tree");
    EXPECT_EQ("first tree", served(opener, "here.tex"));
    MyFileOpener later;
    EXPECT_EQ("second tree", served(later, "here.tex"));
  }
}

TEST_F(FileOpenerTest, EveryRequestReadsTheDiskAndTheCopyOutlivesTheOpener) {
  tree.writeFile(std::string(kTex) + "changing.tex", "before");
  std::unique_ptr<std::iostream> kept;
  {
    MyFileOpener opener;
    kept.reset(opener.openFile("changing.tex", std::ios_base::in));
    // The file is rewritten after `kept` was opened, and `kept` is still read after the opener is
    // gone. "before" therefore shows that the content was taken at open time, while the later
    // request reads the new content from disk.
    tree.writeFile(std::string(kTex) + "changing.tex", "after");
    EXPECT_EQ("after", served(opener, "changing.tex"));
  }
  ASSERT_NE(nullptr, kept);
  EXPECT_EQ("before", readAll(*kept));
}

}  // namespace
