// The Type 1 side of LaTeX labels: the glyph each character code of a TeX font selects in the
// outline the library names for it, through the outline's own encoding or the encoding file's
// glyph names, with the map's slant and extension.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/run_tool.h"
#include "type1_fonts.h"

namespace {

using zorlabel::Type1Fonts;
using zorlatex::GlyphFont;

std::string outline(const std::string& file) {
  return std::string(ZOR_BUILD_ROOT) + "/sys/fonts/type1/" + file;
}

GlyphFont fontDrawnBy(const std::string& name, const std::string& file,
                      std::vector<std::string> glyphNames = {}) {
  GlyphFont font;
  font.name = name;
  font.scaledSize = font.designSize = 655360;
  font.hasMetrics = true;
  font.outlineFile = outline(file);
  font.glyphNames = std::move(glyphNames);
  font.hasOutline = true;
  return font;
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
    const zorlabel::Type1Font* font =
        fonts.find(fontDrawnBy(c.font, std::string(c.font) + ".pfb"), error);
    ASSERT_NE(font, nullptr) << c.font << ": " << error;
    EXPECT_NE(font->glyphs[c.code], 0u) << c.font << " " << c.code;
    EXPECT_EQ(font->glyphs[c.code], glyphNamed(*font, c.glyph)) << c.font << " " << c.code;
  }
}

TEST(LatexFonts, GlyphNamesSlantAndExtensionFromTheLibrary) {
  Type1Fonts fonts;
  std::string error;
  std::vector<std::string> names(256);
  names[1] = "B";
  names[2] = "A";
  GlyphFont swapped = fontDrawnBy("swapped", "cmr10.pfb", names);
  swapped.slant = 0.25;
  swapped.extend = 1.1;
  const zorlabel::Type1Font* font = fonts.find(swapped, error);
  ASSERT_NE(font, nullptr) << error;
  EXPECT_EQ(font->glyphs[1], glyphNamed(*font, "B"));
  EXPECT_EQ(font->glyphs[2], glyphNamed(*font, "A"));
  EXPECT_EQ(font->glyphs['A'], 0u) << "codes the encoding leaves out have no glyph";
  EXPECT_DOUBLE_EQ(font->slant, 0.25);
  EXPECT_DOUBLE_EQ(font->extend, 1.1);
  // The same outline under its own encoding is another font on the same face.
  const zorlabel::Type1Font* plain = fonts.find(fontDrawnBy("cmr10", "cmr10.pfb"), error);
  ASSERT_NE(plain, nullptr) << error;
  EXPECT_EQ(plain->face, font->face);
  EXPECT_EQ(plain->glyphs['A'], glyphNamed(*plain, "A"));
}

TEST(LatexFonts, FontsThatCannotBeDrawnSayWhy) {
  Type1Fonts fonts;
  std::string error;
  GlyphFont none;
  none.name = "logo10";
  EXPECT_EQ(fonts.find(none, error), nullptr);
  EXPECT_NE(error.find("no outline for the font logo10"), std::string::npos) << error;

  GlyphFont badEncoding = fontDrawnBy("badenc", "cmr10.pfb");
  badEncoding.hasOutline = false;
  EXPECT_EQ(fonts.find(badEncoding, error), nullptr);
  EXPECT_NE(error.find("encoding"), std::string::npos) << error;

  zorlabel_test::TempDir dir;
  const std::string bogus = dir.file("bogus.pfb");
  std::ofstream(bogus) << "not an outline";
  GlyphFont unreadable = fontDrawnBy("bogus", "");
  unreadable.outlineFile = bogus;
  EXPECT_EQ(fonts.find(unreadable, error), nullptr);
  EXPECT_NE(error.find(bogus), std::string::npos) << error;
  // The answer is remembered by name.
  EXPECT_EQ(fonts.find(fontDrawnBy("bogus", "cmr10.pfb"), error), nullptr);
}

}  // namespace
