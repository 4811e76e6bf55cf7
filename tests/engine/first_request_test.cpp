// The first request of a process: the whole support tree is staged up front, so even a fresh
// process typesets a label in one TeX run, also one that needs fonts of other sizes. Its own
// program, so that no earlier request has staged anything.

#include <gtest/gtest.h>

#include <cstdint>

#include "engine/support/engine_test_support.h"
#include "engine/statistics.h"
#include "zorlatex/zorlatex.h"

namespace {

::testing::Environment* const privateTmpdir =
    ::testing::AddGlobalTestEnvironment(new zor_engine_test::PrivateTmpdirEnvironment);

TEST(FirstRequestTest, FreshProcessTypesetsALabelWithOtherSizesInOneRun) {
  ASSERT_EQ(tex_base::engineRunCount(), 0u);
  zorlatex::LaTeXParser parser;
  const unsigned char* lines[] = {
      reinterpret_cast<const unsigned char*>("{\\small x} Time {\\bf (s)}: $x^2_i$ {\\it and} {\\large\\tt more}")};
  zorlatex::DVI* dvi = nullptr;
  ASSERT_TRUE(parser.parse(lines, 1, &dvi));
  EXPECT_EQ(tex_base::engineRunCount(), 1u);
  EXPECT_GT(parser.getExtents(*dvi).right, 2);
  parser.destroyDVI(dvi);
}

}  // namespace
