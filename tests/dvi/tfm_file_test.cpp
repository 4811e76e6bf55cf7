// TeX font metric files: real ones from TeX Live against the widths dvitype uses, TeX's
// scaling arithmetic, and damaged or hostile files that must be refused without reading past
// their end.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "dvi/test_data_files.h"
#include "dvi/tfm_file.h"

namespace zortest {
namespace {

using zorlatex::dvi::parseTfm;
using zorlatex::dvi::scaleFixWord;
using zorlatex::dvi::TfmMetrics;

std::string kpsewhich(const std::string& name) {
  std::FILE* pipe = ::popen(("kpsewhich " + name).c_str(), "r");
  if (pipe == nullptr) return {};
  char buffer[4096] = {0};
  std::string path = std::fgets(buffer, sizeof buffer, pipe) ? buffer : "";
  ::pclose(pipe);
  while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) path.pop_back();
  return path;
}

std::vector<unsigned char> texLiveTfm(const std::string& font) {
  const std::string path = kpsewhich(font + ".tfm");
  if (path.empty()) throw std::runtime_error("TeX Live has no " + font + ".tfm");
  return readBytes(path);
}

int scaledWidth(const std::string& font, unsigned code, int scaledSize) {
  const std::vector<unsigned char> bytes = texLiveTfm(font);
  TfmMetrics metrics;
  if (!parseTfm(bytes.data(), bytes.size(), metrics)) return -1;
  const TfmMetrics::Char* c = metrics.find(code);
  return c == nullptr ? -1 : scaleFixWord(c->width, scaledSize);
}

// Advances that dvitype printed for these characters of tests/data/dvi/math.dvi
// ("setchar120 h:=5046272+374556=5420828" and so on).
TEST(TfmFile, WidthsOfRealFontsScaleToTheAdvancesDvitypeUses) {
  struct Case {
    const char* font;
    unsigned code;
    int scaledSize;
    int advance;
  } const cases[] = {
      {"cmmi10", 'x', 655360, 374556},
      {"cmr7", '2', 458752, 261235},
      {"cmr10", '+', 655360, 509726},
      {"cmmi10", 'y', 655360, 321311},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(scaledWidth(c.font, c.code, c.scaledSize), c.advance) << c.font << " " << c.code;
  }
}

TEST(TfmFile, ReadsDesignSizeAndCharacterRange) {
  const std::vector<unsigned char> bytes = texLiveTfm("cmr10");
  TfmMetrics metrics;
  ASSERT_TRUE(parseTfm(bytes.data(), bytes.size(), metrics));
  EXPECT_EQ(metrics.designSize, 10 << 20);
  EXPECT_EQ(metrics.firstChar, 0);
  EXPECT_EQ(metrics.lastChar, 127);
  // cmr10 has no character 128 and none below 0; 'g' descends below the baseline, 'x' does not.
  EXPECT_EQ(metrics.find(128), nullptr);
  ASSERT_NE(metrics.find('g'), nullptr);
  EXPECT_GT(metrics.find('g')->depth, 0);
  EXPECT_EQ(metrics.find('x')->depth, 0);
  EXPECT_GT(metrics.find('x')->height, 0);

  // msbm10 (the blackboard letters of \mathbb) has gaps in its table.
  const std::vector<unsigned char> msbm = texLiveTfm("msbm10");
  TfmMetrics symbols;
  ASSERT_TRUE(parseTfm(msbm.data(), msbm.size(), symbols));
  EXPECT_NE(symbols.find('R'), nullptr);
}

TEST(TfmFile, ScalesAsTeXDoes) {
  struct Case {
    std::int32_t fixWord;
    std::int32_t size;
    std::int32_t expected;
  } const cases[] = {
      {1 << 20, 655360, 655360},            // one design size at 10pt
      {1 << 19, 655360, 327680},            // half of it
      {-(1 << 20), 655360, -655360},        // negative: TeX's "minus alpha" branch
      {1 << 20, 1 << 24, 1 << 24},          // sizes past 2^23 halve z and double alpha
      {1 << 20, (1 << 27) - 1, (1 << 27) - 16},  // the largest size, truncated at each step
      {1, 655360, 0},                       // far below a scaled point
      {(1 << 20) + 1, 655360, 655360},      // truncated, not rounded
      {1 << 20, 0, 0},                      // sizes TeX refuses
      {1 << 20, -655360, 0},
      {1 << 20, 1 << 27, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(scaleFixWord(c.fixWord, c.size), c.expected) << c.fixWord << " at " << c.size;
  }
}

// A small valid file: bc..ec with the given widths (in 1/16 design sizes), one height and one
// depth entry besides the zero ones.
std::vector<unsigned char> tinyTfm(int bc, int ec) {
  const int chars = ec - bc + 1;
  const int lh = 2, nw = 3, nh = 2, nd = 2, ni = 1, nl = 0, nk = 0, ne = 0, np = 0;
  const int lf = 6 + lh + chars + nw + nh + nd + ni + nl + nk + ne + np;
  std::vector<unsigned char> b;
  auto half = [&b](int v) {
    b.push_back(static_cast<unsigned char>(v >> 8));
    b.push_back(static_cast<unsigned char>(v & 255));
  };
  auto word = [&b](std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<unsigned char>(v >> s));
  };
  for (int v : {lf, lh, bc, ec, nw, nh, nd, ni, nl, nk, ne, np}) half(v);
  word(0x12345678);  // checksum
  word(10u << 20);   // design size 10pt
  for (int c = 0; c < chars; ++c) {
    // Every other character is missing (width index 0).
    if (c % 2 == 0) {
      word((1u << 24) | (1u << 20) | (1u << 16));  // width 1, height 1, depth 1
    } else {
      word(0);
    }
  }
  word(0);
  word(1u << 20);    // width: one design size
  word(1u << 19);    // an unused width
  word(0);
  word(7u << 17);    // height
  word(0);
  word(1u << 18);    // depth
  word(0);           // italic
  return b;
}

TEST(TfmFile, ReadsAHandMadeFile) {
  const std::vector<unsigned char> bytes = tinyTfm(65, 70);
  TfmMetrics m;
  ASSERT_TRUE(parseTfm(bytes.data(), bytes.size(), m));
  EXPECT_EQ(m.checksum, 0x12345678u);
  EXPECT_EQ(m.firstChar, 65);
  EXPECT_EQ(m.lastChar, 70);
  ASSERT_NE(m.find(65), nullptr);
  EXPECT_EQ(m.find(65)->width, 1 << 20);
  EXPECT_EQ(m.find(65)->height, 7 << 17);
  EXPECT_EQ(m.find(65)->depth, 1 << 18);
  EXPECT_EQ(m.find(66), nullptr);
  EXPECT_NE(m.find(69), nullptr);
  EXPECT_EQ(m.find(64), nullptr);
  EXPECT_EQ(m.find(71), nullptr);
  EXPECT_EQ(m.find(0xFFFFFFFFu), nullptr);

  // A font without characters: bc = ec + 1.
  const std::vector<unsigned char> empty = tinyTfm(10, 9);
  ASSERT_TRUE(parseTfm(empty.data(), empty.size(), m));
  EXPECT_TRUE(m.chars.empty());
  EXPECT_EQ(m.find(10), nullptr);
}

TEST(TfmFile, RefusesInconsistentFiles) {
  const std::vector<unsigned char> good = tinyTfm(65, 70);
  auto patched = [&good](std::size_t at, std::vector<unsigned char> bytes) {
    std::vector<unsigned char> b = good;
    for (std::size_t i = 0; i < bytes.size(); ++i) b[at + i] = bytes[i];
    return b;
  };
  const std::size_t charInfo = 4 * (6 + 2);
  const std::size_t widths = charInfo + 4 * 6;
  struct Case {
    const char* what;
    std::vector<unsigned char> bytes;
  } const cases[] = {
      {"lf one word too many", patched(0, {0, 23})},
      {"lf one word too few", patched(0, {0, 21})},
      {"negative length word", patched(0, {0x80, 22})},
      {"bc two past ec", patched(4, {0, 72})},
      {"ec past 255", patched(6, {1, 0})},
      {"header without design size", patched(2, {0, 1})},
      {"width index past the table", patched(charInfo, {3})},
      {"height index past the table", patched(charInfo + 1, {0x20})},
      {"depth index past the table", patched(charInfo + 1, {0x12})},
      {"width of 16 design sizes", patched(widths + 4, {0x01, 0, 0, 0})},
      {"design size below 1pt", patched(4 * 7, {0, 0x0F, 0xFF, 0xFF})},
      {"negative design size", patched(4 * 7, {0xFF, 0xF0, 0, 0})},
  };
  for (const Case& c : cases) {
    TfmMetrics m;
    m.firstChar = 99;
    EXPECT_FALSE(parseTfm(c.bytes.data(), c.bytes.size(), m)) << c.what;
    EXPECT_EQ(m.firstChar, 99) << c.what << ": a refused file leaves the result alone";
  }
  TfmMetrics m;
  EXPECT_TRUE(parseTfm(good.data(), good.size(), m));
  EXPECT_FALSE(parseTfm(nullptr, 0, m));
}

// Every cut of a real file is refused, read only inside its own bytes (a fresh allocation of
// exactly that size, so that AddressSanitizer sees any overrun).
TEST(TfmFile, EveryTruncationOfARealFileIsRefused) {
  const std::vector<unsigned char> bytes = texLiveTfm("cmmi10");
  for (std::size_t length = 0; length < bytes.size(); ++length) {
    std::vector<unsigned char> cut(bytes.begin(), bytes.begin() + static_cast<long>(length));
    TfmMetrics m;
    EXPECT_FALSE(parseTfm(cut.empty() ? nullptr : cut.data(), cut.size(), m)) << length;
  }
}

TEST(TfmFile, RandomCorruptionNeverReadsOutside) {
  const std::vector<unsigned char> bytes = texLiveTfm("cmr10");
  std::mt19937 random(13);
  int accepted = 0;
  for (int round = 0; round < 3000; ++round) {
    std::vector<unsigned char> damaged = bytes;
    const int hits = 1 + static_cast<int>(random() % 4);
    for (int k = 0; k < hits; ++k) {
      // Damage the length words more often: they steer every later read.
      const std::size_t limit = k == 0 ? 24 : damaged.size();
      damaged[random() % limit] = static_cast<unsigned char>(random());
    }
    damaged.resize(damaged.size() - random() % 8);
    TfmMetrics m;
    if (parseTfm(damaged.data(), damaged.size(), m)) {
      ++accepted;
      for (unsigned code = 0; code < 256; ++code) {
        if (const TfmMetrics::Char* c = m.find(code)) (void)scaleFixWord(c->width, 655360);
      }
    }
  }
  // Some damage is harmless (a changed checksum, a trimmed tail of padding), most is not.
  EXPECT_LT(accepted, 3000);
}

}  // namespace
}  // namespace zortest
