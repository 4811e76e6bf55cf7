// Virtual fonts: reading VF files (TeX Live's own, damaged and made-up ones) and the walk that
// reports a virtual font's characters as the real characters and rules of their packets, with
// hostile files that name themselves, nest too deep or multiply their work.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "dvi/dvi_bytes.h"
#include "dvi/glyph_walker.h"
#include "dvi/test_data_files.h"
#include "dvi/vf_file.h"

namespace zortest {
namespace {

using zorlatex::dvi::FontSource;
using zorlatex::dvi::GlyphWalk;
using zorlatex::dvi::parseTfm;
using zorlatex::dvi::parseVf;
using zorlatex::dvi::scaleFixWord;
using zorlatex::dvi::TfmMetrics;
using zorlatex::dvi::VfFont;
using zorlatex::dvi::WalkLimits;
using zorlatex::dvi::walkGlyphs;

constexpr int kUnit = 1 << 20;  // 1.0 as a fix_word
constexpr int kTenPoint = 655360;

std::string treeFile(const std::string& path) { return std::string(ZOR_BUILD_ROOT) + path; }

// A VF file: preamble, local fonts, packets, post.
class VfBytes {
 public:
  VfBytes() { b_.op(247).be(202, 1).be(0, 1).be(0, 4).be(10 * kUnit, 4); }
  VfBytes& font(int number, const std::string& name, int relativeSize) {
    b_.op(243).be(number, 1).be(0, 4).be(relativeSize, 4).be(10 * kUnit, 4);
    b_.be(0, 1).be(static_cast<std::int64_t>(name.size()), 1).text(name);
    return *this;
  }
  VfBytes& packet(unsigned code, int tfmWidth, const DviBytes& commands) {
    const std::vector<unsigned char>& bytes = commands.bytes();
    if (bytes.size() < 242 && code < 256) {
      b_.be(static_cast<std::int64_t>(bytes.size()), 1).be(code, 1).be(tfmWidth, 3);
    } else {
      b_.op(242).be(static_cast<std::int64_t>(bytes.size()), 4).be(code, 4).be(tfmWidth, 4);
    }
    b_.raw(bytes);
    return *this;
  }
  std::vector<unsigned char> done() const {
    DviBytes end = b_;
    return end.op(248).op(248).op(248);
  }

 private:
  DviBytes b_;
};

std::shared_ptr<const VfFont> vf(const std::vector<unsigned char>& bytes) {
  auto font = std::make_shared<VfFont>();
  if (!parseVf(bytes.data(), bytes.size(), *font)) return nullptr;
  return font;
}

// Metrics of every character, 0.5 of the size wide: what the virtual fonts' own metric files
// say here.
TfmMetrics halfWideMetrics() {
  TfmMetrics m;
  m.designSize = 10 * kUnit;
  m.firstChar = 0;
  m.lastChar = 255;
  m.chars.resize(256);
  for (auto& c : m.chars) c = TfmMetrics::Char{true, kUnit / 2, kUnit / 4, 0};
  return m;
}

// Real fonts from the support tree's metrics; virtual ones made up by the test.
class Fonts : public FontSource {
 public:
  bool metrics(const std::string& name, TfmMetrics& out) override {
    ++lookups[name];
    if (virtuals.count(name) != 0) {
      out = halfWideMetrics();
      return true;
    }
    if (name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789") != std::string::npos) {
      return false;
    }
    try {
      const std::vector<unsigned char> bytes = readBytes(treeFile("/sys/tex/tfm/" + name + ".tfm"));
      return parseTfm(bytes.data(), bytes.size(), out);
    } catch (const std::exception&) {
      return false;
    }
  }
  std::shared_ptr<const VfFont> virtualFont(const std::string& name) override {
    const auto found = virtuals.find(name);
    return found == virtuals.end() ? nullptr : found->second;
  }
  void describeOutline(zorlatex::GlyphFont& font) override {
    ++described[font.name];
    font.hasOutline = true;
  }

  std::map<std::string, std::shared_ptr<const VfFont>> virtuals;
  std::map<std::string, int> lookups;
  std::map<std::string, int> described;
};

GlyphWalk walkOne(Fonts& fonts, const DviBytes& dvi, const WalkLimits& limits = WalkLimits{}) {
  GlyphWalk out;
  walkGlyphs(dvi.bytes().data(), dvi.size(), fonts, limits, out);
  return out;
}

int cmr10Width(unsigned code, int size) {
  const std::vector<unsigned char> bytes = readBytes(treeFile("/sys/tex/tfm/cmr10.tfm"));
  TfmMetrics m;
  EXPECT_TRUE(parseTfm(bytes.data(), bytes.size(), m));
  return scaleFixWord(m.find(code)->width, size);
}

TEST(VirtualFont, TeXLiveFilesAreRead) {
  for (const char* name : {"aer10", "aebx10", "aett10", "pcrr8tn"}) {
    const std::vector<unsigned char> bytes = readBytes(treeFile("/sys/fonts/vf/") + name + ".vf");
    VfFont font;
    ASSERT_TRUE(parseVf(bytes.data(), bytes.size(), font)) << name;
    EXPECT_FALSE(font.fonts.empty()) << name;
    EXPECT_NE(font.find('T'), nullptr) << name;
    EXPECT_EQ(font.designSize, 10 * kUnit) << name;
  }
  VfFont aer;
  const std::vector<unsigned char> bytes = readBytes(treeFile("/sys/fonts/vf/aer10.vf"));
  ASSERT_TRUE(parseVf(bytes.data(), bytes.size(), aer));
  EXPECT_EQ(aer.fonts.front().name, "cmr10");
  EXPECT_EQ(aer.fonts.front().scaledSize, kUnit);
}

TEST(VirtualFont, DamagedFilesAreRefusedWithoutReadingPastThem) {
  const std::vector<unsigned char> bytes = readBytes(treeFile("/sys/fonts/vf/aer10.vf"));
  // Every proper prefix lacks its post.
  for (std::size_t length = 0; length < bytes.size(); ++length) {
    std::vector<unsigned char> cut(bytes.begin(), bytes.begin() + static_cast<long>(length));
    VfFont font;
    ASSERT_FALSE(parseVf(cut.data(), cut.size(), font)) << length;
  }
  std::mt19937 random(20);
  for (int round = 0; round < 300; ++round) {
    std::vector<unsigned char> damaged = bytes;
    for (int k = 0; k < 6; ++k) damaged[random() % damaged.size()] = static_cast<unsigned char>(random());
    VfFont font;
    if (!parseVf(damaged.data(), damaged.size(), font)) continue;
    for (const auto& entry : font.packets) {
      ASSERT_LE(entry.second.offset + entry.second.length, font.bytes.size());
    }
  }
  struct Case {
    const char* what;
    std::vector<unsigned char> bytes;
  } const cases[] = {
      {"wrong id", {247, 203, 0, 0, 0, 0, 0, 0, 0, 0, 0, 248}},
      {"no preamble", {248}},
      {"comment past the end", {247, 202, 200, 1, 2}},
      {"a DVI opcode between packets", {247, 202, 0, 0, 0, 0, 0, 0, 0, 0, 0, 249, 248}},
      {"a long packet claiming 4 GB",
       {247, 202, 0, 0, 0, 0, 0, 0, 0, 0, 0, 242, 255, 255, 255, 255, 0, 0, 0, 65, 0, 0, 0, 0, 248}},
  };
  for (const Case& c : cases) {
    VfFont font;
    EXPECT_FALSE(parseVf(c.bytes.data(), c.bytes.size(), font)) << c.what;
  }
  // A font defined after a packet, and one number defined twice.
  VfFont font;
  const std::vector<unsigned char> late =
      VfBytes().packet('A', 0, DviBytes()).font(0, "cmr10", kUnit).done();
  EXPECT_FALSE(parseVf(late.data(), late.size(), font));
  const std::vector<unsigned char> twice =
      VfBytes().font(0, "cmr10", kUnit).font(0, "cmr12", kUnit).done();
  EXPECT_FALSE(parseVf(twice.data(), twice.size(), font));
}

TEST(VirtualFont, CharactersAreTheRealCharactersAndRulesOfTheirPackets) {
  Fonts fonts;
  DviBytes a;  // 'x' in local font 0, half the size right, 'x' in local font 5, a rule
  a.op('x').op(op::right1 + 3).be(kUnit / 2, 4).op(op::fnt_num_0 + 5).op('x');
  a.op(op::put_rule).be(kUnit / 16, 4).be(kUnit / 4, 4);
  DviBytes b;  // 'y' one size down inside push/pop, then 'z'
  b.op(op::push).op(op::down1 + 3).be(kUnit, 4).op(op::put1).be('y', 1).op(op::pop).op('z');
  fonts.virtuals["vfont"] = vf(VfBytes()
                                   .font(0, "cmr10", kUnit)
                                   .font(5, "cmr10", kUnit / 2)
                                   .packet('A', kUnit / 2, a)
                                   .packet('B', kUnit / 2, b)
                                   .done());
  ASSERT_NE(fonts.virtuals["vfont"], nullptr);
  DviBytes dvi;
  dvi.pre("").bop().fntDef(1, 3, "", "vfont", kTenPoint, kTenPoint).op(op::fnt_num_0 + 3);
  dvi.op('A').op('B').op(op::put1).be('A', 1).op('B').op(op::eop).op(op::post);
  const GlyphWalk w = walkOne(fonts, dvi);

  const int x10 = cmr10Width('x', kTenPoint);
  const int x5 = cmr10Width('x', kTenPoint / 2);
  const int half = kTenPoint / 2;  // the virtual font's width of every character
  struct Expected {
    unsigned code;
    int h;
    int v;
    int size;
  } const expected[] = {
      {'x', 0, 0, kTenPoint},
      {'x', x10 + half, 0, kTenPoint / 2},
      {'y', half, kTenPoint, kTenPoint},
      {'z', half, 0, kTenPoint},
      {'x', 2 * half, 0, kTenPoint},  // put1 'A': its packet, and no move after it
      {'x', 2 * half + x10 + half, 0, kTenPoint / 2},
      {'y', 2 * half, kTenPoint, kTenPoint},
      {'z', 2 * half, 0, kTenPoint},
  };
  ASSERT_EQ(w.glyphs.size(), sizeof expected / sizeof expected[0]);
  for (std::size_t i = 0; i < w.glyphs.size(); ++i) {
    const auto& g = w.glyphs[i];
    EXPECT_EQ(g.code, expected[i].code) << i;
    EXPECT_EQ(g.h, expected[i].h) << i;
    EXPECT_EQ(g.v, expected[i].v) << i;
    EXPECT_EQ(w.fonts[static_cast<std::size_t>(g.font)].name, "cmr10") << i;
    EXPECT_EQ(w.fonts[static_cast<std::size_t>(g.font)].scaledSize, expected[i].size) << i;
  }
  ASSERT_EQ(w.rules.size(), 2u);
  EXPECT_EQ(w.rules[0].h, x10 + half + x5);
  EXPECT_EQ(w.rules[0].height, kTenPoint / 16);
  EXPECT_EQ(w.rules[0].width, kTenPoint / 4);
  // Only real fonts are listed, each name and size once, each described once.
  ASSERT_EQ(w.fonts.size(), 2u);
  EXPECT_EQ(fonts.described["cmr10"], 2);
  EXPECT_EQ(fonts.described.count("vfont"), 0u);
  EXPECT_FALSE(w.missingMetrics);
  EXPECT_FALSE(w.missingPackets);
  EXPECT_FALSE(w.truncated);

  // A code without a packet is reported as missing; the walk goes on.
  DviBytes missing;
  missing.pre("").bop().fntDef(1, 3, "", "vfont", kTenPoint, kTenPoint).op(op::fnt_num_0 + 3);
  missing.op('Q').op('B').op(op::eop).op(op::post);
  const GlyphWalk m = walkOne(fonts, missing);
  EXPECT_TRUE(m.missingPackets);
  ASSERT_EQ(m.glyphs.size(), 2u);
  EXPECT_EQ(m.glyphs[1].h, half) << "the missing character still moves by its width";
}

TEST(VirtualFont, HostileFilesEndAndStayBounded) {
  Fonts fonts;
  // Names itself: every 'A' is two more 'A's of itself.
  DviBytes twice;
  twice.op('A').op('A');
  fonts.virtuals["loop"] = vf(VfBytes().font(0, "loop", kUnit).packet('A', kUnit, twice).done());
  // Names itself and multiplies: 200 'A's in each 'A', which only the work limit stops.
  DviBytes many;
  for (int k = 0; k < 200; ++k) many.op('A');
  fonts.virtuals["bomb"] = vf(VfBytes().font(0, "bomb", kUnit).packet('A', kUnit, many).done());
  // A chain of virtual fonts deeper than the limit, with cmr10 at its end.
  const int chain = 12;
  for (int k = 0; k < chain; ++k) {
    DviBytes pass;
    pass.op('x');
    const std::string next = k + 1 == chain ? "cmr10" : "chain" + std::to_string(k + 1);
    fonts.virtuals["chain" + std::to_string(k)] =
        vf(VfBytes().font(0, next, kUnit).packet('x', kUnit, pass).done());
  }
  // Commands that have no place in a packet end it; an undefined local font draws nothing.
  DviBytes stray;
  stray.op('a').op(op::fnt_num_0 + 9).op('b').op(op::fnt_num_0).op('c').op(op::bop).op('d');
  fonts.virtuals["stray"] = vf(VfBytes().font(0, "cmr10", kUnit).packet('S', kUnit, stray).done());

  const struct {
    const char* font;
    unsigned code;
    std::size_t glyphs;
    bool truncated;
  } cases[] = {
      {"loop", 'A', 0, true},
      {"bomb", 'A', 0, true},
      {"chain0", 'x', 0, true},
      {"chain5", 'x', 1, false},
      {"stray", 'S', 2, false},
  };
  for (const auto& c : cases) {
    DviBytes dvi;
    dvi.pre("").bop().fntDef(1, 0, "", c.font, kTenPoint, kTenPoint).op(op::fnt_num_0);
    dvi.op(op::set1).be(c.code, 1).op(op::eop).op(op::post);
    const GlyphWalk w = walkOne(fonts, dvi);
    EXPECT_EQ(w.glyphs.size(), c.glyphs) << c.font;
    EXPECT_EQ(w.truncated, c.truncated) << c.font;
    for (const auto& g : w.glyphs) EXPECT_EQ(w.fonts[static_cast<std::size_t>(g.font)].name, "cmr10");
  }
}

}  // namespace
}  // namespace zortest
