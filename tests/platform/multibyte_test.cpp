// Double-byte code-set detection: by name through the test override, and from a real locale
// when one can be built.

#include <gtest/gtest.h>
#include <langinfo.h>
#include <locale.h>
#include <unistd.h>

#include <atomic>
#include <clocale>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/host_utils.h"
#include "support/private_locale.h"

// glibc's newlocale keeps the list it builds from LOCPATH (seen with glibc 2.36); the leak is the
// C library's, not the code under test, and only the thread-locale case below reaches it.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
  return "leak:__argz_add_sep\n";
}

namespace {

class CodesetOverride : public ::testing::Test {
 protected:
  void TearDown() override { utOverrideCodesetForTesting(nullptr); }
};

struct LeadRange {
  int first;
  int last;
};

struct CodesetCase {
  const char* codeset;
  bool multiByte;
  std::vector<LeadRange> leads;
};

const std::vector<LeadRange> kShiftJisLeads = {{0x81, 0x9F}, {0xE0, 0xFC}};
const std::vector<LeadRange> kWideLeads = {{0x81, 0xFE}};

std::vector<CodesetCase> codesetCases() {
  return {
      {"SHIFT_JIS", true, kShiftJisLeads}, {"Shift_JIS", true, kShiftJisLeads},
      {"SJIS", true, kShiftJisLeads},      {"CP932", true, kShiftJisLeads},
      {"WINDOWS-31J", true, kShiftJisLeads},
      {"GBK", true, kWideLeads},           {"CP936", true, kWideLeads},
      {"GB18030", true, kWideLeads},       {"BIG5", true, kWideLeads},
      {"Big5-HKSCS", true, kWideLeads},    {"CP950", true, kWideLeads},
      {"EUC-KR", true, kWideLeads},        {"euc_kr", true, kWideLeads},
      {"CP949", true, kWideLeads},         {"UHC", true, kWideLeads},
      {"UTF-8", false, {}},                {"ISO-8859-1", false, {}},
      {"ANSI_X3.4-1968", false, {}},       {"EUC-JP", false, {}},
      {"GB2312", false, {}},               {"", false, {}},
      {"SHIFT_JIS_AND_SOME_MUCH_LONGER_NAME", false, {}},
  };
}

bool isLeadOf(const std::vector<LeadRange>& ranges, int byte) {
  for (const LeadRange& r : ranges) {
    if (byte >= r.first && byte <= r.last) return true;
  }
  return false;
}

TEST_F(CodesetOverride, AnswersForEveryByteByCodesetName) {
  for (const CodesetCase& c : codesetCases()) {
    SCOPED_TRACE(c.codeset);
    utOverrideCodesetForTesting(c.codeset);
    EXPECT_EQ(utIsMultiByteCharSet(), c.multiByte);
    for (int byte = 0; byte < 256; ++byte) {
      ASSERT_EQ(utIsMultiByteLead(static_cast<unsigned char>(byte)), isLeadOf(c.leads, byte))
          << "byte " << byte;
    }
  }
}

TEST_F(CodesetOverride, ClearingReturnsToTheLocale) {
  ASSERT_NE(std::setlocale(LC_CTYPE, "C"), nullptr);
  utOverrideCodesetForTesting("SJIS");
  EXPECT_TRUE(utIsMultiByteCharSet());
  utOverrideCodesetForTesting(nullptr);
  EXPECT_FALSE(utIsMultiByteCharSet());
  EXPECT_FALSE(utIsMultiByteLead(0x81));
}

TEST(LocaleCodeset, CAndUtf8AreSingleByte) {
  ASSERT_NE(std::setlocale(LC_CTYPE, "C"), nullptr);
  EXPECT_FALSE(utIsMultiByteCharSet());
  if (std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr) {
    EXPECT_FALSE(utIsMultiByteCharSet());
    EXPECT_FALSE(utIsMultiByteLead(0xC3));
  }
  std::setlocale(LC_CTYPE, "C");
}

// A real ja_JP.SJIS locale, built for this test suite.
class ShiftJisLocale : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    locale_ = new zor_test::PrivateLocale("ja_JP", "SHIFT_JIS", "ja_JP.SJIS");
    available_ = locale_->built() && std::setlocale(LC_CTYPE, "ja_JP.SJIS") != nullptr;
    std::setlocale(LC_CTYPE, "C");
  }
  static void TearDownTestSuite() {
    std::setlocale(LC_CTYPE, "C");
    delete locale_;
    locale_ = nullptr;
  }
  void SetUp() override {
    if (!available_) GTEST_SKIP() << "localedef could not build ja_JP.SJIS here";
  }
  void TearDown() override { std::setlocale(LC_CTYPE, "C"); }

  static zor_test::PrivateLocale* locale_;
  static bool available_;
};

zor_test::PrivateLocale* ShiftJisLocale::locale_ = nullptr;
bool ShiftJisLocale::available_ = false;

// A change of locale is noticed on the next question, in both directions.
TEST_F(ShiftJisLocale, FollowsTheProcessLocale) {
  ASSERT_NE(std::setlocale(LC_CTYPE, "C"), nullptr);
  EXPECT_FALSE(utIsMultiByteCharSet());
  ASSERT_NE(std::setlocale(LC_CTYPE, "ja_JP.SJIS"), nullptr);
  EXPECT_TRUE(utIsMultiByteCharSet());
  EXPECT_TRUE(utIsMultiByteLead(0x81));
  EXPECT_TRUE(utIsMultiByteLead(0xFC));
  EXPECT_FALSE(utIsMultiByteLead(0xA0));
  EXPECT_FALSE(utIsMultiByteLead(0xFD));
  ASSERT_NE(std::setlocale(LC_CTYPE, "C"), nullptr);
  EXPECT_FALSE(utIsMultiByteCharSet());
  EXPECT_FALSE(utIsMultiByteLead(0x81));
}

// A thread's own locale (uselocale) decides for that thread only.
TEST_F(ShiftJisLocale, FollowsTheThreadLocale) {
  locale_t shiftJis = newlocale(LC_CTYPE_MASK, "ja_JP.SJIS", static_cast<locale_t>(0));
  ASSERT_NE(shiftJis, static_cast<locale_t>(0));
  std::atomic<bool> inThread{false};
  std::thread worker([&] {
    uselocale(shiftJis);
    inThread = utIsMultiByteCharSet() && utIsMultiByteLead(0x81);
    uselocale(LC_GLOBAL_LOCALE);
  });
  worker.join();
  EXPECT_TRUE(inThread);
  EXPECT_FALSE(utIsMultiByteCharSet());
  freelocale(shiftJis);
}

// The override wins over the locale, so tests can pin the answer whatever the host set.
TEST_F(ShiftJisLocale, OverrideWinsOverTheLocale) {
  ASSERT_NE(std::setlocale(LC_CTYPE, "ja_JP.SJIS"), nullptr);
  utOverrideCodesetForTesting("UTF-8");
  EXPECT_FALSE(utIsMultiByteCharSet());
  utOverrideCodesetForTesting(nullptr);
  EXPECT_TRUE(utIsMultiByteCharSet());
}

}  // namespace
