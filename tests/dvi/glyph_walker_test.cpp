// The walk that places characters: set and put, widths of missing characters and of codes past
// one byte, damaged and hostile files (every prefix, random corruption, huge counts), and the
// number of metric look-ups a file can cause.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "dvi/dvi_bytes.h"
#include "dvi/dvitype_listing.h"
#include "dvi/glyph_walker.h"
#include "dvi/test_data_files.h"

namespace zortest {
namespace {

using zorlatex::dvi::GlyphWalk;
using zorlatex::dvi::TfmLoader;
using zorlatex::dvi::TfmMetrics;
using zorlatex::dvi::walkGlyphs;

// Metrics straight from TeX Live (each file read once per test program), counting the look-ups.
struct TexLiveLoader {
  std::map<std::string, int> lookups;
  TfmLoader loader() {
    return [this](const std::string& name, TfmMetrics& metrics) {
      ++lookups[name];
      static std::map<std::string, std::pair<bool, TfmMetrics>> read;
      auto known = read.find(name);
      if (known == read.end()) {
        TfmMetrics m;
        const bool found = find(name, m);
        known = read.emplace(name, std::make_pair(found, m)).first;
      }
      metrics = known->second.second;
      return known->second.first;
    };
  }

  static bool find(const std::string& name, TfmMetrics& metrics) {
    // Corrupted files make up names of any bytes; only plain ones reach the shell.
    if (name.empty() ||
        name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789") != std::string::npos) {
      return false;
    }
    std::FILE* pipe = ::popen(("kpsewhich " + name + ".tfm").c_str(), "r");
    if (pipe == nullptr) return false;
    char buffer[4096] = {0};
    std::string path = std::fgets(buffer, sizeof buffer, pipe) ? buffer : "";
    ::pclose(pipe);
    while (!path.empty() && path.back() == '\n') path.pop_back();
    if (path.empty()) return false;
    const std::vector<unsigned char> bytes = readBytes(path);
    return zorlatex::dvi::parseTfm(bytes.data(), bytes.size(), metrics);
  }
};

GlyphWalk walk(const std::vector<unsigned char>& bytes, const TfmLoader& loader) {
  GlyphWalk out;
  walkGlyphs(bytes.empty() ? nullptr : bytes.data(), bytes.size(), loader, out);
  return out;
}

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

// The walk over every page of TeX Live's own files: each character and rule where dvitype puts
// it, in its order.
TEST(GlyphWalker, EveryCharacterAndRuleOfRealFilesIsWhereDvitypePutsIt) {
  TexLiveLoader texLive;
  const TfmLoader loader = texLive.loader();
  const std::vector<std::string> files = dataDviFiles();
  ASSERT_GE(files.size(), 6u);
  std::size_t total = 0;
  for (const std::string& name : files) {
    SCOPED_TRACE(name);
    const std::string path = dviDataPath(name);
    const DvitypeListing expected = runDvitype(path);
    const GlyphWalk w = walk(readBytes(path), loader);
    EXPECT_FALSE(w.missingMetrics);
    EXPECT_FALSE(w.truncated);
    ASSERT_EQ(w.glyphs.size(), expected.chars.size());
    std::size_t mismatches = 0;
    for (std::size_t i = 0; i < w.glyphs.size(); ++i) {
      const auto& g = w.glyphs[i];
      const DvitypeChar& e = expected.chars[i];
      const bool same = g.page == e.page && g.h == e.h && g.v == e.v && g.code == e.code &&
                        w.fonts[static_cast<std::size_t>(g.font)].name == e.font;
      if (!same && ++mismatches <= 5) {
        ADD_FAILURE() << "character " << i << ": page " << g.page << " (" << g.h << ", " << g.v
                      << ") code " << g.code << "; dvitype: page " << e.page << " (" << e.h
                      << ", " << e.v << ") code " << e.code << " in " << e.font;
      }
    }
    EXPECT_EQ(mismatches, 0u);
    ASSERT_EQ(w.rules.size(), expected.rules.size());
    for (std::size_t i = 0; i < expected.rules.size(); ++i) {
      const auto& r = w.rules[i];
      const DvitypeRule& e = expected.rules[i];
      EXPECT_TRUE(r.page == e.page && r.h == e.h && r.v == e.v && r.height == e.height &&
                  r.width == e.width)
          << "rule " << i;
    }
    total += w.glyphs.size();
  }
  // The book alone has tens of thousands of characters: the comparison saw real text.
  EXPECT_GT(total, 100000u);
}

TEST(GlyphWalker, SetAdvancesAndPutDoesNot) {
  TexLiveLoader texLive;
  DviBytes b;
  b.pre("").bop().fntDef(1, 7, "", "cmr10", 655360, 655360).op(op::fnt_num_0 + 7);
  b.op('x');                             // set_char: advances by x's width
  b.op(op::put1).be('x', 1);             // put1: does not
  b.op(op::set1).be('x', 1);             // set1: advances
  b.op(op::set1 + 1).be(256 + 'x', 2);   // a two-byte code takes the width of its low byte
  b.op(127);                             // set_char_127: cmr10's dieresis accent
  b.op(op::set1).be(200, 1);             // cmr10 has no character 200: no width
  b.op('x');
  b.op(op::eop).op(op::post);
  const GlyphWalk w = walk(b, texLive.loader());
  ASSERT_EQ(w.glyphs.size(), 7u);
  const int x = w.glyphs[0].width;
  EXPECT_EQ(x, 345886);  // tftopl gives cmr10's x as 0.527781 design sizes
  const int expectedH[] = {0, x, x, 2 * x, 3 * x, 3 * x + w.glyphs[4].width,
                           3 * x + w.glyphs[4].width};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(w.glyphs[static_cast<std::size_t>(i)].h, expectedH[i]) << i;
  EXPECT_EQ(w.glyphs[3].code, 256u + 'x');
  EXPECT_EQ(w.glyphs[3].width, x);
  EXPECT_EQ(w.glyphs[5].width, 0);
  EXPECT_EQ(w.pages, 1);
  EXPECT_FALSE(w.missingMetrics);
}

TEST(GlyphWalker, CharactersBeforeAnyFontAreDropped) {
  TexLiveLoader texLive;
  DviBytes b;
  b.pre("").bop().op('a').op(op::fnt1).be(9, 1).op('b');  // font 9 was never defined
  b.fntDef(1, 9, "", "cmr10", 655360, 655360).op(op::fnt1).be(9, 1).op('c');
  b.op(op::eop).op(op::post);
  const GlyphWalk w = walk(b, texLive.loader());
  ASSERT_EQ(w.glyphs.size(), 1u);
  EXPECT_EQ(w.glyphs[0].code, static_cast<unsigned>('c'));
  EXPECT_EQ(w.glyphs[0].h, 0);
}

TEST(GlyphWalker, PagesRulesAndStackFollowTheFormat) {
  TexLiveLoader texLive;
  DviBytes b;
  b.pre("").bop().fntDef(1, 0, "", "cmr10", 655360, 655360).op(op::fnt_num_0);
  b.op(op::push).op('a').op(op::down1).be(10, 1).op(op::pop);
  b.op(op::set_rule).be(100, 4).be(200, 4);   // drawn, advances
  b.op(op::put_rule).be(100, 4).be(300, 4);   // drawn, no advance
  b.op(op::set_rule).be(0, 4).be(-50, 4);     // not drawn, moves left
  b.op('b').op(op::eop);
  b.bop().op(op::right1).be(5, 1).op(op::fnt_num_0).op('c').op(op::eop).op(op::post);
  const GlyphWalk w = walk(b, texLive.loader());
  ASSERT_EQ(w.glyphs.size(), 3u);
  EXPECT_EQ(w.glyphs[0].h, 0);
  ASSERT_EQ(w.rules.size(), 2u);
  EXPECT_EQ(w.rules[0].h, 0);
  EXPECT_EQ(w.rules[1].h, 200);
  EXPECT_EQ(w.rules[1].width, 300);
  EXPECT_EQ(w.glyphs[1].h, 150);
  EXPECT_EQ(w.glyphs[1].v, 0);
  EXPECT_EQ(w.glyphs[2].page, 1);
  EXPECT_EQ(w.glyphs[2].h, 5);
  EXPECT_EQ(w.pages, 2);
}

TEST(GlyphWalker, EveryPrefixOfARealFileStopsQuietly) {
  TexLiveLoader texLive;
  const std::vector<unsigned char> bytes = readBytes(dviDataPath("math.dvi"));
  const GlyphWalk whole = walk(bytes, texLive.loader());
  std::size_t previous = 0;
  for (std::size_t length = 0; length <= bytes.size(); ++length) {
    std::vector<unsigned char> cut(bytes.begin(), bytes.begin() + static_cast<long>(length));
    const GlyphWalk w = walk(cut, texLive.loader());
    // A prefix shows a prefix of the characters, each where the whole file has it.
    ASSERT_GE(w.glyphs.size(), previous);
    ASSERT_LE(w.glyphs.size(), whole.glyphs.size());
    for (std::size_t i = 0; i < w.glyphs.size(); ++i) {
      ASSERT_EQ(w.glyphs[i].h, whole.glyphs[i].h) << length;
      ASSERT_EQ(w.glyphs[i].v, whole.glyphs[i].v) << length;
    }
    previous = w.glyphs.size();
  }
  EXPECT_EQ(previous, whole.glyphs.size());
}

TEST(GlyphWalker, RandomCorruptionStaysInsideTheBuffer) {
  TexLiveLoader texLive;
  const TfmLoader loader = texLive.loader();
  const std::vector<unsigned char> bytes = readBytes(dviDataPath("fonts.dvi"));
  std::mt19937 random(2026);
  for (int round = 0; round < 400; ++round) {
    std::vector<unsigned char> damaged = bytes;
    for (int k = 0; k < 8; ++k) damaged[random() % damaged.size()] = static_cast<unsigned char>(random());
    const GlyphWalk w = walk(damaged, loader);
    EXPECT_LE(w.glyphs.size() + w.rules.size(), damaged.size());
  }
}

TEST(GlyphWalker, HostileCountsAndRedefinitions) {
  TexLiveLoader texLive;
  DviBytes b;
  b.pre("").bop();
  // The same font defined a thousand times is looked up once.
  for (int k = 0; k < 1000; ++k) b.fntDef(4, k * 65536, "", "cmr10", 655360, 655360);
  // Sizes TeX would refuse give no widths.
  b.fntDef(1, 1, "", "cmr10", -655360, 655360).op(op::fnt1).be(1, 1).op('a').op('b');
  // A special that claims more bytes than there are, deep pushes and stray pops.
  for (int k = 0; k < 300; ++k) b.op(op::push);
  for (int k = 0; k < 400; ++k) b.op(op::pop);
  b.op(op::xxx1 + 3).be(0x7FFFFFFF, 4).text("color push rgb 1 0 0");
  const GlyphWalk w = walk(b, texLive.loader());
  EXPECT_EQ(texLive.lookups["cmr10"], 1);
  ASSERT_EQ(w.glyphs.size(), 2u);
  EXPECT_EQ(w.glyphs[1].h, 0);
  // One entry per name and size: the thousand definitions share one, the refused size has its
  // own, without metrics.
  ASSERT_EQ(w.fonts.size(), 2u);
  EXPECT_TRUE(w.fonts.front().hasMetrics);
  EXPECT_FALSE(w.fonts.back().hasMetrics);
}

}  // namespace
}  // namespace zortest

namespace zortest {
namespace {

using zorlatex::dvi::WalkLimits;

GlyphWalk walkLabelPage(const DviBytes& b, const TfmLoader& loader, WalkLimits limits) {
  // Real metrics through a loader, the label's page only.
  struct Source : zorlatex::dvi::FontSource {
    explicit Source(const TfmLoader& l) : loader(l) {}
    bool metrics(const std::string& name, TfmMetrics& out) override { return loader(name, out); }
    const TfmLoader& loader;
  } source(loader);
  limits.labelPageOnly = true;
  GlyphWalk out;
  walkGlyphs(b.bytes().data(), b.size(), source, limits, out);
  return out;
}

// Pages of one character each; `bounds` marks the pages that carry a bounds special.
DviBytes pages(const std::string& codes, const std::string& bounds) {
  DviBytes b;
  b.pre("").bop().fntDef(1, 0, "", "cmr10", 655360, 655360).op(op::fnt_num_0);
  for (std::size_t k = 0; k < codes.size(); ++k) {
    if (k > 0) b.bop().op(op::fnt_num_0);
    b.op(op::right1).be(static_cast<std::int64_t>(k + 1), 1).op(static_cast<unsigned char>(codes[k]));
    if (bounds[k] == 'b') b.special("bounds: " + std::to_string(k + 1) + ".0pt 7.0pt 2.0pt");
    b.op(op::eop);
  }
  return b.op(op::post);
}

TEST(GlyphWalker, TheLabelPageIsTheLastWithBoundsOrElseTheFirst) {
  TexLiveLoader texLive;
  const struct {
    const char* codes;
    const char* bounds;
    char kept;
    int page;
    int width;  // points, from the kept page's bounds special; 0 without one
  } cases[] = {
      {"A", "-", 'A', 0, 0},
      {"AB", "-b", 'B', 1, 2},      // \shipout\hbox{A} before the label
      {"ABC", "-b-", 'B', 1, 2},    // and a page after it
      {"ABC", "---", 'A', 0, 0},
      {"ABCD", "b-b-", 'C', 2, 3},  // the last bounds special wins, as in getExtents
      {"AB", "b-", 'A', 0, 1},
  };
  for (const auto& c : cases) {
    const GlyphWalk w = walkLabelPage(pages(c.codes, c.bounds), texLive.loader(), WalkLimits{});
    SCOPED_TRACE(std::string(c.codes) + " " + c.bounds);
    EXPECT_EQ(w.pages, static_cast<int>(std::string(c.codes).size()));
    ASSERT_EQ(w.glyphs.size(), 1u);
    EXPECT_EQ(w.glyphs[0].code, static_cast<unsigned>(c.kept));
    EXPECT_EQ(w.glyphs[0].page, c.page);
    EXPECT_EQ(w.glyphs[0].h, c.page + 1);
    EXPECT_EQ(w.keptPage, c.page);
    EXPECT_EQ(w.boundsFound, c.width != 0);
    EXPECT_EQ(w.bounds.right, c.width == 0 ? 0 : c.width * 65536);
    if (c.width != 0) {
      EXPECT_EQ(w.bounds.bottom, 2 * 65536);
    }
  }
}

TEST(GlyphWalker, LimitsCutWhatIsKeptAndSaySo) {
  TexLiveLoader texLive;
  // A page of 100 characters and 10 rules, kept up to 50 marks.
  DviBytes b;
  b.pre("").bop().fntDef(1, 0, "", "cmr10", 655360, 655360).op(op::fnt_num_0);
  for (int k = 0; k < 100; ++k) b.op('a');
  for (int k = 0; k < 10; ++k) b.op(op::set_rule).be(10, 4).be(10, 4);
  b.op(op::eop).op(op::post);
  WalkLimits limits;
  limits.maxMarks = 50;
  const GlyphWalk cut = walkLabelPage(b, texLive.loader(), limits);
  EXPECT_EQ(cut.glyphs.size(), 50u);
  EXPECT_TRUE(cut.rules.empty());
  EXPECT_TRUE(cut.truncated);
  const GlyphWalk whole = walkLabelPage(b, texLive.loader(), WalkLimits{});
  EXPECT_EQ(whole.glyphs.size(), 100u);
  EXPECT_FALSE(whole.truncated);
  // Positions go on past the cut: the marks kept are where they belong.
  EXPECT_EQ(cut.glyphs[49].h, whole.glyphs[49].h);
  // A full page read past does not crowd out the label's page after it.
  DviBytes two;
  two.pre("").bop().fntDef(1, 0, "", "cmr10", 655360, 655360).op(op::fnt_num_0);
  for (int k = 0; k < 100; ++k) two.op('a');
  two.op(op::eop).bop().op(op::fnt_num_0).op('b').op('c');
  two.special("bounds: 1.0pt 1.0pt 0.0pt").op(op::eop).op(op::post);
  const GlyphWalk label = walkLabelPage(two, texLive.loader(), limits);
  EXPECT_EQ(label.glyphs.size(), 2u);
  EXPECT_FALSE(label.truncated);

  // Fonts: a label of 20 sizes of cmr10, and of font numbers.
  DviBytes f;
  f.pre("").bop();
  for (int k = 0; k < 20; ++k) {
    f.fntDef(1, k, "", "cmr10", 655360 + k, 655360).op(op::fnt1).be(k, 1).op('a');
  }
  f.op(op::eop).op(op::post);
  limits = WalkLimits{};
  limits.maxFonts = 8;
  const GlyphWalk fewFonts = walkLabelPage(f, texLive.loader(), limits);
  EXPECT_EQ(fewFonts.fonts.size(), 8u);
  EXPECT_EQ(fewFonts.glyphs.size(), 8u);
  EXPECT_TRUE(fewFonts.truncated);
  limits = WalkLimits{};
  limits.maxFontNumbers = 5;
  const GlyphWalk fewNumbers = walkLabelPage(f, texLive.loader(), limits);
  EXPECT_EQ(fewNumbers.fonts.size(), 5u);
  EXPECT_TRUE(fewNumbers.truncated);
  EXPECT_FALSE(walkLabelPage(f, texLive.loader(), WalkLimits{}).truncated);
}

}  // namespace
}  // namespace zortest
