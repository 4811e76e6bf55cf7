#include <gtest/gtest.h>

#include <string>

#include "latex/dvi_cache.h"
#include "latex/support/parse_helpers.h"
#include "latex/support/scripted_engine.h"

// Runs in a process of its own, so that every cache entry here is one this test made.

namespace {

using latex_test::typeset;

std::string text(int i) { return "label " + std::to_string(i); }

int runs() { return scripted_engine::script().processed; }

std::size_t entries() { return zorlatex::dviCache == nullptr ? 0 : zorlatex::dviCache->size(); }

// Typesets `s` and tells whether the engine had to run for it.
bool ranEngine(const std::string& s) {
  const int before = runs();
  typeset({s});
  return runs() != before;
}

TEST(CacheEvictionTest, AMissBeyond10000EntriesStartsAgainFromOne) {
  scripted_engine::reset();
  // Every text starting "label 7" fails; failures are remembered as null entries, and those
  // count like any other.
  scripted_engine::script().onProcess = [](scripted_engine::Run& run) {
    if (run.document.find("label 7") != std::string::npos) run.succeed = false;
  };

  for (int i = 0; i < 10000; ++i) ASSERT_TRUE(ranEngine(text(i))) << text(i);
  ASSERT_EQ(10000u, entries());
  ASSERT_EQ(10000, runs());

  {
    SCOPED_TRACE("at 10000 entries: hits change nothing, a miss adds the 10001st");
    EXPECT_FALSE(ranEngine(text(0)));
    EXPECT_FALSE(ranEngine(text(7)));
    EXPECT_FALSE(typeset({text(7)}).ok);
    EXPECT_TRUE(ranEngine(text(10000)));
    EXPECT_EQ(10001u, entries());
  }
  {
    SCOPED_TRACE("at 10001 entries: a hit leaves all of them");
    EXPECT_FALSE(ranEngine(text(5000)));
    EXPECT_FALSE(ranEngine(text(10000)));
    EXPECT_EQ(10001u, entries());
  }
  {
    SCOPED_TRACE("at 10001 entries: a miss empties the cache before storing");
    EXPECT_TRUE(ranEngine(text(10001)));
    EXPECT_EQ(1u, entries());
    EXPECT_FALSE(ranEngine(text(10001)));
  }
  {
    SCOPED_TRACE("evicted texts run again, the remembered failure too");
    EXPECT_TRUE(ranEngine(text(0)));
    EXPECT_TRUE(ranEngine(text(10000)));
    scripted_engine::script().onProcess = nullptr;
    const int before = runs();
    latex_test::ParseResult retried = typeset({text(7)});
    EXPECT_EQ(before + 1, runs());
    EXPECT_TRUE(retried.ok);
    EXPECT_EQ(4u, entries());
  }
}

TEST(CacheEvictionTest, ResultsPastTheByteBoundEmptyTheCacheFirst) {
  scripted_engine::reset();
  zorlatex::sharedDviCache().clear();
  // Four results of 52 MiB fit the bound of 256 MiB; the fifth would pass it.
  scripted_engine::script().useDefaultOutputs = false;
  scripted_engine::script().outputs = {
      scripted_engine::Output{"zorarticle.dvi", scripted_engine::StreamKind::Content, std::string(52u << 20, 'b'), 0}};
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(ranEngine("big " + std::to_string(i)));
  EXPECT_EQ(4u, entries());
  EXPECT_GT(zorlatex::dviCache->bytes(), std::size_t(200) << 20);
  EXPECT_TRUE(ranEngine("big 4"));
  EXPECT_EQ(1u, entries());
  EXPECT_LE(zorlatex::dviCache->bytes(), zorlatex::kDviCacheByteLimit);
  EXPECT_FALSE(ranEngine("big 4"));
  EXPECT_TRUE(ranEngine("big 0"));
  zorlatex::sharedDviCache().clear();
}

}  // namespace
