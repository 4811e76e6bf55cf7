// Every glyph a label typesets can be drawn: each font of the corpus labels and of everyday
// text-symbol, T1, small-caps and virtual-font labels has an outline in the support tree, and
// each character has its glyph in it. A label that cannot be drawn whole fails, unless the
// caller allows what is missing.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <set>
#include <string>
#include <vector>

#include "corpus/label_corpus.h"
#include "latex_label.h"
#include "latex_painter.h"
#include "support/json_value.h"
#include "support/run_tool.h"
#include "type1_fonts.h"

namespace {

using zorlabel_test::JsonReader;
using zorlabel_test::JsonValue;
using zorlabel_test::runTool;
using zorlabel_test::TempDir;

const std::vector<std::vector<std::string>>& everydayLabels() {
  static const std::vector<std::vector<std::string>> labels = {
      {"Temperature [\\textdegree C], \\pounds 5, \\S 3"},
      {"5\\,\\textmu m, 3\\,\\textperthousand, 20\\,\\textcelsius, \\textbullet"},
      {"{\\fontencoding{T1}\\selectfont Gr\\\"o\\ss e, \\c{c}a, \\guillemotleft x\\guillemotright}"},
      {"{\\fontencoding{T1}\\selectfont $x_{\\mathrm{max}}$ and $T_{\\text{m\\\"ax}}$}"},
      {"{\\fontencoding{T1}\\selectfont \\textbf{bold} \\textit{italic} \\texttt{mono} "
       "\\textsf{sans} \\textsl{slanted}}"},
      {"\\textsc{Small Caps}"},
      {"{\\fontencoding{T1}\\selectfont \\textsc{Small Caps}}"},
      {"{\\fontencoding{T1}\\fontfamily{aer}\\selectfont Test \\\"a\\ss}"},
      {"{\\fontencoding{T1}\\fontfamily{aess}\\selectfont Sans \\textbf{bold}}"},
      {"\\footnotesize small {\\fontencoding{T1}\\selectfont \\\"u}", "\\Large large"},
  };
  return labels;
}

// The fonts of `lines` that have no outline, and the first character that cannot be drawn.
void checkDrawable(const std::vector<std::string>& lines, std::set<std::string>& fontsSeen) {
  zorlabel::LatexLabel label;
  std::string error;
  ASSERT_TRUE(zorlabel::typesetLatexLabel(lines, label, error)) << error;
  ASSERT_FALSE(label.layout.glyphs().empty());
  for (const zorlatex::PositionedGlyph& glyph : label.layout.glyphs()) {
    const zorlatex::GlyphFont& font =
        label.layout.fonts()[static_cast<std::size_t>(glyph.font)];
    fontsSeen.insert(font.name);
    EXPECT_TRUE(font.hasOutline) << font.name << " has no outline";
  }
  zorlabel::Type1Fonts fonts;
  zorlabel::LatexPainter painter(fonts, 96);
  std::string problem;
  EXPECT_EQ(painter.undrawableGlyphs(label, problem), 0) << problem;
}

TEST(LatexOutlines, EveryFontOfTheCorpusHasOutlinesForItsGlyphs) {
  const auto corpus = zor_corpus_test::readCorpus(zor_corpus_test::corpusPath("plot_labels.txt"));
  ASSERT_GT(corpus.size(), 50u);
  std::set<std::string> fonts;
  for (const auto& label : corpus) {
    if (label.rejected) continue;
    SCOPED_TRACE("corpus line " + std::to_string(label.line));
    checkDrawable(label.strings, fonts);
  }
  EXPECT_GT(fonts.size(), 10u);
}

TEST(LatexOutlines, EverydayTextSymbolT1SmallCapsAndVirtualFontLabels) {
  std::set<std::string> fonts;
  for (const auto& lines : everydayLabels()) {
    SCOPED_TRACE(lines.front());
    checkDrawable(lines, fonts);
  }
  // The labels reached the fonts they are about.
  for (const char* name : {"tcrm1000", "ecrm1000", "ecrm0700", "eccc1000", "cmcsc10", "ecbx1000",
                           "ectt1000", "ecss1000", "cmr10", "cmss10"}) {
    EXPECT_EQ(fonts.count(name), 1u) << name;
  }
  EXPECT_EQ(fonts.count("aer10"), 0u) << "virtual fonts are drawn through their real fonts";
}

TEST(LatexOutlines, RenderFailsWhenAGlyphCannotBeDrawnUnlessAllowed) {
  TempDir dir;
  // logo10 (the METAFONT logo font) has metrics but no outline anywhere in TeX Live.
  const std::string text = "A {\\font\\logo=logo10 \\logo META}";
  const std::string refused = dir.file("refused.png");
  const auto run = runTool({"render", "--latex", "-o", refused, "--", text});
  EXPECT_EQ(run.status, 1) << run.err;
  const JsonValue json = JsonReader::parse(run.out);
  EXPECT_TRUE(json["failed"].boolean) << run.out;
  EXPECT_EQ(json["skippedGlyphs"].number, 4) << run.out;
  EXPECT_NE(json["error"].string.find("no outline for the font logo10"), std::string::npos)
      << run.out;
  struct stat info;
  EXPECT_NE(::stat(refused.c_str(), &info), 0) << "nothing is drawn";

  const std::string allowed = dir.file("allowed.png");
  const auto rest = runTool({"render", "--latex", "--allow-missing", "-o", allowed, "--", text});
  EXPECT_EQ(rest.status, 0) << rest.err;
  const JsonValue drawn = JsonReader::parse(rest.out);
  EXPECT_FALSE(drawn["failed"].boolean) << rest.out;
  EXPECT_EQ(drawn["skippedGlyphs"].number, 4) << rest.out;
  EXPECT_EQ(::stat(allowed.c_str(), &info), 0);

  const auto whole = runTool({"render", "--latex", "-o", dir.file("whole.png"), "--", "A"});
  EXPECT_EQ(whole.status, 0) << whole.err;
  EXPECT_FALSE(JsonReader::parse(whole.out)["failed"].boolean);
}

}  // namespace
