// Glyph positions for hosts: every character and rule of TeX Live's own DVI files where dvitype
// puts them, metrics read from the support tree, the origin moved to the label box's reference
// point, colours, and fonts without metrics.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dvi/dvitype_listing.h"
#include "dvi/test_data_files.h"
#include "dvi/dvi_bytes.h"
#include "zorlatex/zorlatex.h"

namespace zortest {
namespace {

using zorlatex::DVI;
using zorlatex::GlyphLayout;

std::vector<std::string> dataDviFiles() {
  std::vector<std::string> names;
  DIR* dir = ::opendir((std::string(ZOR_TEST_DATA_DIR) + "/dvi").c_str());
  if (dir == nullptr) return names;
  while (dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".dvi") == 0) names.push_back(name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

std::unique_ptr<DVI> dviOf(std::vector<unsigned char> bytes) {
  return std::unique_ptr<DVI>(new DVI(bytes.data(), bytes.size()));
}

TEST(GlyphLayout, EveryCharacterAndRuleOfRealFilesIsWhereDvitypePutsIt) {
  const std::vector<std::string> files = dataDviFiles();
  ASSERT_GE(files.size(), 6u);
  std::size_t total = 0;
  for (const std::string& name : files) {
    SCOPED_TRACE(name);
    const std::string path = dviDataPath(name);
    const DvitypeListing expected = runDvitype(path);
    GlyphLayout layout;
    ASSERT_TRUE(layout.layout(*dviOf(readBytes(path))));
    EXPECT_FALSE(layout.hasReferencePoint());
    const auto& glyphs = layout.glyphs();
    ASSERT_EQ(glyphs.size(), expected.chars.size());
    std::size_t mismatches = 0;
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
      const auto& g = glyphs[i];
      const DvitypeChar& e = expected.chars[i];
      const bool same = g.page == e.page && g.h == e.h && g.v == e.v && g.code == e.code &&
                        layout.fonts()[static_cast<std::size_t>(g.font)].name == e.font;
      if (!same && ++mismatches <= 5) {
        ADD_FAILURE() << "character " << i << ": page " << g.page << " (" << g.h << ", " << g.v
                      << ") code " << g.code << "; dvitype: page " << e.page << " (" << e.h
                      << ", " << e.v << ") code " << e.code << " in " << e.font;
      }
    }
    EXPECT_EQ(mismatches, 0u);
    ASSERT_EQ(layout.rules().size(), expected.rules.size());
    for (std::size_t i = 0; i < expected.rules.size(); ++i) {
      const auto& r = layout.rules()[i];
      const DvitypeRule& e = expected.rules[i];
      EXPECT_TRUE(r.page == e.page && r.h == e.h && r.v == e.v && r.height == e.height &&
                  r.width == e.width)
          << "rule " << i;
    }
    total += glyphs.size();
  }
  // The book alone has tens of thousands of characters: the comparison saw real text.
  EXPECT_GT(total, 100000u);
  std::printf("%zu characters in %zu files compared with dvitype\n", total, files.size());
}

TEST(GlyphLayout, ReportsFontsWithTheirSizes) {
  GlyphLayout layout;
  ASSERT_TRUE(layout.layout(*dviOf(readBytes(dviDataPath("math.dvi")))));
  std::vector<std::string> names;
  for (const auto& font : layout.fonts()) {
    names.push_back(font.name);
    EXPECT_TRUE(font.hasMetrics) << font.name;
    if (font.name == "cmr7") {
      EXPECT_EQ(font.scaledSize, 458752);
      EXPECT_EQ(font.designSize, 458752);
    }
  }
  EXPECT_NE(std::find(names.begin(), names.end(), "cmex10"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "cmr7"), names.end());
  // The width reported with a character is the advance to the next one in the same run.
  const auto& g = layout.glyphs();
  ASSERT_GE(g.size(), 1u);
  EXPECT_EQ(g[0].code, static_cast<unsigned>('x'));
  EXPECT_EQ(g[0].width, 374556);
  EXPECT_GT(g[0].height, 0);
}

// A label as LaTeXParser's document template lays it out: the box on the page, then the bounds
// special at its left edge below its depth.
DviBytes labelPage(const std::string& bounds, int boxLeft, int baseline, int depth) {
  DviBytes b;
  b.pre("").bop();
  b.op(op::push).op(op::down1 + 3).be(baseline, 4).op(op::right1 + 3).be(boxLeft, 4);
  b.fntDef(1, 0, "", "cmr10", 655360, 655360).op(op::fnt_num_0);
  b.special("color push rgb 1 0 0");
  b.op('A').op('V');
  b.special("color pop");
  b.op(op::set_rule).be(26214, 4).be(655360, 4);
  b.op(op::pop);
  b.op(op::down1 + 3).be(baseline + depth, 4).op(op::right1 + 3).be(boxLeft, 4);
  b.special(bounds);
  return b.op(op::eop).op(op::post);
}

TEST(GlyphLayout, OriginIsTheReferencePointOfTheLabelBox) {
  const int left = 4063232;
  const int baseline = 4128768;
  // depth 2.5pt = 163840sp
  DviBytes bytes = labelPage("bounds: 20.0pt 7.5pt 2.5pt", left, baseline, 163840);
  GlyphLayout layout;
  ASSERT_TRUE(layout.layout(*dviOf(bytes)));
  ASSERT_TRUE(layout.hasReferencePoint());
  EXPECT_EQ(layout.originH(), left);
  EXPECT_EQ(layout.originV(), baseline);
  const auto& g = layout.glyphs();
  ASSERT_EQ(g.size(), 2u);
  EXPECT_EQ(g[0].h, 0);
  EXPECT_EQ(g[0].v, 0);
  // cmr10's A is 0.750002 design sizes wide; without the AV kern TeX would have put in.
  EXPECT_EQ(g[1].h, g[0].width);
  EXPECT_GT(g[0].width, 491000);
  EXPECT_LT(g[0].width, 492000);
  EXPECT_DOUBLE_EQ(g[0].color.red, 1);
  EXPECT_DOUBLE_EQ(g[1].color.green, 0);
  ASSERT_EQ(layout.rules().size(), 1u);
  const auto& r = layout.rules()[0];
  EXPECT_EQ(r.h, g[1].h + g[1].width);
  EXPECT_EQ(r.v, 0);
  EXPECT_EQ(r.width, 655360);
  EXPECT_EQ(r.height, 26214);
  EXPECT_DOUBLE_EQ(r.color.red, 0) << "the rule comes after the pop";

  // A second layout with the same object starts afresh.
  ASSERT_TRUE(layout.layout(*dviOf(readBytes(dviDataPath("rule.dvi")))));
  EXPECT_FALSE(layout.hasReferencePoint());
  EXPECT_EQ(layout.originH(), 0);
  EXPECT_EQ(layout.originV(), 0);
}

TEST(GlyphLayout, FontWithoutMetricsFailsButStillReportsItsCharacters) {
  DviBytes b;
  b.pre("").bop().fntDef(1, 3, "", "nosuchfont10", 655360, 655360).op(op::fnt_num_0 + 3);
  b.op('a').op('b').op(op::eop).op(op::post);
  GlyphLayout layout;
  EXPECT_FALSE(layout.layout(*dviOf(b)));
  ASSERT_EQ(layout.glyphs().size(), 2u);
  EXPECT_EQ(layout.glyphs()[1].h, 0);
  ASSERT_EQ(layout.fonts().size(), 1u);
  EXPECT_FALSE(layout.fonts()[0].hasMetrics);

  // A name that would leave the support tree is not looked up outside it.
  DviBytes escape;
  escape.pre("").bop().fntDef(1, 0, "../../../../../../../../../usr/share/texlive/texmf-dist/fonts/tfm/public/cm/",
                              "cmr10", 655360, 655360);
  escape.op(op::fnt_num_0).op('a').op(op::eop).op(op::post);
  EXPECT_FALSE(layout.layout(*dviOf(escape)));
  EXPECT_FALSE(layout.fonts()[0].hasMetrics);
}

TEST(GlyphLayout, EmptyOrPagelessDviHasNothing) {
  GlyphLayout layout;
  EXPECT_FALSE(layout.layout(DVI()));
  EXPECT_TRUE(layout.glyphs().empty());
  DviBytes b;
  b.pre("no pages").op(op::post);
  EXPECT_FALSE(layout.layout(*dviOf(b)));
  EXPECT_TRUE(layout.glyphs().empty());
}

}  // namespace
}  // namespace zortest
