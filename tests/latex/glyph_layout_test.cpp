// Glyph positions for hosts: every character and rule of TeX Live's own DVI files where dvitype
// puts them, metrics read from the support tree, the origin moved to the label box's reference
// point, colours, and fonts without metrics.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <new>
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

// Without a bounds special the label's page is the first one: every character and rule of it
// where dvitype puts it, nothing of the pages after it (the walk over every page is held to
// dvitype in the walker's own tests).
TEST(GlyphLayout, TheFirstPageOfRealFilesIsWhereDvitypePutsIt) {
  const std::vector<std::string> files = dataDviFiles();
  ASSERT_GE(files.size(), 6u);
  std::size_t total = 0;
  for (const std::string& name : files) {
    SCOPED_TRACE(name);
    const std::string path = dviDataPath(name);
    const DvitypeListing all = runDvitype(path);
    DvitypeListing expected;
    for (const DvitypeChar& c : all.chars) {
      if (c.page == 0) expected.chars.push_back(c);
    }
    for (const DvitypeRule& r : all.rules) {
      if (r.page == 0) expected.rules.push_back(r);
    }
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
  EXPECT_GT(total, 1000u);
  std::printf("%zu characters of first pages in %zu files compared with dvitype\n", total,
              files.size());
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

// The label after a page that a \shipout wrote before it: only the label's page is read, and
// its characters stand where the label's box puts them.
TEST(GlyphLayout, OnlyTheLabelsPageIsKept) {
  DviBytes b;
  b.pre("").bop().fntDef(1, 0, "", "cmr10", 655360, 655360).op(op::fnt_num_0);
  b.op(op::right1 + 3).be(4063232, 4).op('A').op(op::eop);  // \shipout\hbox{A}
  const DviBytes label = labelPage("bounds: 20.0pt 7.5pt 2.5pt", 4063232, 4128768, 163840);
  // The label's page without its preamble, as the second page of the file.
  const std::vector<unsigned char>& page = label.bytes();
  DviBytes pre;
  pre.pre("");
  b.raw(std::vector<unsigned char>(page.begin() + static_cast<long>(pre.size()), page.end()));
  GlyphLayout layout;
  ASSERT_TRUE(layout.layout(*dviOf(b)));
  ASSERT_TRUE(layout.hasReferencePoint());
  ASSERT_EQ(layout.glyphs().size(), 2u);
  EXPECT_EQ(layout.glyphs()[0].code, static_cast<unsigned>('A'));
  EXPECT_EQ(layout.glyphs()[0].h, 0);
  EXPECT_EQ(layout.glyphs()[0].v, 0);
  EXPECT_EQ(layout.glyphs()[0].page, 1);
  EXPECT_EQ(layout.glyphs()[1].code, static_cast<unsigned>('V'));
  EXPECT_EQ(layout.rules().size(), 1u);
  EXPECT_EQ(layout.originV(), 4128768);
}

// Fonts come with what draws them, and virtual fonts with the real fonts they stand for.
TEST(GlyphLayout, FontsComeWithTheirOutlinesAndVirtualFontsAreExpanded) {
  DviBytes b;
  b.pre("").bop();
  b.fntDef(1, 0, "", "cmr10", 655360, 655360).fntDef(1, 1, "", "ecrm1000", 655360, 655360);
  b.fntDef(1, 2, "", "aer10", 655360, 655360).fntDef(1, 3, "", "logo10", 655360, 655360);
  b.op(op::fnt_num_0).op('A').op(op::fnt_num_0 + 1).op('A');
  b.op(op::fnt_num_0 + 2).op('T').op(op::set1).be(0xE4, 1);  // T, a-umlaut in T1
  b.op(op::fnt_num_0 + 3).op('A');
  b.op(op::eop).op(op::post);
  GlyphLayout layout;
  ASSERT_TRUE(layout.layout(*dviOf(b)));
  const auto& fonts = layout.fonts();
  auto fontOf = [&](std::size_t glyph) { return fonts[static_cast<std::size_t>(layout.glyphs()[glyph].font)]; };
  for (const auto& font : fonts) EXPECT_NE(font.name, "aer10") << "virtual fonts are not listed";
  const std::string outlines = std::string(ZOR_BUILD_ROOT) + "/sys/fonts/type1/";
  EXPECT_EQ(fontOf(0).name, "cmr10");
  EXPECT_TRUE(fontOf(0).hasOutline);
  EXPECT_EQ(fontOf(0).outlineFile, outlines + "cmr10.pfb");
  EXPECT_TRUE(fontOf(0).glyphNames.empty());
  EXPECT_EQ(fontOf(1).name, "ecrm1000");
  EXPECT_EQ(fontOf(1).outlineFile, outlines + "sfrm1000.pfb");
  ASSERT_EQ(fontOf(1).glyphNames.size(), 256u);
  EXPECT_EQ(fontOf(1).glyphNames['A'], "A");
  EXPECT_DOUBLE_EQ(fontOf(1).slant, 0);
  EXPECT_DOUBLE_EQ(fontOf(1).extend, 1);
  // aer10's T is cmr10's T; its a-umlaut is cmr10's dieresis over cmr10's a.
  ASSERT_EQ(layout.glyphs().size(), 6u);
  EXPECT_EQ(fontOf(2).name, "cmr10");
  EXPECT_EQ(layout.glyphs()[2].code, static_cast<unsigned>('T'));
  EXPECT_EQ(fontOf(3).name, "cmr10");
  EXPECT_EQ(fontOf(4).name, "cmr10");
  EXPECT_EQ(layout.glyphs()[3].code + layout.glyphs()[4].code, 127u + 'a');
  for (std::size_t k : {3u, 4u}) {
    EXPECT_NEAR(layout.glyphs()[k].h, layout.glyphs()[2].h + layout.glyphs()[2].width, 65536) << k;
  }
  // A font without an outline is listed as such, not left out.
  EXPECT_EQ(fontOf(5).name, "logo10");
  EXPECT_TRUE(fontOf(5).hasMetrics);
  EXPECT_FALSE(fontOf(5).hasOutline);
  EXPECT_TRUE(fontOf(5).outlineFile.empty());
}

// Runs `body` in a child whose address space may grow by no more than `headroom` bytes beyond
// what the test already holds; the child's exit status, or -1 when it did not exit.
int inChildWithMemoryCeiling(std::size_t headroom, const std::function<int()>& body) {
  const pid_t child = ::fork();
  if (child == 0) {
    long pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    const rlim_t ceiling = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + headroom;
    const struct rlimit limit = {ceiling, ceiling};
    if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(90);
    int status = 91;
    try {
      status = body();
    } catch (const std::bad_alloc&) {
      status = 92;
    }
    ::_exit(status);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kAddressSpaceIsReserved = true;  // the sanitizers reserve terabytes up front
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kAddressSpaceIsReserved = true;
#else
constexpr bool kAddressSpaceIsReserved = false;
#endif
#else
constexpr bool kAddressSpaceIsReserved = false;
#endif

// DVIs that once made the layout hold a thousand times what a label needs: 40,000 pages of 256
// characters before the label's page (a 163-byte label wrote one of 12 MB), and 200,000 font
// definitions. In a child limited to 64 MiB more than the DVIs themselves.
TEST(GlyphLayout, HostileDvisStayUnderAMemoryCeiling) {
  if (kAddressSpaceIsReserved) GTEST_SKIP() << "address-space limits do not work under sanitizers";
  constexpr std::size_t kHeadroom = 64u << 20;

  DviBytes manyPages;
  manyPages.pre("").bop().fntDef(1, 0, "", "cmr10", 655360, 655360).op(op::eop);
  for (int page = 0; page < 40000; ++page) {
    manyPages.bop().op(op::fnt_num_0).op(op::push).fill(256, 'x').op(op::pop).op(op::eop);
  }
  const DviBytes label = labelPage("bounds: 20.0pt 7.5pt 2.5pt", 4063232, 4128768, 163840);
  DviBytes pre;
  pre.pre("");
  manyPages.raw(std::vector<unsigned char>(label.bytes().begin() + static_cast<long>(pre.size()),
                                           label.bytes().end()));
  ASSERT_GT(manyPages.size(), 12000000u);
  const std::unique_ptr<DVI> pagesDvi = dviOf(manyPages);

  DviBytes sameNumber;  // one font defined 200,000 times under one number
  DviBytes manyNumbers;  // and under 200,000 numbers
  sameNumber.pre("").bop();
  manyNumbers.pre("").bop();
  for (int k = 0; k < 200000; ++k) {
    sameNumber.fntDef(4, 7, "", "cmr10", 655360, 655360);
    manyNumbers.fntDef(4, k, "", "cmr10", 655360 + (k % 1000), 655360);
  }
  sameNumber.op(op::fnt_num_0 + 7).op('A').op(op::eop).op(op::post);
  manyNumbers.op(op::fnt1 + 3).be(199999, 4).op('A').op(op::eop).op(op::post);
  const std::unique_ptr<DVI> sameDvi = dviOf(sameNumber);
  const std::unique_ptr<DVI> numbersDvi = dviOf(manyNumbers);

  EXPECT_EQ(inChildWithMemoryCeiling(kHeadroom, [&]() {
              GlyphLayout layout;
              if (!layout.layout(*pagesDvi)) return 1;
              if (layout.glyphs().size() != 2 || layout.glyphs()[0].code != 'A') return 2;
              return layout.glyphs()[0].page == 40001 ? 0 : 3;
            }),
            0);
  EXPECT_EQ(inChildWithMemoryCeiling(kHeadroom, [&]() {
              GlyphLayout layout;
              if (!layout.layout(*sameDvi)) return 1;
              return layout.fonts().size() == 1 && layout.glyphs().size() == 1 ? 0 : 2;
            }),
            0);
  // Numbers past the bound are not registered: the layout says it is incomplete.
  EXPECT_EQ(inChildWithMemoryCeiling(kHeadroom, [&]() {
              GlyphLayout layout;
              if (layout.layout(*numbersDvi)) return 1;
              return layout.fonts().size() <= static_cast<std::size_t>(GlyphLayout::kMaxFonts) &&
                             layout.glyphs().empty()
                         ? 0
                         : 2;
            }),
            0);
}

}  // namespace
}  // namespace zortest
