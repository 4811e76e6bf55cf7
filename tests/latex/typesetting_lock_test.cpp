// A run in progress holds the engine, not the cache: a cached label is answered while another
// label is being typeset, and typesetting stays one run at a time. A text that runs into the
// timeout twice is remembered for the life of the process.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "latex/dvi_cache.h"
#include "latex/support/parse_helpers.h"
#include "latex/support/scripted_engine.h"
#include "zorlatex/latex_parser.h"

namespace {

using zorlatex::ParseFailureKind;

scripted_engine::Script& script() { return scripted_engine::script(); }

class TypesettingLockTest : public ::testing::Test {
 protected:
  void SetUp() override { scripted_engine::reset(); }
  void TearDown() override { scripted_engine::reset(); }
};

// Only a guard against a hang: the tests assert the order of events, never a duration.
const std::chrono::seconds kGiveUp(60);

TEST_F(TypesettingLockTest, CachedLabelIsAnsweredWhileAnotherIsBeingTypeset) {
  ASSERT_TRUE(latex_test::typeset({"cached before"}).ok);
  ASSERT_EQ(1, script().processed);

  std::promise<void> runStarted;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> runs(0);
  script().onProcess = [&runStarted, &runs, released](scripted_engine::Run&) {
    if (runs++ == 0) runStarted.set_value();
    released.wait();
  };
  std::atomic<bool> slowDone(false);
  std::thread slow([&slowDone] {
    latex_test::typeset({"slow label"});
    slowDone = true;
  });
  runStarted.get_future().wait();

  // While the engine is held by "slow label": a cached text answers, an uncached one waits.
  std::future<bool> cached = std::async(std::launch::async, [] {
    latex_test::ParseResult r = latex_test::typeset({"cached before"});
    return r.ok && r.dvi != nullptr;
  });
  const bool answered = cached.wait_for(kGiveUp) == std::future_status::ready;
  EXPECT_TRUE(answered);
  EXPECT_FALSE(slowDone);
  std::atomic<bool> waitingDone(false);
  std::thread waiting([&waitingDone] {
    latex_test::typeset({"waits for the engine"});
    waitingDone = true;
  });

  release.set_value();
  slow.join();
  waiting.join();
  if (answered) {
    EXPECT_TRUE(cached.get());
  }
  EXPECT_TRUE(waitingDone);
  // The waiting request's run came only after the slow one: never two engines at once.
  EXPECT_EQ(3, script().processed);
  EXPECT_EQ(1, script().maxLive);
}

TEST_F(TypesettingLockTest, TextThatTimesOutTwiceIsNotRunAgain) {
  script().succeed = false;
  script().lastingFailure = false;
  script().failure.kind = tex_base::EngineFailureKind::kTimeout;
  script().failure.message = "TeX ran out of time (1 s)";
  const std::string loop = R"(\def\x{\x}\x)";
  zorlatex::LaTeXParser parser;
  const unsigned char* strings[] = {reinterpret_cast<const unsigned char*>(loop.c_str())};
  for (int attempt = 1; attempt <= 4; ++attempt) {
    SCOPED_TRACE(attempt);
    zorlatex::DVI* out = nullptr;
    EXPECT_FALSE(parser.parse(strings, 1, &out));
    EXPECT_EQ(nullptr, out);
    EXPECT_EQ(ParseFailureKind::Timeout, parser.lastFailure().kind);
    EXPECT_EQ("TeX ran out of time (1 s)", parser.lastFailure().message);
    EXPECT_EQ(attempt < 2 ? attempt : 2, script().processed);
    // Not even emptying the cache brings it back.
    if (attempt == 3) {
      boost::mutex::scoped_lock lock(zorlatex::dviCacheMutex);
      zorlatex::sharedDviCache().clear();
    }
  }

  // Another text that times out once only is tried again, and may then succeed.
  script().processed = 0;
  EXPECT_FALSE(latex_test::typeset({"slow once"}).ok);
  script().succeed = true;
  EXPECT_TRUE(latex_test::typeset({"slow once"}).ok);
  EXPECT_EQ(2, script().processed);
}

}  // namespace
