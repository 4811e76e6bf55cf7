// The metrics object on the interpreter's hot path: once the fonts and characters of a label
// have been seen, selecting those fonts again and measuring text allocate nothing, and a font
// found again among the remembered ones answers exactly as a fresh resolution would.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "font_metrics.h"
#include "support/allocation_counter.h"

namespace {

using zorlabel::FontMetrics;
using zorlabel::FontRegistry;

template <class CharT>
using Str = std::basic_string<CharT>;

template <class CharT>
zortex::FontInfoTemplate<CharT, Str<CharT>> fontInfo(const std::string& name, double size,
                                                     zortex::TexFontWeightType weight) {
  zortex::FontInfoTemplate<CharT, Str<CharT>> f;
  f.setName(Str<CharT>(name.begin(), name.end()));
  f.setSize(size);
  f.setWeight(weight);
  f.setAngle(zortex::TexFontAngleNormal);
  return f;
}

// Names short enough for the string's own inline buffer in both widths: FontInfo::getName
// returns a copy, so a longer name costs an allocation in the interface itself, before the
// metrics object sees it.
template <class CharT>
void checkHotPathAllocatesNothing() {
  FontRegistry registry;
  FontMetrics<CharT, Str<CharT>> metrics(registry, 96);
  auto serif = fontInfo<CharT>("serif", 12, zortex::TexFontWeightNormal);
  auto script = fontInfo<CharT>("serif", 8.4, zortex::TexFontWeightNormal);
  auto bold = fontInfo<CharT>("serif", 12, zortex::TexFontWeightBold);
  auto symbol = fontInfo<CharT>("Symbol", 12, zortex::TexFontWeightNormal);
  const std::string ascii = "Voltage [mV] at T = 300 K, x_i^2";
  const Str<CharT> text(ascii.begin(), ascii.end());
  const Str<CharT> accented(1, static_cast<CharT>(0xE9));
  const auto label = [&] {
    int sum = 0;
    for (auto* font : {&serif, &script, &bold, &symbol, &serif}) {
      metrics.setFont(font);
      sum += metrics.getStringWidth(text) + metrics.getStringWidth(accented);
      sum += metrics.getAscent() + metrics.getDescent() + metrics.getHeight() +
             metrics.getLineSpacing();
      for (CharT c : text) sum += metrics.getStringWidth(Str<CharT>(1, c));
    }
    return sum;
  };
  const int first = label();  // resolves the fonts and loads the glyphs
  ASSERT_TRUE(metrics.error().empty()) << metrics.error();
  int again = 0;
  EXPECT_EQ(zor_test::countAllocations([&] { again = label(); }), 0);
  EXPECT_EQ(again, first);
}

TEST(MetricsAllocation, NarrowHotPathAllocatesNothing) { checkHotPathAllocatesNothing<char>(); }
TEST(MetricsAllocation, WideHotPathAllocatesNothing) { checkHotPathAllocatesNothing<char16_t>(); }

// A sequence of selections that revisits fonts, sizes, weights and angles: the object that
// remembers its selections gives, after every step, the answers of an object that has never
// seen that font before.
TEST(MetricsAllocation, RememberedFontsAnswerAsFreshOnes) {
  struct Step {
    const char* name;
    double size;
    zortex::TexFontWeightType weight;
    zortex::TexFontAngleType angle;
  };
  const Step steps[] = {
      {"serif", 12, zortex::TexFontWeightNormal, zortex::TexFontAngleNormal},
      {"serif", 24, zortex::TexFontWeightNormal, zortex::TexFontAngleNormal},
      {"serif", 12, zortex::TexFontWeightBold, zortex::TexFontAngleNormal},
      {"serif", 12, zortex::TexFontWeightNormal, zortex::TexFontAngleItalic},
      {"DejaVu Sans", 12, zortex::TexFontWeightNormal, zortex::TexFontAngleNormal},
      {"Symbol", 12, zortex::TexFontWeightNormal, zortex::TexFontAngleNormal},
      {"serif", 12, zortex::TexFontWeightNormal, zortex::TexFontAngleNormal},
      {"serif", 24, zortex::TexFontWeightNormal, zortex::TexFontAngleNormal},
      {"DejaVu Sans", 12, zortex::TexFontWeightNormal, zortex::TexFontAngleNormal},
      {"serif", 12, zortex::TexFontWeightBold, zortex::TexFontAngleNormal},
      {"serif", 12.5, zortex::TexFontWeightNormal, zortex::TexFontAngleNormal},
  };
  const std::string text = "Wide MW glyphs, a\xe9 and i";
  FontRegistry registry;
  FontMetrics<char, std::string> remembering(registry, 96);
  for (const Step& step : steps) {
    SCOPED_TRACE(std::string(step.name) + " " + std::to_string(step.size));
    auto font = fontInfo<char>(step.name, step.size, step.weight);
    font.setAngle(step.angle);
    FontMetrics<char, std::string> fresh(registry, 96);
    remembering.setFont(&font);
    fresh.setFont(&font);
    EXPECT_EQ(remembering.getStringWidth(text), fresh.getStringWidth(text));
    EXPECT_EQ(remembering.getAscent(), fresh.getAscent());
    EXPECT_EQ(remembering.getDescent(), fresh.getDescent());
    EXPECT_EQ(remembering.getHeight(), fresh.getHeight());
    EXPECT_EQ(remembering.getLineSpacing(), fresh.getLineSpacing());
    EXPECT_EQ(remembering.core().font(), fresh.core().font());
  }
}

}  // namespace
