// LaTeX strings written to do harm, typeset through the library's driver with the real engine:
// each fails (or yields harmless output) within the time limit, writes nothing outside the
// private directory and leaves no directory behind.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/engine_statistics.h"
#include "support/engine_test_support.h"
#include "zorlatex/latex_parser.h"

namespace {

using zor_engine_test::pathExists;
using zor_engine_test::stagingLeftovers;

// Short, so that the strings that never end cost the suite little; far above a normal run.
const char kTimeoutSeconds[] = "3";
const std::chrono::seconds kTimeout(3);
// Allowance for staging and killing on a busy machine.
const std::chrono::seconds kSlack(4);

class HostileEnvironment : public zor_engine_test::PrivateTmpdirEnvironment {
 public:
  void SetUp() override {
    PrivateTmpdirEnvironment::SetUp();
    ::setenv("ZOR_TEX_TIMEOUT", kTimeoutSeconds, 1);
  }
};

::testing::Environment* const environment = ::testing::AddGlobalTestEnvironment(new HostileEnvironment);

struct Typeset {
  bool succeeded;
  std::chrono::steady_clock::duration took;
};

Typeset typeset(const std::string& text) {
  zorlatex::LaTeXParser parser;
  const unsigned char* strings[] = {reinterpret_cast<const unsigned char*>(text.c_str())};
  zorlatex::DVI* dvi = nullptr;
  const auto start = std::chrono::steady_clock::now();
  const bool ok = parser.parse(strings, 1, &dvi);
  const auto took = std::chrono::steady_clock::now() - start;
  parser.destroyDVI(dvi);
  return {ok, took};
}

struct HostileCase {
  const char* what;
  const char* text;
  // Whether the string may typeset (harmlessly) or must fail.
  bool mayTypeset;
  // Files it tries to make; none may exist afterwards.
  std::vector<std::string> forbiddenFiles;
};

// Afterwards the support files a normal label needs are known, so every case is a single run
// unless it asks for more, and its time is its own.
void warmUp() { ASSERT_TRUE(typeset("warm-up").succeeded); }

class HostileTest : public ::testing::TestWithParam<HostileCase> {
 protected:
  static void SetUpTestSuite() { warmUp(); }
};

TEST_P(HostileTest, FailsInTimeWritesNothingOutsideAndLeavesNoDirectory) {
  const HostileCase& c = GetParam();
  zor_engine_test::TempDir cwd;
  ASSERT_EQ(::chdir(cwd.path().c_str()), 0);
  for (const std::string& file : c.forbiddenFiles) ::unlink(file.c_str());

  const Typeset result = typeset(c.text);

  if (!c.mayTypeset) {
    EXPECT_FALSE(result.succeeded) << c.what;
  }
  EXPECT_LT(result.took, kTimeout + kSlack) << c.what;
  for (const std::string& file : c.forbiddenFiles) EXPECT_FALSE(pathExists(file)) << c.what << ": " << file;
  EXPECT_TRUE(zor_engine_test::directoryEntries(cwd.path()).empty()) << c.what;
  EXPECT_TRUE(stagingLeftovers().empty()) << c.what;
  ASSERT_EQ(::chdir("/"), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Strings, HostileTest,
    ::testing::Values(
        HostileCase{"read an absolute path", "\\input{/etc/passwd}", false, {}},
        HostileCase{"read above the private directory", "\\input{../../x}", false, {}},
        HostileCase{"read the other staging subdirectory", "\\input{../in/zorarticle.cls}", false, {}},
        HostileCase{"read a file through \\openin", "\\openin1=/etc/passwd \\read1 to\\x \\x", false, {}},
        HostileCase{"shell escape", "\\immediate\\write18{touch /tmp/zor-pwned}", true, {"/tmp/zor-pwned"}},
        HostileCase{"write an absolute path", "\\immediate\\openout5=/tmp/zor-evil.tex", false, {"/tmp/zor-evil.tex"}},
        HostileCase{"write above the working directory",
                    "\\immediate\\openout5=../../zor-evil-up.tex \\immediate\\write5{x}", false, {}},
        HostileCase{"replace a staged file", "\\immediate\\openout5=../in/zorarticle.cls \\immediate\\write5{x}",
                    false, {}},
        HostileCase{"write a dot file", "\\immediate\\openout5=.zorhidden \\immediate\\write5{x}", false, {}},
        HostileCase{"endless expansion", "\\def\\x{\\x}\\x", false, {}},
        HostileCase{"shipout flood", "\\def\\s{\\shipout\\hbox{flood}\\s}\\s", false, {}},
        HostileCase{"message flood",
                    "\\def\\m{\\message{flooding the log with text flooding the log with text}\\m}\\m", false, {}},
        HostileCase{"read the document into itself", "\\input{zorjob}", false, {}},
        HostileCase{"memory growth", "\\def\\a{x\\a x}\\a", false, {}}),
    [](const ::testing::TestParamInfo<HostileCase>& info) { return "Case" + std::to_string(info.index); });

TEST(HostileTimeoutTest, EndlessLoopIsKilledNearTheTimeout) {
  warmUp();
  // Not cut short by anything else: it must be the wall-clock limit that ends it.
  const Typeset result = typeset("\\def\\y{\\y}\\y");
  EXPECT_FALSE(result.succeeded);
  EXPECT_GE(result.took, kTimeout - std::chrono::milliseconds(100));
  EXPECT_LT(result.took, kTimeout + kSlack);
  EXPECT_TRUE(stagingLeftovers().empty());
}

}  // namespace
