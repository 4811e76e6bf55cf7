// The walk that places characters: set and put, widths of missing characters and of codes past
// one byte, damaged and hostile files (every prefix, random corruption, huge counts), and the
// number of metric look-ups a file can cause.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "dvi/dvi_bytes.h"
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
  EXPECT_EQ(w.fonts.size(), 1001u);
  EXPECT_FALSE(w.fonts.back().hasMetrics);
}

}  // namespace
}  // namespace zortest
