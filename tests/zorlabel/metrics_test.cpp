// The metrics object against the fonts' published metrics (AFM files), the shifted TeX font
// names, and the caching that keeps measuring from reopening files.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "font_metrics.h"
#include "support/afm.h"

using zorlabel::FontMetrics;
using zorlabel::FontRegistry;
using zorlabel_test::AfmFont;
using zorlabel_test::readAfm;

namespace {

using Metrics8 = FontMetrics<char, std::string>;
using Metrics16 = FontMetrics<char16_t, std::u16string>;
using FontInfo8 = zortex::FontInfoTemplate<char, std::string>;
using FontInfo16 = zortex::FontInfoTemplate<char16_t, std::u16string>;

FontInfo8 font8(const std::string& name, double size,
                zortex::TexFontWeightType weight = zortex::TexFontWeightNormal) {
  FontInfo8 f;
  f.setName(name);
  f.setSize(size);
  f.setWeight(weight);
  f.setAngle(zortex::TexFontAngleNormal);
  return f;
}

std::string one(int code) { return std::string(1, static_cast<char>(code)); }

// At 72 dpi a point is one unit, so a size of 1000 makes one unit a thousandth of an em: the
// widths come out in AFM units, rounded.
constexpr double kDpiUnitPerPoint = 72;
constexpr double kThousandUnitEm = 1000;

TEST(Metrics, PublishedAlphaWidths) {
  FontRegistry registry;
  Metrics8 metrics(registry, kDpiUnitPerPoint);
  FontInfo8 symbol = font8("Symbol", kThousandUnitEm);
  metrics.setFont(&symbol);
  EXPECT_EQ(metrics.getStringWidth(one(97)), 631);   // alpha
  EXPECT_EQ(metrics.getStringWidth(one(163)), 549);  // lessequal
  FontInfo8 cmmi = font8("zora_cmmi10", kThousandUnitEm);
  metrics.setFont(&cmmi);
  EXPECT_NEAR(metrics.getStringWidth(one(11)), 639, 1);  // alpha, 639.7 in the font program
  EXPECT_TRUE(metrics.error().empty()) << metrics.error();

  // At an ordinary size the em is 16 units (12 pt at 96 dpi): alpha is 0.631 em.
  Metrics8 screen(registry, 96);
  FontInfo8 small = font8("Symbol", 12);
  screen.setFont(&small);
  EXPECT_DOUBLE_EQ(screen.getPointScale(), 96.0 / 72.0);
  EXPECT_EQ(screen.getStringWidth(one(97)), static_cast<int>(std::lround(0.631 * 16)));
  EXPECT_EQ(screen.getStringWidth(one(97) + one(97) + one(97) + one(97)),
            static_cast<int>(std::lround(4 * 0.631 * 16)));
}

struct AfmCase {
  const char* fontName;
  std::string afmPath;
};

class WidthsAgreeWithAfm : public ::testing::TestWithParam<AfmCase> {};

// Every encoded character of the file, not just a sample.
TEST_P(WidthsAgreeWithAfm, EveryEncodedCharacter) {
  const AfmCase& c = GetParam();
  AfmFont afm = readAfm(c.afmPath);
  ASSERT_TRUE(afm.loaded) << c.afmPath;
  ASSERT_GT(afm.widthByCode.size(), 100u);
  FontRegistry registry;
  Metrics8 metrics(registry, kDpiUnitPerPoint);
  FontInfo8 font = font8(c.fontName, kThousandUnitEm);
  metrics.setFont(&font);
  ASSERT_TRUE(metrics.error().empty()) << metrics.error();
  for (const auto& entry : afm.widthByCode) {
    if (entry.first > 255) continue;
    EXPECT_NEAR(metrics.getStringWidth(one(entry.first)), entry.second, 1.0)
        << c.fontName << " code " << entry.first;
  }
  // Vertical metrics come from the font's bounding box for these Type 1 files.
  EXPECT_NEAR(metrics.getAscent(), afm.bboxTop, 1.0);
  EXPECT_NEAR(metrics.getDescent(), -afm.bboxBottom, 1.0);
  EXPECT_GE(metrics.getLineSpacing(), metrics.getAscent() + metrics.getDescent() - 1);
}

INSTANTIATE_TEST_SUITE_P(
    Fonts, WidthsAgreeWithAfm,
    ::testing::Values(AfmCase{"Symbol", zorlabel_test::symbolAfm()},
                      AfmCase{"zora_cmmi10", zorlabel_test::cmAfm("cmmi10")},
                      AfmCase{"zora_cmsy10", zorlabel_test::cmAfm("cmsy10")},
                      AfmCase{"zora_cmr10", zorlabel_test::cmAfm("cmr10")}),
    [](const ::testing::TestParamInfo<AfmCase>& info) {
      return std::string(info.param.fontName);
    });

// The shifted names reach positions 0..32 as 33..65 and 127 as 66, and nothing else.
TEST(Metrics, ShiftedTexFontPositions) {
  FontRegistry registry;
  for (const char* stem : {"cmmi10", "cmsy10", "cmr10"}) {
    AfmFont afm = readAfm(zorlabel_test::cmAfm(stem));
    ASSERT_TRUE(afm.loaded) << stem;
    std::string error;
    zorlabel::ResolvedFont* plain = registry.resolve(std::string("zora_") + stem, 1, 0, error);
    zorlabel::ResolvedFont* shifted = registry.resolve(std::string("zorb_") + stem, 1, 0, error);
    ASSERT_TRUE(plain && shifted) << error;
    Metrics8 metrics(registry, kDpiUnitPerPoint);
    FontInfo8 font = font8(std::string("zorb_") + stem, kThousandUnitEm);
    metrics.setFont(&font);
    for (int code = 33; code <= 66; ++code) {
      const int position = code == 66 ? 127 : code - 33;
      EXPECT_NEAR(metrics.getStringWidth(one(code)), afm.widthByCode.at(position), 1.0)
          << stem << " code " << code;
      EXPECT_EQ(registry.glyph(*shifted, static_cast<char32_t>(code)).index,
                registry.glyph(*plain, static_cast<char32_t>(position)).index)
          << stem << " code " << code;
      EXPECT_NE(registry.glyph(*shifted, static_cast<char32_t>(code)).index, 0u);
    }
    // Codes outside the shifted range select no glyph.
    for (int code : {0, 32, 67, 97, 127}) {
      EXPECT_EQ(registry.glyph(*shifted, static_cast<char32_t>(code)).index, 0u) << code;
    }
  }
}

TEST(Metrics, InterpreterSymbolChoicesLandOnTheRightGlyphs) {
  // The glyphs the interpreter asks for in TeX-font mode (\alpha -> 44 of zorb_cmmi10,
  // \omega -> 33 of zora_cmmi10, \Gamma -> 33 of zorb_cmr10, \spadesuit -> 66 of zorb_cmsy10,
  // \nabla -> 114 of zora_cmsy10) have the AFM widths of those symbols.
  struct Case {
    const char* font;
    int code;
    double width;
  };
  const Case cases[] = {{"zorb_cmmi10", 44, 639}, {"zora_cmmi10", 33, 622}, {"zorb_cmr10", 33, 625},
                        {"zorb_cmsy10", 66, 777}, {"zora_cmsy10", 114, 833}};
  FontRegistry registry;
  Metrics8 metrics(registry, kDpiUnitPerPoint);
  for (const Case& c : cases) {
    FontInfo8 font = font8(c.font, kThousandUnitEm);
    metrics.setFont(&font);
    EXPECT_NEAR(metrics.getStringWidth(one(c.code)), c.width, 1.0) << c.font << " " << c.code;
  }
}

TEST(Metrics, WideInstanceMeasuresUnits) {
  FontRegistry registry;
  Metrics16 metrics(registry, kDpiUnitPerPoint);
  FontInfo16 symbol;
  symbol.setName(u"Symbol");
  symbol.setSize(kThousandUnitEm);
  metrics.setFont(&symbol);
  EXPECT_EQ(metrics.getStringWidth(u"a"), 631);
  FontInfo16 shifted;
  shifted.setName(u"zorb_cmmi10");
  shifted.setSize(kThousandUnitEm);
  metrics.setFont(&shifted);
  EXPECT_NEAR(metrics.getStringWidth(std::u16string(1, char16_t{44})), 639, 1);
  // A Unicode font measures code points above 255 (serif has alpha at U+03B1).
  FontInfo16 serif;
  serif.setName(u"serif");
  serif.setSize(kThousandUnitEm);
  metrics.setFont(&serif);
  EXPECT_GT(metrics.getStringWidth(u"\u03b1"), 300);
  EXPECT_NEAR(metrics.getStringWidth(u"\u03b1\u03b1"), 2 * metrics.getStringWidth(u"\u03b1"), 1);
}

TEST(Metrics, QueriesFollowTheLatestFont) {
  FontRegistry registry;
  Metrics8 metrics(registry, kDpiUnitPerPoint);
  FontInfo8 symbol = font8("Symbol", kThousandUnitEm);
  FontInfo8 cmr = font8("zora_cmr10", kThousandUnitEm);
  FontInfo8 halfSymbol = font8("Symbol", kThousandUnitEm / 2);
  metrics.setFont(&symbol);
  const int symbolAscent = metrics.getAscent();
  const int symbolWidth = metrics.getStringWidth("a");
  metrics.setFont(&cmr);
  EXPECT_NE(metrics.getAscent(), symbolAscent);
  EXPECT_EQ(metrics.getStringWidth("a"), 500);  // cmr10 'a'
  metrics.setFont(&halfSymbol);
  EXPECT_NEAR(metrics.getStringWidth("a"), symbolWidth / 2.0, 1.0);
  EXPECT_NEAR(metrics.getAscent(), symbolAscent / 2.0, 1.0);
  metrics.setFont(&symbol);
  EXPECT_EQ(metrics.getAscent(), symbolAscent);
  EXPECT_EQ(metrics.getStringWidth("a"), symbolWidth);
}

TEST(Metrics, CapLineLiesBelowTheAscentAndAboveTheBaseline) {
  FontRegistry registry;
  Metrics8 metrics(registry, kDpiUnitPerPoint);
  FontInfo8 sans = font8("DejaVu Sans", kThousandUnitEm);
  metrics.setFont(&sans);
  ASSERT_TRUE(metrics.error().empty()) << metrics.error();
  // The interpreter reads |height - descent| as the cap line: DejaVu Sans states a cap height
  // of 1493/2048 em.
  EXPECT_NEAR(std::abs(metrics.getHeight() - metrics.getDescent()), 1493.0 / 2048 * 1000, 1);
  EXPECT_LT(std::abs(metrics.getHeight() - metrics.getDescent()), metrics.getAscent());
}

TEST(Metrics, StylesComeFromStyledFacesOrAreMadeUp) {
  FontRegistry registry;
  std::string error;
  zorlabel::ResolvedFont* regular = registry.resolve("DejaVu Sans", 1, 0, error);
  zorlabel::ResolvedFont* bold = registry.resolve("DejaVu Sans", 3, 0, error);
  zorlabel::ResolvedFont* italic = registry.resolve("DejaVu Sans", 1, 1, error);
  ASSERT_TRUE(regular && bold && italic) << error;
  EXPECT_FALSE(regular->synthesizeBold || regular->synthesizeOblique);
  // A style the family has comes from its own file; one it lacks is made when drawing.
  EXPECT_NE(bold->file != regular->file, bold->synthesizeBold) << bold->file;
  EXPECT_NE(italic->file != regular->file, italic->synthesizeOblique) << italic->file;
  EXPECT_FALSE(bold->synthesizeOblique);
  EXPECT_FALSE(italic->synthesizeBold);
  // The symbol font has no bold and no slant: both are made up, the measured widths stay.
  zorlabel::ResolvedFont* boldSymbol = registry.resolve("Symbol", 3, 2, error);
  ASSERT_TRUE(boldSymbol) << error;
  EXPECT_TRUE(boldSymbol->synthesizeBold);
  EXPECT_TRUE(boldSymbol->synthesizeOblique);
  EXPECT_EQ(boldSymbol->face, registry.resolve("Symbol", 1, 0, error)->face);
  Metrics8 metrics(registry, kDpiUnitPerPoint);
  FontInfo8 symbolBold = font8("Symbol", kThousandUnitEm, zortex::TexFontWeightBold);
  metrics.setFont(&symbolBold);
  EXPECT_EQ(metrics.getStringWidth("a"), 631);
}

TEST(Metrics, MissingFontIsReportedAndMeasuredWithTheFallback) {
  FontRegistry registry;
  Metrics8 metrics(registry, kDpiUnitPerPoint);
  FontInfo8 missing = font8("No Such Family Zq", 20);
  metrics.setFont(&missing);
  EXPECT_NE(metrics.error().find("No Such Family Zq"), std::string::npos) << metrics.error();
  EXPECT_GT(metrics.getAscent(), 0);
  EXPECT_GT(metrics.getStringWidth("abc"), 0);
  // Generic names and configured aliases are not "missing".
  Metrics8 other(registry, kDpiUnitPerPoint);
  for (const char* name : {"serif", "sans-serif", "monospace", "DejaVu Serif"}) {
    FontInfo8 f = font8(name, 20);
    other.setFont(&f);
  }
  EXPECT_TRUE(other.error().empty()) << other.error();
}

TEST(Metrics, DegenerateSizesMeasureNothing) {
  FontRegistry registry;
  Metrics8 metrics(registry, kDpiUnitPerPoint);
  for (double size : {0.0, -12.0, std::nan(""), 1e300}) {
    FontInfo8 f = font8("Symbol", size);
    metrics.setFont(&f);
    const int width = metrics.getStringWidth(std::string(1000, 'a'));
    EXPECT_GE(width, 0) << size;
    EXPECT_LE(width, 1 << 28) << size;
    EXPECT_GE(metrics.getAscent(), 0) << size;
  }
}

TEST(Metrics, MeasuringAgainOpensNoFilesAndLooksNothingUp) {
  FontRegistry registry;
  Metrics8 metrics(registry, kDpiUnitPerPoint);
  FontInfo8 fonts[] = {font8("serif", 12), font8("Symbol", 12), font8("zora_cmmi10", 12),
                       font8("zorb_cmmi10", 9), font8("serif", 9)};
  for (FontInfo8& f : fonts) {
    metrics.setFont(&f);
    metrics.getStringWidth("abc");
  }
  const int opened = registry.filesOpened();
  const int lookups = registry.lookups();
  // The plain and shifted cmmi10 share one open file.
  EXPECT_EQ(opened, 3);
  for (int round = 0; round < 50; ++round) {
    for (FontInfo8& f : fonts) {
      metrics.setFont(&f);
      metrics.getAscent();
      metrics.getStringWidth("abcdef");
    }
  }
  EXPECT_EQ(registry.filesOpened(), opened);
  EXPECT_EQ(registry.lookups(), lookups);
}

}  // namespace
