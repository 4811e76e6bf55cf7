// Ordinary labels lay out without heap allocation apart from what the drawing package hands to
// the caller: each item, its font description, its own copy of the text, and the font name when
// it is too long for the string's inline buffer. This executable replaces the global operator
// new to count every allocation made while a label is measured or drawn; the collaborators here
// allocate nothing themselves.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "support/allocation_counter.h"
#include "tex/support/fakes.h"
#include "zortex/zortex.h"

namespace zortex {
namespace {

using zor_test::countAllocations;

template <class CharT, class String>
class QuietMetrics : public AbstractFontMetricsTemplate<CharT, String> {
 public:
  double size = 10.0;
  void setFont(FontInfoTemplate<CharT, String>* font) override { size = font->getPointSize(); }
  double getPointScale() override { return 1.0; }
  int getHeight() override { return static_cast<int>(size * 0.9); }
  int getDescent() override { return static_cast<int>(size * 0.2); }
  int getStringWidth(const String& text) override {
    return static_cast<int>(text.size()) * static_cast<int>(size * 0.6);
  }
  int getAscent() override { return static_cast<int>(size * 0.8); }
  int getLineSpacing() override { return static_cast<int>(size * 1.2); }
};

template <class CharT, class String>
struct Host {
  QuietMetrics<CharT, String> metrics;
  testing::FakeStrUtil<CharT, String> strUtil;
  testing::RecordingWarner<CharT> warner;
  FontInfoTemplate<CharT, String> font;
  ZorTexParserTemplate<CharT, String> parser;
  std::vector<String> text;
  std::vector<CharT*> lines;
  bool failed = false;

  Host(bool useTexFonts, const char* fontName) : parser(&strUtil, &warner, useTexFonts) {
    font.setName(widen(fontName));
    font.setSize(10.0);
    font.setWeight(TexFontWeightNormal);
    font.setAngle(TexFontAngleNormal);
  }

  static String widen(const std::string& s) {
    String out;
    for (unsigned char c : s) out.push_back(static_cast<CharT>(c));
    return out;
  }

  void setLines(const std::vector<std::string>& markup) {
    text.clear();
    for (const std::string& line : markup) text.push_back(widen(line));
    lines.clear();
    for (String& line : text) lines.push_back(&line[0]);
  }

  int count() const { return static_cast<int>(lines.size()); }

  long extentAllocations() {
    TexRect rect;
    return countAllocations([&] {
      parser.GetZorTexExtent(&metrics, lines.data(), count(), true, &font, TexHorzAlignCenter,
                             TexVertAlignMiddle, &failed, 30.0, &rect);
    });
  }

  // Allocations of a measuring and a drawing pass, and the number the package accounts for.
  void packageAllocations(long* made, long* expected, int* items) {
    TexPackageTemplate<CharT, String>* package = nullptr;
    TexReal_point3 anchor{100.0, 50.0, 0.0};
    *made = countAllocations([&] {
      parser.CreateZorTexPackageForDrawing(lines.data(), count(), true, &metrics, &font,
                                           TexHorzAlignCenter, TexVertAlignTop, &failed, 15.0,
                                           &anchor, &package);
    });
    const std::size_t inlineName = String().capacity();
    *expected = 0;
    *items = 0;
    for (auto* item = package; item != nullptr; item = item->next) {
      ++*items;
      *expected += 2;  // the item and its font description
      if (item->ownsText) ++*expected;
      if (item->fontInfo->getName().size() > inlineName) ++*expected;
    }
    parser.DestroyZorTexPackage(package);
  }
};

// Five groups open at the deepest point (the root, three braces and a script), symbols, style,
// size, font name and colour changes, a new line inside a line, and 25 lines in all.
std::vector<std::string> ordinaryLabel() {
  std::vector<std::string> lines = {
      "{\\bf Bold {\\it italic {\\color{red}red x^2 and y_{ij}}}} back to "
      "\\color[rgb]{0.2 0.4 0.6}plain",
  };
  for (int i = 1; i < 25; ++i) {
    lines.push_back("Line " + std::to_string(i) +
                    ": \\alpha \\leq \\beta, {\\fontsize{14}large text in a longer run} "
                    "\\fontname{A Rather Long Family Name}named\\newline second part x_{i}^{2}");
  }
  return lines;
}

TEST(Allocations, MeasuringAnOrdinaryLabelAllocatesNothing) {
  Host<char, std::string> host(false, "Helvetica");
  host.setLines(ordinaryLabel());
  // Not even the first call: the parser reserves its working strings when it is built.
  EXPECT_EQ(host.extentAllocations(), 0);
  EXPECT_FALSE(host.failed);
  EXPECT_TRUE(host.warner.records.empty());
}

TEST(Allocations, DrawingAnOrdinaryLabelAllocatesOnlyThePackage) {
  Host<char, std::string> host(false, "Helvetica");
  host.setLines(ordinaryLabel());
  long made = 0;
  long expected = 0;
  int items = 0;
  host.packageAllocations(&made, &expected, &items);
  EXPECT_FALSE(host.failed);
  EXPECT_GT(items, 25 * 4);
  EXPECT_GT(expected, 3 * items);  // some items carry the long font name
  EXPECT_EQ(made, expected);
}

TEST(Allocations, ValidatingAllocatesNothing) {
  Host<char, std::string> host(false, "Helvetica");
  host.setLines(ordinaryLabel());
  int result = -2;
  EXPECT_EQ(countAllocations(
                [&] { result = host.parser.ValidateStrings(host.lines.data(), host.count()); }),
            0);
  EXPECT_EQ(result, 0);
}

TEST(Allocations, WideLabelsAllocateOnlyThePackageToo) {
  // The caller's font description hands its name out as a copy, so the base font name here is
  // short enough for the string's inline buffer.
  Host<char16_t, std::u16string> host(true, "Arial");
  host.setLines(ordinaryLabel());
  EXPECT_EQ(host.extentAllocations(), 0);
  long made = 0;
  long expected = 0;
  int items = 0;
  host.packageAllocations(&made, &expected, &items);
  EXPECT_FALSE(host.failed);
  EXPECT_GT(items, 25 * 4);
  EXPECT_EQ(made, expected);
}

TEST(Allocations, OnlyGroupsBeyondTheFifthAreAllocated) {
  Host<char, std::string> host(false, "Helvetica");
  host.setLines({"{{{{x}}}}"});  // five open groups with the root
  EXPECT_EQ(host.extentAllocations(), 0);
  host.setLines({"{{{{{x}}}}}"});
  EXPECT_EQ(host.extentAllocations(), 1);
  host.setLines({"{{{{{{{x}}}}}}}", "{{{{{y}}}}}"});
  EXPECT_EQ(host.extentAllocations(), 4);
}

TEST(Allocations, LabelsBeyondTwentyFiveLinesAllocateTheirLineTable) {
  Host<char, std::string> host(false, "Helvetica");
  host.setLines(std::vector<std::string>(25, "x^2"));
  EXPECT_EQ(host.extentAllocations(), 0);
  host.setLines(std::vector<std::string>(26, "x^2"));
  EXPECT_EQ(host.extentAllocations(), 3);  // widths, advances, baselines
}

}  // namespace
}  // namespace zortex
