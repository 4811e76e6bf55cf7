// Labels typeset through the library (driver, engine, support tree) agree with TeX Live's own
// latex run on the same document outside the library: same DVI bytes, same extents.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "latex/document.h"
#include "engine/statistics.h"
#include "support/dvitype_listing.h"
#include "support/engine_test_support.h"
#include "zorlatex/dvi.h"
#include "zorlatex/latex_parser.h"

namespace {

using zor_engine_test::stagingLeftovers;

::testing::Environment* const privateTmpdir =
    ::testing::AddGlobalTestEnvironment(new zor_engine_test::PrivateTmpdirEnvironment);

const char kFormatLine[] = "%&latex ";

// The format line the driver's document must begin with; `sizeof kFormatLine - 1` leaves out the
// terminating NUL, so the check and the strip below both work on its 8 characters.
std::vector<const unsigned char*> pointersTo(const std::vector<std::string>& strings) {
  std::vector<const unsigned char*> pointers;
  // The pointers point into each string's own buffer, so they stay valid only while `strings`
  // lives unchanged; every caller uses them within the same scope.
  for (const std::string& s : strings) pointers.push_back(reinterpret_cast<const unsigned char*>(s.c_str()));
  return pointers;
}

// The DVI bytes of a library typesetting, or nothing when parse fails.
struct Typeset {
  bool succeeded = false;
  std::string dvi;
};

// Copies the DVI bytes out before `destroyDVI` releases the library's object, so the returned
// `Typeset` owns its data; `destroyDVI` is called whatever `parse` returned, including when no DVI
// came back.
Typeset typesetWithLibrary(const std::vector<std::string>& strings) {
  zorlatex::LaTeXParser parser;
  std::vector<const unsigned char*> pointers = pointersTo(strings);
  zorlatex::DVI* dvi = nullptr;
  Typeset result;
  result.succeeded = parser.parse(pointers.data(), static_cast<int>(pointers.size()), &dvi);
  if (dvi != nullptr) {
    result.dvi.assign(reinterpret_cast<const char*>(dvi->getData()), dvi->getLength());
  }
  parser.destroyDVI(dvi);
  return result;
}

// The same document as the library gives the engine, typeset by latex itself.
std::string typesetDirectly(const std::vector<std::string>& strings) {
  std::vector<const unsigned char*> pointers = pointersTo(strings);
  const std::string document =
      zorlatex::makeDocumentText(zorlatex::makeBodyText(pointers.data(), static_cast<int>(pointers.size())));
  // A document that did not begin with the format line would be cut wrongly by the `substr` below,
  // so this is checked before `runLatexDirectly` is given the rest.
  EXPECT_EQ(document.compare(0, sizeof kFormatLine - 1, kFormatLine), 0);
  return zor_engine_test::runLatexDirectly(document.substr(sizeof kFormatLine - 1));
}

zorlatex::Extents extentsOf(const std::string& bytes) {
  std::vector<unsigned char> copy(bytes.begin(), bytes.end());
  copy.push_back(0);  // the DVI class wants a pointer even for no bytes
  // The length passed is the original size, so the appended zero is never read as DVI; an empty
  // `bytes` gives a one-byte buffer of length 0.
  zorlatex::DVI dvi(copy.data(), bytes.size());
  zorlatex::LaTeXParser parser;
  return parser.getExtents(dvi);
}

struct Sample {
  const char* what;
  std::vector<std::string> strings;
};

class TypesetAgreementTest : public ::testing::TestWithParam<Sample> {};

// Both runs must produce output before anything is compared, then the four extents are compared
// one by one so a failure names the edge that differs.
TEST_P(TypesetAgreementTest, LibraryAndDirectLatexGiveTheSameDviAndExtents) {
  const Sample& sample = GetParam();
  const Typeset library = typesetWithLibrary(sample.strings);
  const std::string direct = typesetDirectly(sample.strings);
  ASSERT_TRUE(library.succeeded) << sample.what;
  ASSERT_FALSE(direct.empty()) << sample.what;

  const zorlatex::Extents mine = extentsOf(library.dvi);
  const zorlatex::Extents theirs = extentsOf(direct);
  // A real box: above the baseline and wider than the minimum.
  EXPECT_LT(theirs.top, 0) << sample.what;
  EXPECT_GT(theirs.right, 2) << sample.what;
  EXPECT_EQ(mine.top, theirs.top) << sample.what;
  EXPECT_EQ(mine.left, theirs.left) << sample.what;
  EXPECT_EQ(mine.bottom, theirs.bottom) << sample.what;
  EXPECT_EQ(mine.right, theirs.right) << sample.what;
  // Equal extents alone could hide differences inside the box, so the whole typesetting of the two
  // DVIs is compared as well.
  EXPECT_TRUE(zor_test::sameTypesetting(library.dvi, direct)) << sample.what;
}

INSTANTIATE_TEST_SUITE_P(
    Labels, TypesetAgreementTest,
    ::testing::Values(Sample{"superscript", {"$x^2$"}}, Sample{"plain text", {"Plain text, with punctuation."}},
                      Sample{"two strings", {"first line", "$a_1+b$ second"}},
                      Sample{"display integral", {"$$\\int_0^1 f(x)\\,dx$$"}},
                      Sample{"font switches", {"{\\bf bold} {\\it italic} {\\tt mono} $\\alpha\\leq\\beta$"}}),
    [](const ::testing::TestParamInfo<Sample>& info) { return "Sample" + std::to_string(info.index); });

// Dollar signs: the driver rewrites a display pair "$$" to inline math in display style, but an
// escaped dollar is never half of a pair. Each typesets as latex typesets the expected body.
TEST(DollarRewritingTest, EscapedDollarsTypesetAsLatexTypesetsThem) {
  struct Case {
    const char* text;
    const char* body;
  };
  // Each body is given to `makeDocumentText` as it stands, so the direct run sees exactly that
  // text. For "\\$$x$" the escaped dollar is not half of a pair, so the "$$" it touches stays an
  // escaped dollar followed by `$x$`; only a real "$$x$$" becomes `$\displaystyle x$`.
  const Case cases[] = {
      {"$\\$$", " $\\$$"},
      {"\\$$x$", " \\$$x$"},
      {"$$x$$", " $\\displaystyle x$"},
      {"\\$\\$ and \\\\ $$y$$", " \\$\\$ and \\\\ $\\displaystyle y$"},
  };
  for (const Case& c : cases) {
    const Typeset library = typesetWithLibrary({c.text});
    ASSERT_TRUE(library.succeeded) << c.text;
    const std::string direct =
        zor_engine_test::runLatexDirectly(zorlatex::makeDocumentText(c.body).substr(sizeof kFormatLine - 1));
    ASSERT_FALSE(direct.empty()) << c.text;
    EXPECT_TRUE(zor_test::sameTypesetting(library.dvi, direct)) << c.text;
  }
}

TEST(TypesetCacheTest, SameStringsTwiceRunTheEngineOnceAndGiveEqualDvi) {
  // The warm-up runs first, so that any run it causes falls outside the interval counted below.
  ASSERT_TRUE(typesetWithLibrary({"warm-up for the cache test"}).succeeded);
  const std::vector<std::string> strings = {"$y = mx + c$", "twice"};
  const std::uint64_t before = tex_base::engineRunCount();
  const Typeset first = typesetWithLibrary(strings);
  const std::uint64_t afterFirst = tex_base::engineRunCount();
  const Typeset second = typesetWithLibrary(strings);
  ASSERT_TRUE(first.succeeded);
  ASSERT_TRUE(second.succeeded);
  // Exactly one engine run for the first call and none for the second shows that the second was
  // answered without running the engine, yet with the same bytes.
  EXPECT_EQ(afterFirst - before, 1u);
  EXPECT_EQ(tex_base::engineRunCount(), afterFirst);
  EXPECT_FALSE(first.dvi.empty());
  EXPECT_EQ(first.dvi, second.dvi);
  EXPECT_TRUE(stagingLeftovers().empty());
}

TEST(TypesetCacheTest, UndefinedControlSequenceFailsOnceAndIsRemembered) {
  ASSERT_TRUE(typesetWithLibrary({"warm-up for the failure test"}).succeeded);
  const std::uint64_t before = tex_base::engineRunCount();
  // The failure costs one run; the repeat fails again without running, so failures are kept like
  // successes.
  EXPECT_FALSE(typesetWithLibrary({"\\zornotdefined"}).succeeded);
  const std::uint64_t afterFirst = tex_base::engineRunCount();
  EXPECT_EQ(afterFirst - before, 1u);
  EXPECT_FALSE(typesetWithLibrary({"\\zornotdefined"}).succeeded);
  EXPECT_EQ(tex_base::engineRunCount(), afterFirst);
}

TEST(TypesetThreadsTest, EightThreadsAtOnceAllCorrectAndNeverTwoRuns) {
  const int kThreads = 8;
  std::vector<std::vector<std::string>> strings;
  for (int i = 0; i < kThreads; ++i) {
    // Each thread gets different text (thread 3 gets "$t_{21}$"), so none can be answered from
    // another's result and all eight must reach the engine.
    strings.push_back({"thread " + std::to_string(i) + " $t_{" + std::to_string(i * 7) + "}$"});
  }
  std::vector<Typeset> results(kThreads);
  std::atomic<int> ready(0);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      // The counter is a barrier: each thread spins until all eight have arrived, so their calls
      // overlap as far as possible. Each writes only its own slot in `results`, and the main
      // thread reads them after `join`.
      ready.fetch_add(1);
      while (ready.load() < kThreads) std::this_thread::yield();
      results[i] = typesetWithLibrary(strings[i]);
    });
  }
  for (std::thread& t : threads) t.join();

  for (int i = 0; i < kThreads; ++i) {
    ASSERT_TRUE(results[i].succeeded) << i;
    EXPECT_EQ(results[i].dvi, typesetDirectly(strings[i])) << i;
  }
  // Although eight requests overlapped, at most one engine ran at any moment.
  EXPECT_EQ(tex_base::engineMostConcurrentRuns(), 1);
  EXPECT_TRUE(stagingLeftovers().empty());
}

}  // namespace
