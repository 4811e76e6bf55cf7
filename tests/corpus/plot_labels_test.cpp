// A corpus of plot labels (tests/data/latex/plot_labels.txt), each typeset through the library
// and by TeX Live's latex run directly on the same document and class: both accept or both
// reject it; the library's extents equal the box latex measured; and the DVI holds the same
// typeset content byte for byte, past the preamble comment that carries each run's date.

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "corpus/label_corpus.h"
#include "latex/document.h"
#include "support/direct_latex.h"
#include "support/dvitype_listing.h"
#include "zorlatex/dvi.h"
#include "zorlatex/latex_parser.h"

namespace {

using zor_corpus_test::CorpusLabel;

const char kCorpusFile[] = "plot_labels.txt";
const char kFormatLine[] = "%&latex ";

const std::vector<CorpusLabel>& corpus() {
  static const std::vector<CorpusLabel> labels =
      zor_corpus_test::readCorpus(zor_corpus_test::corpusPath(kCorpusFile));
  return labels;
}

std::vector<const unsigned char*> pointersTo(const std::vector<std::string>& strings) {
  std::vector<const unsigned char*> pointers;
  for (const std::string& s : strings) pointers.push_back(reinterpret_cast<const unsigned char*>(s.c_str()));
  return pointers;
}

struct LibraryRun {
  bool succeeded = false;
  std::string dvi;
  zorlatex::Extents extents = {0, 0, 0, 0};
};

LibraryRun typesetWithLibrary(const std::vector<std::string>& strings) {
  std::vector<const unsigned char*> pointers = pointersTo(strings);
  zorlatex::LaTeXParser parser;
  zorlatex::DVI* dvi = nullptr;
  LibraryRun run;
  run.succeeded = parser.parse(pointers.data(), static_cast<int>(pointers.size()), &dvi);
  if (dvi != nullptr) {
    run.dvi.assign(reinterpret_cast<const char*>(dvi->getData()), dvi->getLength());
    run.extents = parser.getExtents(*dvi);
  }
  parser.destroyDVI(dvi);
  return run;
}

// The very document the library hands its engine, minus the format line that only the engine
// reads, typeset by latex.
zor_test::DirectLatexRun typesetDirectly(const std::vector<std::string>& strings) {
  std::vector<const unsigned char*> pointers = pointersTo(strings);
  const std::string document =
      zorlatex::makeDocumentText(zorlatex::makeBodyText(pointers.data(), static_cast<int>(pointers.size())));
  if (document.compare(0, sizeof kFormatLine - 1, kFormatLine) != 0) return zor_test::DirectLatexRun();
  return zor_test::runLatexDirectly(document.substr(sizeof kFormatLine - 1));
}

// The DVI without its preamble comment: pre (247), format id, num, den, mag, comment length k,
// then k bytes of comment. Both runs write a comment of the same length, so every later byte,
// file offsets included, must agree.
std::string withoutPreambleComment(const std::string& dvi) {
  const std::size_t kCommentLengthAt = 14;
  if (dvi.size() <= kCommentLengthAt || static_cast<unsigned char>(dvi[0]) != 247) return dvi;
  const std::size_t commentEnd = kCommentLengthAt + 1 + static_cast<unsigned char>(dvi[kCommentLengthAt]);
  if (commentEnd > dvi.size()) return dvi;
  return dvi.substr(0, kCommentLengthAt) + dvi.substr(commentEnd);
}

// Where two byte strings first differ, for a readable failure.
std::size_t firstDifference(const std::string& a, const std::string& b) {
  std::size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  return i;
}

// The box latex measured, read from the bounds special of its own DVI (a one-byte-length xxx1
// whose text is "bounds: <wd>pt<ht>pt<dp>pt") and turned into extents: TeX's points to scaled
// points, nearest, halves away from zero; the width at least 2.
bool latexBox(const std::string& dvi, zorlatex::Extents* box) {
  const std::string marker = "bounds: ";
  const std::size_t at = dvi.rfind(marker);
  if (at == std::string::npos || at < 2 || static_cast<unsigned char>(dvi[at - 2]) != 239) return false;
  const std::size_t length = static_cast<unsigned char>(dvi[at - 1]);
  if (at + length > dvi.size()) return false;
  const std::string text = dvi.substr(at, length);
  double width = 0, height = 0, depth = 0;
  if (std::sscanf(text.c_str(), "bounds: %lfpt%lfpt%lfpt", &width, &height, &depth) != 3) return false;
  const auto scaled = [](double points) { return static_cast<int>(std::lround(points * 65536.0)); };
  box->top = -scaled(height);
  box->left = 0;
  box->bottom = scaled(depth);
  box->right = scaled(width) < 2 ? 2 : scaled(width);
  return true;
}

std::string describe(const CorpusLabel& label) {
  std::string text = std::string(kCorpusFile) + ":" + std::to_string(label.line) + ":";
  for (const std::string& s : label.strings) text += " [" + s + "]";
  return text;
}

TEST(PlotLabelCorpusTest, HoldsSixtyAcceptedLabelsAndSomeOfEveryOtherKind) {
  int accepted = 0;
  int rejected = 0;
  int severalLines = 0;
  for (const CorpusLabel& label : corpus()) {
    (label.rejected ? rejected : accepted) += 1;
    if (label.strings.size() > 1) ++severalLines;
  }
  EXPECT_GE(accepted, 60);
  EXPECT_GE(rejected, 2);
  EXPECT_GE(severalLines, 3);
}

class PlotLabelTest : public ::testing::TestWithParam<CorpusLabel> {};

TEST_P(PlotLabelTest, LibraryAndLatexAgree) {
  const CorpusLabel& label = GetParam();
  const std::string what = describe(label);
  const zor_test::DirectLatexRun direct = typesetDirectly(label.strings);
  ASSERT_TRUE(direct.started) << "latex could not be run for " << what;
  ASSERT_EQ(direct.succeeded, !label.rejected) << "latex itself, against the corpus's mark: " << what;

  const LibraryRun library = typesetWithLibrary(label.strings);
  ASSERT_EQ(library.succeeded, direct.succeeded) << what;
  if (!direct.succeeded) return;

  zorlatex::Extents box = {0, 0, 0, 0};
  ASSERT_TRUE(latexBox(direct.dvi, &box)) << "no bounds special in latex's DVI: " << what;
  EXPECT_LT(box.top, 0) << what;
  EXPECT_GT(box.right, 2) << what;
  EXPECT_EQ(library.extents.top, box.top) << what;
  EXPECT_EQ(library.extents.left, box.left) << what;
  EXPECT_EQ(library.extents.bottom, box.bottom) << what;
  EXPECT_EQ(library.extents.right, box.right) << what;

  if (zor_test::forkServerIsOn()) {
    // A fork-server child numbers the fonts the server loaded before it differently; every
    // character, rule, special and position is still latex's.
    EXPECT_TRUE(zor_test::sameTypesetting(library.dvi, direct.dvi)) << what;
    return;
  }
  const std::string mine = withoutPreambleComment(library.dvi);
  const std::string theirs = withoutPreambleComment(direct.dvi);
  EXPECT_TRUE(mine == theirs) << what << "\nthe DVIs differ from byte " << firstDifference(mine, theirs)
                              << " past the preamble comment (library " << mine.size() << " bytes, latex "
                              << theirs.size() << ")";
}

INSTANTIATE_TEST_SUITE_P(Corpus, PlotLabelTest, ::testing::ValuesIn(corpus()),
                         [](const ::testing::TestParamInfo<CorpusLabel>& info) {
                           return "Line" + std::to_string(info.param.line);
                         });

}  // namespace
