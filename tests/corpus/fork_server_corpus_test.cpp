// Every label of the plot-label corpus (tests/data/latex/plot_labels.txt), typeset by a child of
// the fork server and by a cold pdfTeX run over the same document: both accept or both reject it,
// and the two DVI files list the same characters, rules, specials and positions (dvitype), font
// numbers aside, which differ because the server loaded some fonts before the label.

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corpus/label_corpus.h"
#include "engine/statistics.h"
#include "latex/document.h"
#include "latex/file_opener.h"
#include "platform/tex_engine.h"
#include "support/dvitype_listing.h"
#include "support/temp_dir.h"

namespace {

using zor_corpus_test::CorpusLabel;

const std::vector<CorpusLabel>& corpus() {
  static const std::vector<CorpusLabel> labels =
      zor_corpus_test::readCorpus(zor_corpus_test::corpusPath("plot_labels.txt"));
  return labels;
}

struct LabelRun {
  bool succeeded = false;
  std::string dvi;
};

// The engine itself, without the driver's cache, with the fork server on or off.
LabelRun typeset(const std::string& document, bool warm) {
  if (warm) {
    ::unsetenv("ZOR_TEX_WARM");
  } else {
    ::setenv("ZOR_TEX_WARM", "0", 1);
  }
  zorlatex::MyFileOpener opener;
  std::istringstream input(document, std::ios_base::in);
  tex_base::Engine engine(input, false, opener);
  LabelRun run;
  run.succeeded = engine.process();
  for (const tex_base::EngineOutput* output : engine.getOutputs()) {
    if (output->name != "zorarticle.dvi" || output->stream == nullptr) continue;
    run.dvi.assign(std::istreambuf_iterator<char>(*output->stream), std::istreambuf_iterator<char>());
  }
  ::unsetenv("ZOR_TEX_WARM");
  return run;
}

class ForkServerCorpusTest : public ::testing::TestWithParam<CorpusLabel> {};

TEST_P(ForkServerCorpusTest, ServerAndColdRunTypesetTheSame) {
  const char* setting = std::getenv("ZOR_TEX_WARM");
  if (setting != nullptr && std::string(setting) == "0") GTEST_SKIP() << "the fork server is turned off";
  const CorpusLabel& label = GetParam();
  std::vector<const unsigned char*> pointers;
  for (const std::string& s : label.strings) pointers.push_back(reinterpret_cast<const unsigned char*>(s.c_str()));
  const std::string document =
      zorlatex::makeDocumentText(zorlatex::makeBodyText(pointers.data(), static_cast<int>(pointers.size())));

  const std::uint64_t warmBefore = tex_base::engineWarmRunCount();
  const LabelRun warm = typeset(document, true);
  EXPECT_EQ(tex_base::engineWarmRunCount(), warmBefore + 1) << "not served by the fork server";
  const LabelRun cold = typeset(document, false);
  ASSERT_EQ(warm.succeeded, cold.succeeded);
  ASSERT_EQ(warm.succeeded, !label.rejected);
  if (!cold.succeeded) return;
  const std::string warmListing = zor_test::dvitypeListing(warm.dvi);
  const std::string coldListing = zor_test::dvitypeListing(cold.dvi);
  ASSERT_FALSE(warmListing.empty());
  ASSERT_FALSE(coldListing.empty());
  EXPECT_EQ(zor_test::withoutFontNumbers(warmListing), zor_test::withoutFontNumbers(coldListing));
}

INSTANTIATE_TEST_SUITE_P(Corpus, ForkServerCorpusTest, ::testing::ValuesIn(corpus()),
                         [](const ::testing::TestParamInfo<CorpusLabel>& info) {
                           return "Line" + std::to_string(info.param.line);
                         });

}  // namespace
