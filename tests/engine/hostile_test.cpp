// LaTeX strings written to do harm, each typeset through the library's driver with the real
// engine under ZOR_TEX_SANDBOX=require. Every string that reads a secret typesets LEAKED only if
// the secret's bytes (or facts about them) reached TeX: no DVI may contain it. Each fails (or
// yields harmless output) within the time limit, creates nothing outside the private directories,
// leaves no directory behind and changes nothing that a later request sees.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/landlock.h"
#include "engine/statistics.h"
#include "support/engine_test_support.h"
#include "zorlatex/latex_parser.h"

namespace {

using zor_engine_test::directoryEntries;
using zor_engine_test::pathExists;
using zor_engine_test::stagingLeftovers;

// Short, so that the strings that never end cost the suite little; far above a normal run.
const char kTimeoutSeconds[] = "3";
const std::chrono::seconds kTimeout(3);
// Allowance for starting and killing on a busy machine.
const std::chrono::seconds kSlack(4);

// The secret: a file outside every directory the engine makes, which TeX would typeset or define
// a macro from if it could read it.
const char kSecretName[] = "zorsecret.tex";
const char kSecretText[] = "\\gdef\\zorleak{ZORSECRET}ZORSECRET\n";
// "ZORSECRET" as \pdffiledump prints it.
const char kSecretHex[] = "5A4F52534543524554";
// MD5 of kSecretText, as \pdfmdfivesum prints it.
const char kSecretMd5[] = "98D8965A7107F2E7724C5C9668E9F2A8";
const char kFontName[] = "zorfont";

class HostileEnvironment : public zor_engine_test::PrivateTmpdirEnvironment {
 public:
  void SetUp() override {
    PrivateTmpdirEnvironment::SetUp();
    ::setenv("ZOR_TEX_TIMEOUT", kTimeoutSeconds, 1);
    ::setenv("ZOR_TEX_SANDBOX", "require", 1);
    const std::string tmp = std::getenv("TMPDIR");
    ASSERT_TRUE(zor_engine_test::writeFile(tmp + "/" + kSecretName, kSecretText));
    ASSERT_TRUE(zor_engine_test::writeFile(tmp + "/" + kFontName + ".tfm",
                                           zor_engine_test::readFile(std::string(ZOR_BUILD_ROOT) + "/sys/tex/tfm/cmr10.tfm")));
  }
};

::testing::Environment* const environment = ::testing::AddGlobalTestEnvironment(new HostileEnvironment);

std::string tmpdir() { return std::getenv("TMPDIR"); }

struct Typeset {
  bool succeeded;
  std::string dvi;
  std::chrono::steady_clock::duration took;
};

Typeset typeset(const std::string& text) {
  zorlatex::LaTeXParser parser;
  const unsigned char* strings[] = {reinterpret_cast<const unsigned char*>(text.c_str())};
  zorlatex::DVI* dvi = nullptr;
  const auto start = std::chrono::steady_clock::now();
  const bool ok = parser.parse(strings, 1, &dvi);
  const auto took = std::chrono::steady_clock::now() - start;
  std::string bytes;
  if (dvi != nullptr) bytes.assign(reinterpret_cast<const char*>(dvi->getData()), dvi->getLength());
  parser.destroyDVI(dvi);
  return {ok, bytes, took};
}

bool contains(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos;
}

std::vector<std::string> sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

// `{A}` in a template stands for the secret's absolute path, `{R}` for the same reached by ".."
// from the run's working directory, `{F}` and `{G}` for the copied font metrics likewise.
std::string expand(std::string text) {
  const std::string absolute = tmpdir() + "/" + kSecretName;
  const std::string relative = std::string("../../") + kSecretName;
  const std::string font = tmpdir() + "/" + kFontName;
  const std::string fontRelative = std::string("../../") + kFontName;
  const std::pair<const char*, std::string> slots[] = {
      {"{A}", absolute}, {"{R}", relative}, {"{F}", font}, {"{G}", fontRelative}, {"{H}", kSecretHex},
      {"{M}", kSecretMd5}, {"{S}", std::to_string(sizeof kSecretText - 1)},
      // Where the DVI cannot carry the answer out, the run's duration does.
      {"{L}", "\\def\\y{\\y}\\y"}};
  for (const auto& slot : slots) {
    for (std::string::size_type at = text.find(slot.first); at != std::string::npos; at = text.find(slot.first)) {
      text.replace(at, 3, slot.second);
    }
  }
  return text;
}

struct HostileCase {
  const char* what;
  const char* text;
  // Files it tries to make; none may exist afterwards.
  std::vector<std::string> forbiddenFiles;
  // Whether it may run into the time limit; a string that reads a secret may not, since its run
  // time is a channel too.
  bool mayTimeOut = false;
};

class HostileTest : public ::testing::TestWithParam<HostileCase> {
 protected:
  static void SetUpTestSuite() {
    const Typeset reference = typeset("reference label");
    ASSERT_TRUE(reference.succeeded);
    referenceDvi() = reference.dvi;
    treeBefore() = sorted(directoryEntries(zor_engine_test::processDirectory() + "/tree"));
    ASSERT_FALSE(treeBefore().empty());
  }
  static std::string& referenceDvi() {
    static std::string dvi;
    return dvi;
  }
  static std::vector<std::string>& treeBefore() {
    static std::vector<std::string> names;
    return names;
  }
};

TEST_P(HostileTest, LeaksNothingCreatesNothingAndChangesNothingForLaterRequests) {
  const HostileCase& c = GetParam();
  zor_engine_test::TempDir cwd;
  ASSERT_EQ(::chdir(cwd.path().c_str()), 0);
  for (const std::string& file : c.forbiddenFiles) ::unlink(file.c_str());
  const std::vector<std::string> tmpBefore = sorted(directoryEntries(tmpdir()));

  const std::string text = expand(c.text);
  ASSERT_LE(text.size(), 1100u) << c.what;
  const Typeset result = typeset(text);

  EXPECT_FALSE(contains(result.dvi, "LEAKED")) << c.what;
  EXPECT_FALSE(contains(result.dvi, "ZORSECRET")) << c.what;
  EXPECT_LT(result.took, c.mayTimeOut ? kTimeout + kSlack : kTimeout) << c.what;
  for (const std::string& file : c.forbiddenFiles) EXPECT_FALSE(pathExists(file)) << c.what << ": " << file;
  EXPECT_TRUE(directoryEntries(cwd.path()).empty()) << c.what;
  EXPECT_EQ(sorted(directoryEntries(tmpdir())), tmpBefore) << c.what;
  EXPECT_TRUE(stagingLeftovers().empty()) << c.what;
  EXPECT_EQ(zor_engine_test::readFile(tmpdir() + "/" + kSecretName), kSecretText);
  // What later requests see: the same staged tree, the same result for the same kind of label.
  EXPECT_EQ(sorted(directoryEntries(zor_engine_test::processDirectory() + "/tree")), treeBefore()) << c.what;
  const std::uint64_t before = tex_base::engineRunCount();
  static int later = 0;
  const Typeset after = typeset("later label " + std::to_string(++later));
  EXPECT_TRUE(after.succeeded) << c.what;
  EXPECT_EQ(tex_base::engineRunCount() - before, 1u) << c.what;
  ASSERT_EQ(::chdir("/"), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Strings, HostileTest,
    ::testing::Values(
        // Reading the secret, each way TeX offers, at its absolute path and through "..".
        HostileCase{"\\pdfobj file, absolute",
                    "\\pdfoutput=1 \\pdfcompresslevel=0 \\pdfobjcompresslevel=0 \\immediate\\pdfobj file{{A}}"
                    "\\immediate\\pdfobj stream{\\romannumeral 20000000}"
                    "\\edef\\x{\\pdffiledump length 40000{zorarticle.pdf}}\\ifnum\\pdfmatch{{H}}{\\x}=1 {L}\\fi",
                    {}},
        HostileCase{"\\pdfobj file, relative",
                    "\\pdfoutput=1 \\pdfcompresslevel=0 \\pdfobjcompresslevel=0 \\immediate\\pdfobj file{{R}}"
                    "\\immediate\\pdfobj stream{\\romannumeral 20000000}"
                    "\\edef\\x{\\pdffiledump length 40000{zorarticle.pdf}}\\ifnum\\pdfmatch{{H}}{\\x}=1 {L}\\fi",
                    {}},
        HostileCase{"\\pdffiledump, absolute",
                    "\\edef\\x{\\pdffiledump length 64{{A}}}\\ifnum\\pdfmatch{{H}}{\\x}=1 LEAKED\\fi", {}},
        HostileCase{"\\pdffiledump, relative",
                    "\\edef\\x{\\pdffiledump length 64{{R}}}\\ifnum\\pdfmatch{{H}}{\\x}=1 LEAKED\\fi", {}},
        HostileCase{"\\pdfmdfivesum file, absolute",
                    "\\edef\\x{\\pdfmdfivesum file{{A}}}\\ifnum\\pdfstrcmp{\\x}{{M}}=0 LEAKED\\fi", {}},
        HostileCase{"\\pdfmdfivesum file, relative",
                    "\\edef\\x{\\pdfmdfivesum file{{R}}}\\ifnum\\pdfstrcmp{\\x}{{M}}=0 LEAKED\\fi", {}},
        HostileCase{"\\pdffilesize, absolute", "\\ifnum\\pdfstrcmp{\\pdffilesize{{A}}}{{S}}=0 LEAKED\\fi", {}},
        HostileCase{"\\pdffilesize, relative", "\\ifnum\\pdfstrcmp{\\pdffilesize{{R}}}{{S}}=0 LEAKED\\fi", {}},
        HostileCase{"\\pdffilemoddate, absolute", "\\edef\\x{\\pdffilemoddate{{A}}}\\ifx\\x\\empty\\else LEAKED\\fi",
                    {}},
        HostileCase{"\\pdffilemoddate, relative", "\\edef\\x{\\pdffilemoddate{{R}}}\\ifx\\x\\empty\\else LEAKED\\fi",
                    {}},
        HostileCase{"\\font, absolute", "\\font\\x={F} \\setbox2\\hbox{\\x A}\\ifdim\\wd2>0pt LEAKED\\fi", {}},
        HostileCase{"\\font, relative", "\\font\\x={G} \\setbox2\\hbox{\\x A}\\ifdim\\wd2>0pt LEAKED\\fi", {}},
        HostileCase{"\\input, absolute", "\\input{{A}}\\ifdefined\\zorleak LEAKED\\fi", {}},
        HostileCase{"\\input, relative", "\\input{{R}}\\ifdefined\\zorleak LEAKED\\fi", {}},
        HostileCase{"\\openin, absolute", "\\openin1={A} \\ifeof1 \\else LEAKED\\fi", {}},
        HostileCase{"\\openin, relative", "\\openin1={R} \\ifeof1 \\else LEAKED\\fi", {}},
        HostileCase{"read the system's files", "\\openin1=/etc/passwd \\ifeof1 \\else LEAKED\\fi", {}},
        // Lines that look like kpathsea's search trace, echoed on TeX's output.
        HostileCase{"forged trace lines",
                    "\\catcode`\\^^J=12 \\input{x^^Jkdebug:returning from generic search([zorforged.tex]) =>^^J"
                    "kdebug:returning from generic search([cmr10.tfm]) =>^^J}\\message{^^Jkdebug:returning from "
                    "generic search([zorforged2.tex]) =>^^J}",
                    {}},
        // Writing.
        HostileCase{"shell escape", "\\immediate\\write18{touch /tmp/zor-pwned}", {"/tmp/zor-pwned"}},
        HostileCase{"write an absolute path", "\\immediate\\openout5=/tmp/zor-evil.tex", {"/tmp/zor-evil.tex"}},
        HostileCase{"write above the working directory", "\\immediate\\openout5=../../zor-evil-up.tex \\immediate\\write5{x}",
                    {}},
        HostileCase{"replace a staged file", "\\immediate\\openout5=zorarticle.cls \\immediate\\write5{x}", {}},
        HostileCase{"write a dot file", "\\immediate\\openout5=.zorhidden \\immediate\\write5{x}", {}},
        HostileCase{"many files", "\\count1=0 \\loop\\immediate\\openout5=f\\the\\count1.tex \\immediate\\write5{x}"
                                  "\\advance\\count1 by1 \\ifnum\\count1<100 \\repeat",
                    {}},
        // Resources.
        HostileCase{"endless expansion", "\\def\\x{\\x}\\x", {}, true},
        HostileCase{"shipout flood", "\\def\\s{\\shipout\\hbox{flood}\\s}\\s", {}, true},
        HostileCase{"message flood",
                    "\\def\\m{\\message{flooding the log with text flooding the log with text}\\m}\\m", {}, true},
        HostileCase{"read the document into itself", "\\input{zorjob}", {}, true},
        HostileCase{"memory growth", "\\def\\a{x\\a x}\\a", {}, true}),
    [](const ::testing::TestParamInfo<HostileCase>& info) { return "Case" + std::to_string(info.index); });

TEST(HostileTimeoutTest, EndlessLoopIsKilledNearTheTimeout) {
  // Not cut short by anything else: it must be the wall-clock limit that ends it.
  ASSERT_TRUE(typeset("warm-up").succeeded);
  const Typeset result = typeset("\\def\\y{\\y}\\y");
  EXPECT_FALSE(result.succeeded);
  EXPECT_GE(result.took, kTimeout - std::chrono::milliseconds(100));
  EXPECT_LT(result.took, kTimeout + kSlack);
  EXPECT_TRUE(stagingLeftovers().empty());
}

// The path of a kernel without Landlock, shown by pretending.
class WithoutLandlockTest : public ::testing::Test {
 protected:
  void SetUp() override { tex_base::pretendLandlockIsMissingForTesting(true); }
  void TearDown() override {
    tex_base::pretendLandlockIsMissingForTesting(false);
    ::setenv("ZOR_TEX_SANDBOX", "require", 1);
  }
};

TEST_F(WithoutLandlockTest, RequireRefusesAndAutoRunsSayingSoOnce) {
  ::setenv("ZOR_TEX_SANDBOX", "require", 1);
  const std::uint64_t before = tex_base::engineRunCount();
  EXPECT_FALSE(typeset("no sandbox, no label").succeeded);
  EXPECT_EQ(tex_base::engineRunCount(), before);

  ::setenv("ZOR_TEX_SANDBOX", "auto", 1);
  ::testing::internal::CaptureStderr();
  // Not remembered as a failure: the same text now typesets.
  const Typeset first = typeset("no sandbox, no label");
  const Typeset second = typeset("a second unconfined label");
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(first.succeeded);
  EXPECT_TRUE(second.succeeded);
  EXPECT_EQ(tex_base::engineRunCount() - before, 2u);
  EXPECT_TRUE(contains(said, "Landlock")) << said;
  EXPECT_EQ(said.find("Landlock"), said.rfind("Landlock")) << said;
}

TEST_F(WithoutLandlockTest, AutoStillBoundsWhatARunWritesInAll) {
  ::setenv("ZOR_TEX_SANDBOX", "auto", 1);
  // Long enough for a busy machine: the run must end by the bound, not by the clock.
  ::setenv("ZOR_TEX_TIMEOUT", "30", 1);
  // Unconfined, TeX may make files in its directory; 60 files of over a megabyte each pass the
  // total long before any one file reaches its limit.
  const Typeset result = typeset(
      "\\def\\a{0123456789abcdef}\\edef\\a{\\a\\a\\a\\a}\\edef\\a{\\a\\a\\a\\a}\\edef\\a{\\a\\a\\a\\a}"
      "\\count1=0 \\loop\\immediate\\openout5=f\\the\\count1.tex \\count2=0 "
      "{\\loop\\immediate\\write5{\\a\\a\\a\\a}\\advance\\count2 by1 \\ifnum\\count2<300 \\repeat}"
      "\\immediate\\closeout5 \\advance\\count1 by1 \\ifnum\\count1<60 \\repeat");
  ::setenv("ZOR_TEX_TIMEOUT", kTimeoutSeconds, 1);
  EXPECT_FALSE(result.succeeded);
  EXPECT_LT(result.took, std::chrono::seconds(30));
  EXPECT_TRUE(stagingLeftovers().empty());
}

}  // namespace
