// The fork server: labels served by forked children of one primed pdfTeX give what cold runs
// give, cannot reach each other, and the server lives and dies with its host process.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "engine/document_files.h"
#include "engine/fork_protocol.h"
#include "engine/fork_server.h"
#include "engine/pdftex_job.h"
#include "engine/statistics.h"
#include "latex/document.h"
#include "support/dvitype_listing.h"
#include "support/engine_test_support.h"

namespace {

using zor_engine_test::labelDocument;
using zor_engine_test::RecordingOpener;
using zor_engine_test::runEngine;

class ServerEnvironment : public zor_engine_test::PrivateTmpdirEnvironment {
 public:
  void SetUp() override {
    PrivateTmpdirEnvironment::SetUp();
    ::unsetenv("ZOR_TEX_WARM");
  }
};

::testing::Environment* const environment = ::testing::AddGlobalTestEnvironment(new ServerEnvironment);

// Typesets through the engine directly, so that the cache plays no part.
zor_engine_test::EngineRun typeset(const std::string& body) {
  RecordingOpener opener;
  return runEngine(labelDocument(body), opener);
}

zor_engine_test::EngineRun typesetCold(const std::string& body) {
  ::setenv("ZOR_TEX_WARM", "0", 1);
  zor_engine_test::EngineRun run = typeset(body);
  ::unsetenv("ZOR_TEX_WARM");
  return run;
}

// Runs `body`; true when the fork server served it.
bool servedWarm(const std::string& body, zor_engine_test::EngineRun* run) {
  const std::uint64_t before = tex_base::engineWarmRunCount();
  *run = typeset(body);
  return tex_base::engineWarmRunCount() == before + 1;
}

TEST(ForkServerTest, DriverDocumentStartsWithThePrimedBeginning) {
  // Otherwise no label could go to the server.
  const std::string primed = std::string("%&latex ") + tex_base::kPrimedBeginning;
  EXPECT_EQ(std::string(zorlatex::kDocumentPrefix).compare(0, primed.size(), primed), 0);
  EXPECT_EQ(tex_base::dviOutputName(), ZOR_FORK_DVI_NAME);
  EXPECT_EQ(tex_base::logOutputName(), ZOR_FORK_LOG_NAME);
}

TEST(ForkServerTest, LabelsAreServedWarmAndGiveTheColdDvi) {
  const char* const bodies[] = {
      "plain text", "\\the\\inputlineno", "{\\small s} {\\large L}", "\\def\\x{\\par}\\x line", "two\nlines",
      "\\the\\pdfrandomseed{} \\pdfuniformdeviate 1000",
  };
  for (const char* body : bodies) {
    zor_engine_test::EngineRun warm;
    EXPECT_TRUE(servedWarm(body, &warm)) << body;
    const zor_engine_test::EngineRun cold = typesetCold(body);
    ASSERT_TRUE(warm.succeeded) << body << warm.log;
    ASSERT_TRUE(cold.succeeded) << body << cold.log;
    const std::string warmListing = zor_test::dvitypeListing(warm.dvi);
    ASSERT_FALSE(warmListing.empty()) << body;
    EXPECT_EQ(zor_test::withoutFontNumbers(warmListing), zor_test::withoutFontNumbers(zor_test::dvitypeListing(cold.dvi)))
        << body;
    EXPECT_NE(warm.log.find("Output written on zorarticle.dvi"), std::string::npos) << warm.log;
  }
  EXPECT_TRUE(zor_engine_test::stagingLeftovers().empty());
}

}  // namespace
