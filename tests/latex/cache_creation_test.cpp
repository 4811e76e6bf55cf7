#include <gtest/gtest.h>

#include <string>

#include "latex/dvi_cache.h"
#include "latex/support/parse_helpers.h"
#include "latex/support/scripted_engine.h"

// Runs in a process of its own: the cache must not exist before the first acceptable request.

namespace {

TEST(CacheCreationTest, OnlyARequestPastTheInputChecksMakesTheCache) {
  scripted_engine::reset();
  ASSERT_FALSE(zorlatex::dviCacheExists());

  EXPECT_FALSE(latex_test::typeset({"na\xEFve"}).ok);
  EXPECT_FALSE(latex_test::typeset({std::string(1139, 'L')}).ok);
  EXPECT_FALSE(latex_test::typeset({}).ok);
  EXPECT_FALSE(zorlatex::dviCacheExists());
  EXPECT_EQ(0, scripted_engine::script().constructed);

  scripted_engine::script().succeed = false;  // a failed run still needs the cache
  EXPECT_FALSE(latex_test::typeset({"first acceptable"}).ok);
  EXPECT_TRUE(zorlatex::dviCacheExists());
  EXPECT_EQ(1u, zorlatex::dviCache->size());
}

}  // namespace
