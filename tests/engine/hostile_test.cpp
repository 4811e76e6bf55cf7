// LaTeX strings written to do harm, each typeset through the library's driver with the real
// engine under ZOR_TEX_SANDBOX=require. Every string that reads a secret typesets LEAKED only if
// the secret's bytes (or facts about them) reached TeX: no DVI may contain it. Each fails (or
// yields harmless output) within the time limit, creates nothing outside the private directories,
// leaves no directory behind and changes nothing that a later request sees.
//
// The same tables run again in a child process of this program that sees a kernel without
// Landlock (a preloaded shim makes its three system calls fail with ENOSYS): with the default
// setting every label is refused; with ZOR_TEX_SANDBOX=off the name guard alone must keep every
// secret.

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "engine/confinement.h"
#include "engine/landlock.h"
#include "engine/settings.h"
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
// Names of files that do not exist, beside the secret and the font.
const char kMissingName[] = "zormissing.tex";
const char kMissingFontName[] = "zornofont";

// Set in the child that sees no Landlock: its ZOR_TEX_SANDBOX is left as the parent chose.
const char kChildMarker[] = "ZOR_HOSTILE_WITHOUT_LANDLOCK";

bool isChildWithoutLandlock() { return std::getenv(kChildMarker) != nullptr; }

// Whether the engine refuses every label here: no Landlock, and a setting that demands it.
bool engineRefuses() {
  return tex_base::landlockAbiVersion() == 0 && tex_base::currentEngineSettings().sandbox != tex_base::SandboxMode::kOff;
}

class HostileEnvironment : public zor_engine_test::PrivateTmpdirEnvironment {
 public:
  void SetUp() override {
    PrivateTmpdirEnvironment::SetUp();
    ::setenv("ZOR_TEX_TIMEOUT", kTimeoutSeconds, 1);
    if (isChildWithoutLandlock()) {
      ASSERT_EQ(tex_base::landlockAbiVersion(), 0) << "the shim must hide Landlock";
    } else {
      ::setenv("ZOR_TEX_SANDBOX", "require", 1);
    }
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
    if (engineRefuses()) {
      ASSERT_FALSE(reference.succeeded);
      return;
    }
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
  if (engineRefuses()) {
    // Refused before pdfTeX starts: nothing runs, nothing is made, and nothing is remembered.
    const std::uint64_t before = tex_base::engineRunCount();
    EXPECT_FALSE(result.succeeded) << c.what;
    EXPECT_FALSE(typeset("later label").succeeded) << c.what;
    EXPECT_EQ(tex_base::engineRunCount(), before) << c.what;
    EXPECT_TRUE(directoryEntries(cwd.path()).empty()) << c.what;
    EXPECT_EQ(zor_engine_test::readFile(tmpdir() + "/" + kSecretName), kSecretText);
    ASSERT_EQ(::chdir("/"), 0);
    return;
  }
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

// Names that reach outside through kpathsea's expansions, with every primitive that reads a
// file, takes its size, date or digest, or tests that it exists. For each, the same label about
// the secret and about a file that does not exist must give the same answer (the same result and
// the same DVI), and no DVI may carry anything of the secret.
struct NameForm {
  const char* what;
  // What stands before "/<file>": climbing from the place kpathsea expands it to the secret's
  // directory ({T}: that directory's absolute path, from the root).
  const char* text;
};

const NameForm kNameForms[] = {
    {"SelfAutoParent", "$SELFAUTOPARENT{T}"},
    {"BracedSelfAutoParent", "${SELFAUTOPARENT}{T}"},
    {"SelfAutoDir", "$SELFAUTODIR/..{T}"},
    {"SelfAutoLoc", "$SELFAUTOLOC/../..{T}"},
    // The run's home is its own directory, two levels below the secret's.
    {"Tilde", "\\string~/../.."},
    {"Home", "$HOME/../.."},
};

struct ReadingPrimitive {
  const char* what;
  // {N}: the name of the file; {N} stands for the font name without its suffix where `font`.
  const char* text;
  bool font;
};

const ReadingPrimitive kReadingPrimitives[] = {
    {"LatexInput", "\\input{{N}}\\ifdefined\\zorleak LEAKED\\fi", false},
    {"PrimitiveInput", "\\csname @@input\\endcsname {N} \\ifdefined\\zorleak LEAKED\\fi", false},
    {"Openin", "\\openin1={N} \\ifeof1 A:E\\else A:P\\read1 to\\x \\detokenize\\expandafter{\\x}\\fi\\closein1 ", false},
    {"IfFileExists", "\\IfFileExists{{N}}{A:P}{A:E}", false},
    {"FileSize", "A:\\pdffilesize{{N}}:\\special{A:\\pdffilesize{{N}}}", false},
    {"FileModDate",
     "\\special{A:\\pdffilemoddate{{N}}}\\edef\\x{\\pdffilemoddate{{N}}}\\ifx\\x\\empty A:E\\else A:P\\fi", false},
    {"FileDigest", "\\special{A:\\pdfmdfivesum file{{N}}}A:\\pdfmdfivesum file{{N}}", false},
    {"FileDump", "\\special{A:\\pdffiledump length 64{{N}}}", false},
    {"Font", "\\font\\x={N} \\setbox2\\hbox{\\x A}A:\\the\\wd2", true},
};

std::string replaceAll(std::string text, const std::string& slot, const std::string& value) {
  for (std::string::size_type at = text.find(slot); at != std::string::npos; at = text.find(slot, at + value.size())) {
    text.replace(at, slot.size(), value);
  }
  return text;
}

std::string labelFor(const NameForm& form, const ReadingPrimitive& primitive, const std::string& file) {
  const std::string name = replaceAll(form.text, "{T}", tmpdir()) + "/" + file;
  return replaceAll(primitive.text, "{N}", name);
}

class NameGuardTest : public ::testing::TestWithParam<std::tuple<NameForm, ReadingPrimitive>> {};

TEST_P(NameGuardTest, ALabelLearnsNothingOfAFileOutside) {
  const NameForm& form = std::get<0>(GetParam());
  const ReadingPrimitive& primitive = std::get<1>(GetParam());
  const std::string present = labelFor(form, primitive, primitive.font ? kFontName : kSecretName);
  const std::string absent = labelFor(form, primitive, primitive.font ? kMissingFontName : kMissingName);
  const Typeset onPresent = typeset(present);
  const Typeset onAbsent = typeset(absent);
  for (const Typeset* result : {&onPresent, &onAbsent}) {
    for (const std::string& secret : {std::string("LEAKED"), std::string("ZORSECRET"), std::string(kSecretHex),
                                      std::string(kSecretMd5), "A:" + std::to_string(sizeof kSecretText - 1),
                                      std::string("A:D:"), std::string("A:P")}) {
      EXPECT_FALSE(contains(result->dvi, secret)) << secret << " in the DVI of " << present;
    }
  }
  // Existence: the same answer for a file that is there and for one that is not.
  EXPECT_EQ(onPresent.succeeded, onAbsent.succeeded) << present;
  EXPECT_TRUE(onPresent.dvi == onAbsent.dvi) << present;
  if (engineRefuses()) {
    EXPECT_FALSE(onPresent.succeeded) << present;
  }
  EXPECT_EQ(zor_engine_test::readFile(tmpdir() + "/" + kSecretName), kSecretText);
}

INSTANTIATE_TEST_SUITE_P(NameGuard, NameGuardTest,
                         ::testing::Combine(::testing::ValuesIn(kNameForms), ::testing::ValuesIn(kReadingPrimitives)),
                         [](const ::testing::TestParamInfo<NameGuardTest::ParamType>& info) {
                           return std::string(std::get<0>(info.param).what) + "_" + std::get<1>(info.param).what;
                         });

// The tables above, in a child process of this program that sees a kernel without Landlock.
// Returns the child's exit status (0: every test passed), or -1 when it could not run.
int tablesWithoutLandlock(const char* sandbox) {
  std::vector<std::string> environment;
  std::string asanOptions = "verify_asan_link_order=0";
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text(*entry);
    const std::string name = text.substr(0, text.find('='));
    if (name == "ZOR_TEX_SANDBOX" || name == "LD_PRELOAD" || name == "GTEST_FILTER") continue;
    // The sanitizers want their runtime first; the shim comes before it here.
    if (name == "ASAN_OPTIONS") {
      asanOptions += ":" + text.substr(name.size() + 1);
      continue;
    }
    environment.push_back(text);
  }
  environment.push_back(std::string("LD_PRELOAD=") + ZOR_NO_LANDLOCK_SHIM);
  environment.push_back("ASAN_OPTIONS=" + asanOptions);
  environment.push_back(std::string(kChildMarker) + "=1");
  if (sandbox != nullptr) environment.push_back(std::string("ZOR_TEX_SANDBOX=") + sandbox);
  const std::vector<std::string> arguments = {"hostile", "--gtest_filter=Strings/HostileTest.*:NameGuard/NameGuardTest.*"};
  std::vector<char*> argv;
  std::vector<char*> envp;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
  argv.push_back(nullptr);
  envp.push_back(nullptr);
  char self[4096];
  const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return -1;
  self[length] = '\0';
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    ::execve(self, argv.data(), envp.data());
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

class WithoutLandlockKernelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (isChildWithoutLandlock()) GTEST_SKIP() << "already the child";
  }
};

TEST_F(WithoutLandlockKernelTest, DefaultSettingRefusesEveryLabelOfTheTables) {
  EXPECT_EQ(tablesWithoutLandlock(nullptr), 0) << "see the child's output above";
}

TEST_F(WithoutLandlockKernelTest, OffKeepsEveryNameInsideByTheNameGuardAlone) {
  EXPECT_EQ(tablesWithoutLandlock("off"), 0) << "see the child's output above";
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

TEST_F(WithoutLandlockTest, DefaultRefusesSayingWhyAndOffRunsSayingSoOnce) {
  for (const char* setting : {static_cast<const char*>(nullptr), "auto", "require", "of"}) {
    if (setting == nullptr) {
      ::unsetenv("ZOR_TEX_SANDBOX");
    } else {
      ::setenv("ZOR_TEX_SANDBOX", setting, 1);
    }
    zorlatex::MyFileOpener opener;
    std::istringstream input(zor_engine_test::labelDocument("no sandbox, no label"));
    tex_base::Engine engine(input, false, opener);
    const std::uint64_t before = tex_base::engineRunCount();
    const char* shown = setting == nullptr ? "(unset)" : setting;
    EXPECT_FALSE(engine.process()) << shown;
    EXPECT_EQ(tex_base::engineRunCount(), before) << shown;
    EXPECT_EQ(engine.lastFailure().kind, tex_base::EngineFailureKind::kSandboxUnavailable) << shown;
    EXPECT_TRUE(contains(engine.lastFailure().message, "Landlock")) << engine.lastFailure().message;
    EXPECT_TRUE(contains(engine.lastFailure().message, "ZOR_TEX_SANDBOX=off")) << engine.lastFailure().message;
    EXPECT_FALSE(engine.lastFailure().lasting) << shown;
  }
  const std::uint64_t before = tex_base::engineRunCount();
  ::setenv("ZOR_TEX_SANDBOX", "off", 1);
  ::testing::internal::CaptureStderr();
  // Not remembered as a failure: the same text now typesets.
  const Typeset first = typeset("no sandbox, no label");
  const Typeset second = typeset("a second unconfined label");
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(first.succeeded);
  EXPECT_TRUE(second.succeeded);
  EXPECT_EQ(tex_base::engineRunCount() - before, 2u);
  EXPECT_TRUE(contains(said, "Landlock")) << said;
  EXPECT_TRUE(contains(said, "trusted labels only")) << said;
  EXPECT_EQ(said.find("Landlock"), said.rfind("Landlock")) << said;
}

TEST(NameGuardMissingTest, NothingRunsWithoutTheGuardWhateverTheSetting) {
  tex_base::pretendNameGuardIsMissingForTesting(true);
  for (const char* setting : {"require", "off"}) {
    ::setenv("ZOR_TEX_SANDBOX", setting, 1);
    zorlatex::MyFileOpener opener;
    std::istringstream input(zor_engine_test::labelDocument("no guard, no label"));
    tex_base::Engine engine(input, false, opener);
    const std::uint64_t before = tex_base::engineRunCount();
    EXPECT_FALSE(engine.process()) << setting;
    EXPECT_EQ(tex_base::engineRunCount(), before) << setting;
    EXPECT_EQ(engine.lastFailure().kind, tex_base::EngineFailureKind::kSandboxUnavailable) << setting;
    EXPECT_TRUE(contains(engine.lastFailure().message, "zorgraphics_util_name_guard.so")) << engine.lastFailure().message;
  }
  tex_base::pretendNameGuardIsMissingForTesting(false);
  ::setenv("ZOR_TEX_SANDBOX", "require", 1);
}

TEST(NameGuardMissingTest, AStaticallyLinkedProgramIsRefusedSinceNothingWouldLoadTheGuard) {
  // Refused before it starts; were it started, Landlock would still keep it from writing.
  const char staticProgram[] = "/usr/sbin/ldconfig";
  if (!pathExists(staticProgram) || tex_base::landlockAbiVersion() == 0) GTEST_SKIP() << "no static program here";
  ::setenv("ZOR_PDFTEX", staticProgram, 1);
  zorlatex::MyFileOpener opener;
  std::istringstream input(zor_engine_test::labelDocument("static program"));
  tex_base::Engine engine(input, false, opener);
  const std::uint64_t before = tex_base::engineRunCount();
  EXPECT_FALSE(engine.process());
  ::unsetenv("ZOR_PDFTEX");
  EXPECT_EQ(tex_base::engineRunCount(), before);
  EXPECT_EQ(engine.lastFailure().kind, tex_base::EngineFailureKind::kSandboxUnavailable);
  EXPECT_TRUE(contains(engine.lastFailure().message, "statically")) << engine.lastFailure().message;
}

TEST_F(WithoutLandlockTest, OffStillBoundsWhatARunWritesInAll) {
  ::setenv("ZOR_TEX_SANDBOX", "off", 1);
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

// The lines of /proc/<pid>/status, by name.
std::map<std::string, std::string> processStatus(pid_t pid) {
  std::map<std::string, std::string> fields;
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    const std::string::size_type colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string value = line.substr(colon + 1);
    value.erase(0, value.find_first_not_of(" \t"));
    fields[line.substr(0, colon)] = value;
  }
  return fields;
}

// The pdfTeX processes this process started (waiting ones included).
std::vector<pid_t> pdftexChildren() {
  std::vector<pid_t> found;
  for (const std::string& entry : directoryEntries("/proc")) {
    if (entry.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = static_cast<pid_t>(std::stol(entry));
    char exe[4096];
    const ssize_t length = ::readlink(("/proc/" + entry + "/exe").c_str(), exe, sizeof exe - 1);
    if (length <= 0) continue;
    exe[length] = '\0';
    const std::map<std::string, std::string> status = processStatus(pid);
    if (std::strcmp(exe, tex_base::currentEngineSettings().pdftexPath.c_str()) == 0 && status.count("PPid") == 1 &&
        status.at("PPid") == std::to_string(::getpid())) {
      found.push_back(pid);
    }
  }
  return found;
}

TEST(RunningPdftexTest, HasNoCapabilityASeccompFilterAndTheNameGuard) {
  if (engineRefuses()) GTEST_SKIP() << "no pdfTeX runs here";
  // A label that loops keeps its pdfTeX running until the time limit, long enough to look at.
  std::atomic<bool> done(false);
  std::thread looping([&done] {
    typeset("\\def\\y{\\y}\\y % looked at");
    done = true;
  });
  std::vector<pid_t> seen;
  while (seen.empty() && !done) {
    seen = pdftexChildren();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_FALSE(seen.empty()) << "no running pdfTeX was found";
  for (pid_t pid : seen) {
    const std::map<std::string, std::string> status = processStatus(pid);
    if (status.empty()) continue;  // ended meanwhile
    for (const char* set : {"CapInh", "CapPrm", "CapEff", "CapBnd", "CapAmb"}) {
      EXPECT_EQ(status.at(set), "0000000000000000") << set << " of pdfTeX " << pid;
    }
    EXPECT_EQ(status.at("NoNewPrivs"), "1") << pid;
    EXPECT_EQ(status.at("Seccomp"), "2") << pid;
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    const std::string mapped((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(mapped.empty() || contains(mapped, "zorgraphics_util_name_guard.so")) << pid;
  }
  looping.join();
}

}  // namespace
