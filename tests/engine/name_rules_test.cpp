// The rules of the name guard preloaded into pdfTeX: which names a label may look up, and which
// paths may reach the C library. The hostile tests show them at work inside real pdfTeX.

#include <gtest/gtest.h>

#include "engine/preload/name_rules.h"

namespace {

TEST(NameRulesTest, ALabelsNameIsRelativePlainAndUnexpanded) {
  struct Case {
    const char* name;
    bool allowed;
  };
  const Case cases[] = {
      {"zorarticle.cls", true},
      {"cmr10", true},
      {"sub/dir/file.tex", true},
      {"./zorjob.tex", true},
      {"a..b.tex", true},  // dots inside a component climb nowhere
      {"..x/file", true},
      {"", true},
      {"/etc/passwd", false},
      {"//etc/passwd", false},
      {"../secret.tex", false},
      {"sub/../../secret.tex", false},
      {"sub/..", false},
      {"..", false},
      {"$SELFAUTOPARENT/etc/passwd", false},
      {"${SELFAUTOPARENT}/etc/passwd", false},
      {"$HOME", false},
      {"file$name", false},
      {"~/secret", false},
      {"~root/secret", false},
      {"name~", false},
  };
  for (const Case& c : cases) EXPECT_EQ(zor_label_name_allowed(c.name) != 0, c.allowed) << c.name;
  EXPECT_EQ(zor_label_name_allowed(nullptr), 0);
}

TEST(NameRulesTest, APathReachesTheCLibraryOnlyInsideTheRunsDirectories) {
  const char roots[] = "/tmp/zor-1-2/tree:/tmp/zor-1-2/job-7";
  const char program[] = "/usr/bin/pdftex";
  struct Case {
    const char* path;
    bool open;      // to open, change or list it
    bool inspect;   // to ask for its metadata
  };
  const Case cases[] = {
      {"zorarticle.dvi", true, true},
      {"./texmf.cnf", true, true},
      {"/tmp/zor-1-2/tree/latex.fmt", true, true},
      {"/tmp/zor-1-2/tree", true, true},
      {"/tmp/zor-1-2/tree/", true, true},
      {"//tmp//zor-1-2/./tree/latex.fmt", true, true},
      {"/tmp/zor-1-2/job-7/zorjob.tex", true, true},
      // A neighbour of a root shares its beginning, not its components.
      {"/tmp/zor-1-2/job-77/zorjob.tex", false, false},
      {"/tmp/zor-1-2/treex/latex.fmt", false, false},
      {"/tmp/zor-1-2", false, false},
      {"/tmp/zor-1-2/job-8/zorjob.tex", false, false},
      {"/tmp/zor-1-2/tree/../job-8/zorjob.tex", false, false},
      {"../job-8/zorjob.tex", false, false},
      {"/etc/passwd", false, false},
      {"/", false, true},
      {"/usr", false, true},
      {"/usr/bin", false, true},
      {"/usr/bin/pdftex", false, true},
      {"/usr/bin/pdftex/x", false, false},
      {"/usr/lib", false, false},
      {"/usr/binx", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(zor_path_allowed(c.path, roots, program, 0) != 0, c.open) << c.path;
    EXPECT_EQ(zor_path_allowed(c.path, roots, program, 1) != 0, c.inspect) << c.path;
  }
}

TEST(NameRulesTest, RootsThatCouldStandForAnythingAreNoRoots) {
  // No roots at all, the root directory, a relative or climbing root: nothing absolute passes.
  for (const char* roots : {static_cast<const char*>(nullptr), "", "/", "//", "tmp/zor", "/tmp/zor/../..", ":"}) {
    EXPECT_EQ(zor_path_allowed("/etc/passwd", roots, nullptr, 1), 0) << (roots == nullptr ? "(null)" : roots);
    EXPECT_EQ(zor_path_allowed("/tmp/zor/x", roots, nullptr, 1), 0) << (roots == nullptr ? "(null)" : roots);
    EXPECT_EQ(zor_path_allowed("zorjob.tex", roots, nullptr, 0), 1);
  }
  EXPECT_EQ(zor_path_allowed(nullptr, "/tmp/zor", nullptr, 0), 0);
  EXPECT_EQ(zor_path_allowed("/tmp/zor/x", "/a:/tmp/zor", nullptr, 0), 1);
}

}  // namespace
