// The Type 1 side of LaTeX labels: lines of TeX Live's font map, encoding files, and the glyph
// each character code of a TeX font selects in the font that draws it.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "encoding_file.h"
#include "font_map.h"
#include "kpsewhich.h"
#include "support/run_tool.h"
#include "type1_fonts.h"

namespace {

using zorlabel::EncodingVector;
using zorlabel::FontMap;
using zorlabel::FontMapEntry;
using zorlabel::parseEncodingFile;
using zorlabel::parseFontMapLine;
using zorlabel::Type1Fonts;
using zorlabel_test::TempDir;

TEST(LatexFonts, ReadsFontMapLines) {
  struct Case {
    const char* line;
    bool ok;
    const char* tex;
    const char* ps;
    const char* font;
    const char* encoding;
    double slant;
    double extend;
  } const cases[] = {
      {"cmr10 CMR10 <cmr10.pfb", true, "cmr10", "CMR10", "cmr10.pfb", "", 0, 1},
      {"ptmro8r NimbusRomNo9L-Regu \" .167 SlantFont TeXBase1Encoding ReEncodeFont \" <8r.enc "
       "<utmr8a.pfb",
       true, "ptmro8r", "NimbusRomNo9L-Regu", "utmr8a.pfb", "8r.enc", 0.167, 1},
      {"pncrn8r NewCenturySchlbk-Roma \"TeXBase1Encoding ReEncodeFont .82 ExtendFont\" <8r.enc "
       "<uncr8a.pfb",
       true, "pncrn8r", "NewCenturySchlbk-Roma", "uncr8a.pfb", "8r.enc", 0, 0.82},
      // "<[" and "<<" forms, a space after '<', files before the quoted instructions.
      {"foo Foo-Regular <[foo.enc << foo.pfb", true, "foo", "Foo-Regular", "foo.pfb", "foo.enc", 0,
       1},
      {"bar 4 Bar <bar.pfb \"-.2 SlantFont\"", true, "bar", "Bar", "bar.pfb", "", -0.2, 1},
      // A font the printer has: no file at all.
      {"ptmr7t Times-Roman", true, "ptmr7t", "Times-Roman", "", "", 0, 1},
      {"% comment", false, "", "", "", "", 0, 1},
      {"", false, "", "", "", "", 0, 1},
      {"   ", false, "", "", "", "", 0, 1},
      {"baz Baz \"unclosed SlantFont <baz.pfb", false, "", "", "", "", 0, 1},
  };
  for (const Case& c : cases) {
    FontMapEntry e;
    ASSERT_EQ(parseFontMapLine(c.line, e), c.ok) << c.line;
    if (!c.ok) continue;
    EXPECT_EQ(e.texName, c.tex) << c.line;
    EXPECT_EQ(e.psName, c.ps) << c.line;
    EXPECT_EQ(e.fontFile, c.font) << c.line;
    EXPECT_EQ(e.encodingFile, c.encoding) << c.line;
    EXPECT_DOUBLE_EQ(e.slant, c.slant) << c.line;
    EXPECT_DOUBLE_EQ(e.extend, c.extend) << c.line;
  }
  FontMap map;
  std::istringstream text("a A <a.pfb\n% x\nb B <b.pfb\na Other <other.pfb\n");
  map.read(text);
  EXPECT_EQ(map.size(), 2u);
  ASSERT_NE(map.find("a"), nullptr);
  EXPECT_EQ(map.find("a")->fontFile, "a.pfb") << "the first entry of a name wins";
  EXPECT_EQ(map.find("c"), nullptr);
}

TEST(LatexFonts, ReadsEncodingFiles) {
  const std::string path = zorlabel::kpsewhich("8r.enc");
  ASSERT_FALSE(path.empty());
  std::ifstream in(path);
  EncodingVector names;
  ASSERT_TRUE(parseEncodingFile(in, names));
  EXPECT_EQ(names[65], "A");
  EXPECT_EQ(names[32], "space");
  EXPECT_EQ(names[0], "");  // .notdef

  std::istringstream shortVector("/E [ /a /.notdef % /commented\n /b ] def");
  ASSERT_TRUE(parseEncodingFile(shortVector, names));
  EXPECT_EQ(names[0], "a");
  EXPECT_EQ(names[1], "");
  EXPECT_EQ(names[2], "b");
  EXPECT_EQ(names[3], "");

  std::string tooLong = "/E [";
  for (int k = 0; k < 257; ++k) tooLong += " /g" + std::to_string(k);
  std::istringstream longVector(tooLong + " ] def");
  EXPECT_FALSE(parseEncodingFile(longVector, names));
  std::istringstream noVector("/E def");
  EXPECT_FALSE(parseEncodingFile(noVector, names));
  std::istringstream unclosed("/E [ /a /b");
  EXPECT_FALSE(parseEncodingFile(unclosed, names));
}

FT_UInt glyphNamed(const zorlabel::Type1Font& font, const char* name) {
  return FT_Get_Name_Index(font.face, const_cast<FT_String*>(name));
}

TEST(LatexFonts, BuiltInEncodingOfTeXLiveFonts) {
  Type1Fonts fonts;
  std::string error;
  // The built-in encodings put cmr10's Greek capitals and ligatures where TeX's OT1 has them,
  // and msbm10's blackboard R at the code of R.
  const struct {
    const char* font;
    unsigned code;
    const char* glyph;
  } cases[] = {
      {"cmr10", 'A', "A"},   {"cmr10", 0, "Gamma"},   {"cmr10", 12, "fi"},
      {"cmmi10", 11, "alpha"}, {"cmex10", 80, "summationtext"}, {"msbm10", 'R', "R"},
      {"cmsy10", 112, "radical"},
  };
  for (const auto& c : cases) {
    const zorlabel::Type1Font* font = fonts.find(c.font, error);
    ASSERT_NE(font, nullptr) << c.font << ": " << error;
    EXPECT_NE(font->glyphs[c.code], 0u) << c.font << " " << c.code;
    EXPECT_EQ(font->glyphs[c.code], glyphNamed(*font, c.glyph)) << c.font << " " << c.code;
  }
  EXPECT_EQ(fonts.find("nosuchfont10", error), nullptr);
  EXPECT_NE(error.find("nosuchfont10"), std::string::npos) << error;
}

TEST(LatexFonts, EncodingFileAndSlantFromTheMap) {
  TempDir dir;
  const std::string encoding = dir.file("swap.enc");
  std::ofstream(encoding) << "/Swap [ /.notdef /B /A ] def\n";
  const std::string map = dir.file("test.map");
  std::ofstream(map) << "swapped CMR10 \" .25 SlantFont 1.1 ExtendFont \" <" << encoding
                     << " <cmr10.pfb\n"
                     << "nofile Times-Roman\n"
                     << "missing Missing <nosuchfile.pfb\n";
  Type1Fonts fonts(map);
  std::string error;
  const zorlabel::Type1Font* font = fonts.find("swapped", error);
  ASSERT_NE(font, nullptr) << error;
  EXPECT_EQ(font->glyphs[1], glyphNamed(*font, "B"));
  EXPECT_EQ(font->glyphs[2], glyphNamed(*font, "A"));
  EXPECT_EQ(font->glyphs['A'], 0u) << "codes the encoding leaves out have no glyph";
  EXPECT_DOUBLE_EQ(font->slant, 0.25);
  EXPECT_DOUBLE_EQ(font->extend, 1.1);
  EXPECT_EQ(fonts.find("nofile", error), nullptr);
  EXPECT_NE(error.find("no font file"), std::string::npos) << error;
  EXPECT_EQ(fonts.find("missing", error), nullptr);
  EXPECT_NE(error.find("nosuchfile.pfb"), std::string::npos) << error;
  EXPECT_EQ(fonts.find("cmr10", error), nullptr) << "only the given map is read";
}

TEST(LatexFonts, KpsewhichTakesNamesLiterally) {
  EXPECT_FALSE(zorlabel::kpsewhich("cmr10.tfm").empty());
  EXPECT_TRUE(zorlabel::kpsewhich("--version").empty());
  EXPECT_TRUE(zorlabel::kpsewhich("cmr10.tfm; echo x").empty());
  EXPECT_TRUE(zorlabel::kpsewhich("").empty());
}

}  // namespace
