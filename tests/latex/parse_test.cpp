/*
 * Tests for LaTeXParser's parse driver, run against a scripted engine. They cover how the input
 * strings become the document the engine reads, the size and byte limits, the shared DVI cache,
 * and which failures are remembered. They also cover argument checks, cleanup when the engine
 * throws, and the lock that serialises engine runs. Counters on the script (processed,
 * constructed, destroyed, maxLive) show whether and how often an engine ran. Settings such as
 * succeed, outputs and the hooks change what the engine does and are reset around every test.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "latex/dvi_cache.h"
#include "latex/support/parse_helpers.h"
#include "latex/support/scripted_engine.h"
#include "latex/support/temp_tree.h"
#include "zorlatex/latex_parser.h"

// The cache lives for the whole process: every test here uses texts of its own.

namespace {

using latex_test::bytesOf;
using latex_test::kPrefix;
using latex_test::kSuffix;
using latex_test::typeset;
using scripted_engine::Output;
using scripted_engine::StreamKind;

// The single process-wide script, configured by each test and reset by the fixture.
scripted_engine::Script& script() { return scripted_engine::script(); }

// Whether nobody holds the driver's lock right now.
bool lockIsFree() {
  // try_lock succeeds only if no thread holds parseMutex. It is released at once so the check
  // leaves the lock as it found it.
  if (!zorlatex::parseMutex.try_lock()) return false;
  zorlatex::parseMutex.unlock();
  return true;
}

class ParseTest : public ::testing::Test {
 protected:
  // Resetting both before and after a test keeps counters starting at zero and stops settings such
  // as succeed=false from reaching the next test.
  void SetUp() override { scripted_engine::reset(); }
  void TearDown() override { scripted_engine::reset(); }
};

struct BodyCase {
  const char* label;
  std::vector<std::string> strings;
  // The expected text between kPrefix and kSuffix, including its leading blank.
  std::string body;
};

std::string controlAndPrintableAscii() {
  std::string text;
  // Bytes 1 to 0x7E without '$'. NUL would end the C string, 0x7F and above are refused, and '$'
  // would be rewritten.
  for (int b = 1; b < 0x7F; ++b) {
    if (b != '$') text.push_back(static_cast<char>(b));
  }
  return text;
}

TEST_F(ParseTest, EngineReadsTheBodyInTheDocumentFrame) {
  // One string stands as it is, while several become a \vbox of one \hbox each. "$$" pairs
  // alternate between an opening "$\displaystyle " and a closing "$", and a lone '$' stays as is.
  // For "$$$$$", the first pair opens, the second closes and the last '$' stays, giving
  // "$\displaystyle $$". A backslash takes the next character out of pairing, so in "\$$x$$" only
  // the final pair counts.
  const BodyCase cases[] = {
      {"single string", {"x"}, " x"},
      {"two strings", {"a", "b"}, R"( \vbox{\hbox{a}\hbox{b}})"},
      {"three strings, one empty", {"p", "", "q"}, R"( \vbox{\hbox{p}\hbox{}\hbox{q}})"},
      {"display pairs alternate", {"$$a$$ and $$b$$"}, R"( $\displaystyle a$ and $\displaystyle b$)"},
      {"inline math unchanged", {"$a$"}, " $a$"},
      {"pair then a single dollar", {"$$$"}, R"( $\displaystyle $)"},
      {"two pairs then a single", {"$$$$$"}, R"( $\displaystyle $$)"},
      {"display runs across strings", {"$$a", "b$$"}, R"( \vbox{\hbox{$\displaystyle a}\hbox{b$}})"},
      {"escaped dollar is never half of a pair", {R"(\$$x$$)"}, R"( \$$x$\displaystyle )"},
      {"escaped dollar inside math", {R"($\$$)"}, R"( $\$$)"},
      {"escaped backslash before a pair", {R"(\\$$x$$)"}, R"( \\$\displaystyle x$)"},
      {"escape reaches across the join", {"a\\", "$$b$$"}, R"( \vbox{\hbox{a\}\hbox{$\displaystyle b$}})"},
      {"trailing backslash", {"a\\"}, " a\\"},
      {"tab and newline pass", {"a\tb\nc"}, " a\tb\nc"},
      {"every byte below DEL but the dollar", {controlAndPrintableAscii()},
       " " + controlAndPrintableAscii()},
  };
  for (const BodyCase& c : cases) {
    SCOPED_TRACE(c.label);
    const int runsBefore = script().processed;
    latex_test::ParseResult r = typeset(c.strings);
    // Exactly one run per case, which also shows that no case was answered from the cache.
    ASSERT_EQ(runsBefore + 1, script().processed);
    const std::string document = kPrefix + c.body + kSuffix;
    EXPECT_EQ(document, script().documents.back());
    EXPECT_FALSE(script().flags.back());
    ASSERT_TRUE(r.ok);
    ASSERT_NE(nullptr, r.dvi);
    // The scripted engine's DVI is the document it read: the result is that run's output.
    EXPECT_EQ(document, bytesOf(*r.dvi));
  }
}

TEST_F(ParseTest, DocumentOfUpTo1300BytesIsTypeset) {
  // One blank plus 1138 bytes is 1139, and 161 + 1139 = 1300. One more byte makes 1301, which is
  // refused.
  ASSERT_EQ(161u, kPrefix.size() + kSuffix.size());
  // With the leading blank, 1138 bytes of text make a document of exactly 1300 bytes.
  latex_test::ParseResult fits = typeset({std::string(1138, 'y')});
  EXPECT_TRUE(fits.ok);
  ASSERT_EQ(1, script().processed);
  EXPECT_EQ(1300u, script().documents.back().size());

  latex_test::ParseResult over = typeset({std::string(1139, 'z')});
  EXPECT_FALSE(over.ok);
  EXPECT_TRUE(over.outWritten);
  EXPECT_EQ(nullptr, over.dvi);

  // The limit applies to the rewritten text: a pair "$$" grows by 14 bytes.
  latex_test::ParseResult grown = typeset({std::string(1125, 'w') + "$$"});
  EXPECT_FALSE(grown.ok);
  EXPECT_EQ(nullptr, grown.dvi);
  // Only the fitting first request built an engine; both oversized ones were refused before any
  // engine existed.
  EXPECT_EQ(1, script().constructed);
}

TEST_F(ParseTest, BytesFromDelUpwardAreRejectedWithoutAnEngineRun) {
  const std::vector<std::vector<std::string>> rejected = {
      {"caf\xE9"}, {"del\x7F"}, {"fine", "\x80"}, {"\xFF"}, {"$$\xC3\xA9$$"}, {"\\\xE9"},
  };
  for (const std::vector<std::string>& strings : rejected) {
    SCOPED_TRACE(strings.back());
    latex_test::ParseResult r = typeset(strings);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.outWritten);
    EXPECT_EQ(nullptr, r.dvi);
  }
  // No engine was built, so the check runs before an engine is constructed.
  EXPECT_EQ(0, script().constructed);
}

TEST_F(ParseTest, SecondRequestIsServedFromTheCacheAsASeparateCopy) {
  latex_test::ParseResult first = typeset({"cached once"});
  latex_test::ParseResult second = typeset({"cached once"});
  EXPECT_EQ(1, script().constructed);
  ASSERT_TRUE(first.ok);
  ASSERT_TRUE(second.ok);
  // Distinct objects and distinct data buffers, so each caller owns a copy and cannot change
  // another's.
  EXPECT_NE(first.dvi.get(), second.dvi.get());
  EXPECT_NE(first.dvi->getData(), second.dvi->getData());
  const std::string expected = kPrefix + " cached once" + kSuffix;
  EXPECT_EQ(expected, bytesOf(*second.dvi));

  // Spoiling and releasing one copy affects neither the other nor the cache.
  first.dvi->getData()[0] = '!';
  first.dvi.reset();
  EXPECT_EQ(expected, bytesOf(*second.dvi));
  second.dvi.reset();
  latex_test::ParseResult third = typeset({"cached once"});
  ASSERT_TRUE(third.ok);
  EXPECT_EQ(expected, bytesOf(*third.dvi));
  EXPECT_EQ(1, script().constructed);
}

TEST_F(ParseTest, ResultsOutliveTheParserAndEveryParserSharesTheCache) {
  zorlatex::DVI* kept = nullptr;
  const unsigned char* strings[] = {reinterpret_cast<const unsigned char*>("shared text")};
  {
    zorlatex::LaTeXParser maker;
    // The parser is destroyed here, yet `kept` stays readable below and is freed through another
    // parser.
    ASSERT_TRUE(maker.parse(strings, 1, &kept));
  }
  zorlatex::LaTeXParser other;
  zorlatex::DVI* again = nullptr;
  ASSERT_TRUE(other.parse(strings, 1, &again));
  EXPECT_EQ(1, script().constructed);
  EXPECT_EQ(bytesOf(*kept), bytesOf(*again));
  other.destroyDVI(kept);
  other.destroyDVI(again);
  // A null DVI is accepted by destroyDVI.
  other.destroyDVI(nullptr);
}

TEST_F(ParseTest, FailedRunIsRememberedWithoutRunningTheEngineAgain) {
  script().succeed = false;
  latex_test::ParseResult first = typeset({"\\undefined"});
  EXPECT_FALSE(first.ok);
  EXPECT_TRUE(first.outWritten);
  EXPECT_EQ(nullptr, first.dvi);
  EXPECT_EQ(1, script().processed);

  // The failure was cached as lasting, so the second request fails without a run and processed
  // stays 1.
  script().succeed = true;  // the engine would now succeed, but is not asked
  latex_test::ParseResult second = typeset({"\\undefined"});
  EXPECT_FALSE(second.ok);
  EXPECT_TRUE(second.outWritten);
  EXPECT_EQ(nullptr, second.dvi);
  EXPECT_EQ(1, script().processed);
}

TEST_F(ParseTest, FailureThatMayPassIsNotRemembered) {
  // A timeout, a limit or a program that could not start: the engine says the failure may pass.
  script().succeed = false;
  // With lastingFailure false, the failure is not cached and the same text runs the engine a
  // second time.
  script().lastingFailure = false;
  latex_test::ParseResult first = typeset({"timed out once"});
  EXPECT_FALSE(first.ok);
  EXPECT_EQ(nullptr, first.dvi);
  EXPECT_EQ(1, script().processed);

  script().succeed = true;
  latex_test::ParseResult second = typeset({"timed out once"});
  EXPECT_TRUE(second.ok);
  EXPECT_EQ(2, script().processed);
}

TEST_F(ParseTest, MissingDviOutputGivesACachedEmptyDvi) {
  struct Case {
    const char* text;
    std::vector<Output> outputs;
  };
  const Case cases[] = {
      {"no dvi at all", {Output{"zorarticle.log", StreamKind::Content, "log", 0}}},
      {"dvi without a stream", {Output{"zorarticle.dvi", StreamKind::Null, "", 0}}},
      {"no outputs", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Reset per case so that each case's constructed count starts at zero.
    scripted_engine::reset();
    script().useDefaultOutputs = false;
    script().outputs = c.outputs;
    latex_test::ParseResult first = typeset({c.text});
    ASSERT_TRUE(first.ok);
    ASSERT_NE(nullptr, first.dvi);
    EXPECT_EQ(0u, first.dvi->getLength());

    // A DVI offered later is ignored: the first empty result was cached, and no second engine is
    // built.
    script().outputs = {Output{"zorarticle.dvi", StreamKind::Content, "late", 0}};
    latex_test::ParseResult second = typeset({c.text});
    ASSERT_TRUE(second.ok);
    ASSERT_NE(nullptr, second.dvi);
    EXPECT_EQ(0u, second.dvi->getLength());
    EXPECT_EQ(1, script().constructed);
  }
}

TEST_F(ParseTest, FirstOutputNamedExactlyZorarticleDviIsRead) {
  script().useDefaultOutputs = false;
  // The match is exact: case matters and a trailing blank does not match. Of two exact matches,
  // the first wins, and its embedded NUL is kept, for 9 bytes.
  script().outputs = {
      Output{"zorarticle.log", StreamKind::Content, "log", 0},
      Output{"ZORARTICLE.DVI", StreamKind::Content, "upper case", 0},
      Output{"zorarticle.dvi ", StreamKind::Content, "trailing blank", 0},
      Output{"zorarticle.dvi", StreamKind::Content, std::string("first\0dvi", 9), 0},
      Output{"zorarticle.dvi", StreamKind::Content, "second", 0},
  };
  latex_test::ParseResult r = typeset({"pick the output"});
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(std::string("first\0dvi", 9), bytesOf(*r.dvi));
}

TEST_F(ParseTest, BytesTheStreamDoesNotDeliverStayZero) {
  script().useDefaultOutputs = false;
  script().outputs = {Output{"zorarticle.dvi", StreamKind::ShortRead, "DVI!", 5}};
  latex_test::ParseResult r = typeset({"short stream"});
  ASSERT_TRUE(r.ok);
  // The DVI is 9 bytes: the 4 delivered bytes of "DVI!" and then 5 zero bytes. The buffer size
  // therefore does not come from the bytes actually read.
  EXPECT_EQ(std::string("DVI!\0\0\0\0\0", 9), bytesOf(*r.dvi));
}

TEST_F(ParseTest, OutputWithoutALengthIsAStandardErrorThatCachesNothing) {
  script().useDefaultOutputs = false;
  script().outputs = {Output{"zorarticle.dvi", StreamKind::Unseekable, "cannot seek", 0}};
  // The std::length_error reaches the caller, yet the lock is released and every engine built is
  // destroyed.
  EXPECT_THROW(typeset({"unseekable"}), std::length_error);
  EXPECT_TRUE(lockIsFree());
  EXPECT_EQ(script().constructed, script().destroyed);

  script().useDefaultOutputs = true;
  latex_test::ParseResult r = typeset({"unseekable"});
  EXPECT_TRUE(r.ok);
  // The same text runs the engine again, so the throwing attempt cached nothing.
  EXPECT_EQ(2, script().constructed);
}

TEST_F(ParseTest, EngineExceptionReleasesTheLockAndCachesNothing) {
  struct Case {
    const char* text;
    bool inConstructor;
  };
  for (const Case& c : {Case{"throws while starting", true}, Case{"throws while running", false}}) {
    SCOPED_TRACE(c.text);
    scripted_engine::reset();
    script().throwInConstructor = c.inConstructor;
    script().throwInProcess = !c.inConstructor;
    // A non-null starting value makes it visible that parse resets `out` to null when it throws.
    zorlatex::DVI* out = reinterpret_cast<zorlatex::DVI*>(0x1);
    const unsigned char* strings[] = {reinterpret_cast<const unsigned char*>(c.text)};
    zorlatex::LaTeXParser parser;
    EXPECT_THROW(parser.parse(strings, 1, &out), std::runtime_error);
    EXPECT_EQ(nullptr, out);
    EXPECT_EQ(script().constructed, script().destroyed);
    ASSERT_TRUE(lockIsFree());

    // Nothing was cached: the same text runs the engine again, here from another thread.
    script().throwInConstructor = false;
    script().throwInProcess = false;
    const int runsBefore = script().processed;
    bool ok = false;
    // Run from another thread, this would block on the mutex if the throwing call had left it
    // held.
    std::thread other([&] { ok = typeset({c.text}).ok; });
    other.join();
    EXPECT_TRUE(ok);
    EXPECT_EQ(runsBefore + 1, script().processed);
  }
}

TEST_F(ParseTest, EachRunGetsAFreshEngineThatGoesBeforeItsOpenerAndInput) {
  latex_test::TempInstallationRoot tree;
  tree.writeFile("/sys/tex/tfm/probe.tfm", "probe bytes");

  std::vector<std::string> servedDuringRun;
  std::vector<std::string> servedAtDestruction;
  std::vector<std::string> inputAtDestruction;
  auto read = [](tex_base::FileOpener& opener) {
    std::unique_ptr<std::iostream> stream(opener.openFile("probe.tfm", std::ios_base::in));
    if (stream == nullptr) return std::string("<null>");
    return std::string(std::istreambuf_iterator<char>(*stream), std::istreambuf_iterator<char>());
  };
  script().onProcess = [&](scripted_engine::Run& run) {
    servedDuringRun.push_back(read(*run.opener));
  };
  script().onDestroy = [&](std::istringstream& input, tex_base::FileOpener& opener) {
    inputAtDestruction.push_back(input.str());
    servedAtDestruction.push_back(read(opener));
  };

  EXPECT_TRUE(typeset({"fresh one"}).ok);
  EXPECT_TRUE(typeset({"fresh two"}).ok);
  EXPECT_EQ(2, script().constructed);
  EXPECT_EQ(2, script().destroyed);
  // maxLive of 1 means each run's engine was gone before the next was built. The onDestroy checks
  // show that the opener still serves and the input still holds the document when the engine goes.
  EXPECT_EQ(1, script().maxLive);
  EXPECT_EQ((std::vector<std::string>{"probe bytes", "probe bytes"}), servedDuringRun);
  EXPECT_EQ((std::vector<std::string>{"probe bytes", "probe bytes"}), servedAtDestruction);
  EXPECT_EQ((std::vector<std::string>{kPrefix + " fresh one" + kSuffix,
                                      kPrefix + " fresh two" + kSuffix}),
            inputAtDestruction);
}

TEST_F(ParseTest, UnusableArgumentsAreRefusedWithoutReadingThem) {
  const unsigned char* one[] = {reinterpret_cast<const unsigned char*>("args")};
  const unsigned char* firstNull[] = {nullptr};
  const unsigned char* secondNull[] = {reinterpret_cast<const unsigned char*>("a"), nullptr};
  struct Case {
    const char* label;
    const unsigned char** strings;
    int count;
  };
  const Case cases[] = {
      {"count 0", one, 0},
      {"negative count", one, -3},
      {"no string array", nullptr, 1},
      {"null string", firstNull, 1},
      {"null second string", secondNull, 2},
  };
  zorlatex::LaTeXParser parser;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A non-null starting value, so that setting `out` to null on refusal can be seen.
    zorlatex::DVI* out = reinterpret_cast<zorlatex::DVI*>(0x1);
    EXPECT_FALSE(parser.parse(c.strings, c.count, &out));
    EXPECT_EQ(nullptr, out);
  }
  // A null output pointer is refused as well. No engine is built for any of these, and the lock
  // stays free.
  EXPECT_FALSE(parser.parse(one, 1, nullptr));
  EXPECT_EQ(0, script().constructed);
  EXPECT_TRUE(lockIsFree());
}

TEST_F(ParseTest, ConcurrentRequestsNeverRunTheEngineAtOnce) {
  script().onProcess = [](scripted_engine::Run&) {
    // The sleep lengthens each run, so overlapping runs would raise maxLive above 1.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  };
  constexpr int kThreads = 4;
  constexpr int kTextsEach = 5;
  std::vector<int> correct(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &correct] {
      for (int i = 0; i < kTextsEach; ++i) {
        // Texts are unique per thread and index, so no request hits the cache and all 20 run the
        // engine. Each thread writes only its own element of `correct`.
        const std::string text = "thread " + std::to_string(t) + " text " + std::to_string(i);
        latex_test::ParseResult r = typeset({text});
        if (r.ok && r.dvi != nullptr && bytesOf(*r.dvi) == kPrefix + " " + text + kSuffix) {
          ++correct[t];
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(kTextsEach, correct[t]) << "thread " << t;
  EXPECT_EQ(kThreads * kTextsEach, script().processed);
  EXPECT_EQ(1, script().maxLive);
}

}  // namespace
