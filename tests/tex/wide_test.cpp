// The 16-bit instance: its symbol modes, one unit per character, its argument formats, warnings
// with 16-bit text, and vertical alignment without the first line's correction. Where the two
// instances should agree, the 8-bit instance is run beside it on the same label.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tex/support/fakes.h"
#include "zortex/zortex.h"

namespace zortex {
namespace {

using testing::FakeMetrics;
using testing::FakeStrUtil;
using testing::RecordingWarner;

// One item, with text and font name held as 16-bit units whatever the instance.
struct Item {
  std::u16string text;
  std::u16string font;
  double size;
  int weight;
  int angle;
  bool hasColor;
  double red, green, blue;
  int x, y;
  bool ownsText;

  bool operator==(const Item& o) const {
    // The colour components mean something only when the run has a colour.
    const bool sameColour =
        hasColor == o.hasColor && (!hasColor || (red == o.red && green == o.green && blue == o.blue));
    return text == o.text && font == o.font && size == o.size && weight == o.weight &&
           angle == o.angle && sameColour && x == o.x && y == o.y && ownsText == o.ownsText;
  }
};

std::ostream& operator<<(std::ostream& os, const Item& i) {
  os << "{text";
  for (char16_t c : i.text) os << ' ' << std::hex << static_cast<unsigned>(c) << std::dec;
  return os << " font " << testing::narrow(i.font) << " size " << i.size << " weight " << i.weight
            << " angle " << i.angle << " colour " << i.hasColor << " " << i.red << "," << i.green
            << "," << i.blue << " at " << i.x << "," << i.y << "}";
}

template <class CharT>
std::u16string toWide(const std::basic_string<CharT>& s) {
  std::u16string out;
  for (CharT c : s) {
    out.push_back(static_cast<char16_t>(static_cast<typename std::make_unsigned<CharT>::type>(c)));
  }
  return out;
}

// Labels are written once as 16-bit text; the 8-bit instance gets them byte for unit (they are
// ASCII wherever both instances run them).
template <class CharT>
std::basic_string<CharT> fromWide(const std::u16string& s) {
  std::basic_string<CharT> out;
  for (char16_t c : s) out.push_back(static_cast<CharT>(c));
  return out;
}

template <class CharT>
class Harness {
 public:
  using String = std::basic_string<CharT>;
  using Parser = ZorTexParserTemplate<CharT, String>;
  using Package = TexPackageTemplate<CharT, String>;

  explicit Harness(bool useTexFonts) : parser(&strUtil, &warner, useTexFonts) {
    font.setName(fromWide<CharT>(u"Helvetica"));
    font.setSize(10);
    font.setWeight(TexFontWeightNormal);
    font.setAngle(TexFontAngleNormal);
  }
  ~Harness() { parser.DestroyZorTexPackage(package); }

  std::vector<Item> draw(const std::vector<std::u16string>& text,
                         TexTextVertAlign v = TexVertAlignBaseline) {
    setLines(text);
    parser.DestroyZorTexPackage(package);
    package = nullptr;
    failed = false;
    TexReal_point3 anchor{0, 0, 0};
    int result = parser.CreateZorTexPackageForDrawing(pointers_.data(), count(), true, &metrics,
                                                      &font, TexHorzAlignLeft, v, &failed, 0.0,
                                                      &anchor, &package);
    EXPECT_GE(result, 0);
    std::vector<Item> items;
    for (const Package* p = package; p != nullptr; p = p->next) {
      items.push_back({toWide(String(p->text)), toWide(p->fontInfo->getName()),
                       p->fontInfo->getPointSize(), static_cast<int>(p->fontInfo->getWeight()),
                       static_cast<int>(p->fontInfo->getAngle()), p->hasColor, p->red, p->green,
                       p->blue, p->x, p->y, p->ownsText});
    }
    return items;
  }

  TexRect extent(const std::vector<std::u16string>& text, TexTextVertAlign v) {
    setLines(text);
    failed = false;
    TexRect rect{-99, -99, -99, -99};
    parser.GetZorTexExtent(&metrics, pointers_.data(), count(), true, &font, TexHorzAlignLeft, v,
                           &failed, 0.0, &rect);
    return rect;
  }

  int validate(const std::vector<std::u16string>& text) {
    setLines(text);
    return parser.ValidateStrings(pointers_.data(), count());
  }

  const CharT* line(int i) const { return lines_[static_cast<std::size_t>(i)].c_str(); }

  FakeMetrics<CharT, String> metrics;
  FakeStrUtil<CharT, String> strUtil;
  RecordingWarner<CharT> warner;
  Parser parser;
  FontInfoTemplate<CharT, String> font;
  bool failed = false;
  Package* package = nullptr;

 private:
  void setLines(const std::vector<std::u16string>& text) {
    lines_.clear();
    for (const auto& t : text) lines_.push_back(fromWide<CharT>(t));
    pointers_.clear();
    for (auto& l : lines_) pointers_.push_back(&l[0]);
    pointers_.push_back(nullptr);
  }
  int count() const { return static_cast<int>(lines_.size()); }

  std::vector<String> lines_;
  std::vector<CharT*> pointers_;
};

using Wide = Harness<char16_t>;
using Narrow = Harness<char>;

TEST(WideSymbols, WithoutTexFontsSymbolsAreCodePointsInTheCurrentFont) {
  struct Case {
    std::u16string label;
    std::u16string text;
  };
  const Case cases[] = {
      {u"\\alpha", u"\u03B1"},
      {u"\\leq", u"\u2264"},
      {u"a\\neq b\\ldots", u"a\u2260 b\u2026"},  // no glyph-less special case in this mode
      {u"\\Gamma\\0\\spadesuit", u"\u0393\u00D8\u2660"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::narrow(k.label));
    Wide w(false);
    std::vector<Item> items = w.draw({k.label});
    // The symbols join the surrounding run: no one-symbol group, no font change.
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].text, k.text);
    EXPECT_EQ(items[0].font, u"Helvetica");
    for (const auto& f : w.metrics.fonts) EXPECT_EQ(f.name, "Helvetica");
    EXPECT_FALSE(w.failed);
  }
}

TEST(WideSymbols, SymbolInAScriptUsesTheScriptSize) {
  Wide w(false);
  std::vector<Item> items = w.draw({u"x^\\alpha"});
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[1].text, u"\u03B1");
  EXPECT_EQ(items[1].size, 8);
  EXPECT_EQ(items[1].x, 10);
  EXPECT_EQ(items[1].y, -5);
}

// TeX-font mode in both instances. Symbols with a TeX glyph are drawn alike; the eight without
// one are drawn by the 8-bit instance from "Symbol" with the Symbol-font code and by the 16-bit
// instance from "serif" with the code point.
struct TexFontCase {
  const char16_t* label;
  int wideChar;
  const char16_t* wideFont;
  int narrowChar;
  const char16_t* narrowFont;
};

const TexFontCase kTexFontCases[] = {
    {u"\\alpha", 44, u"zorb_cmmi10", 44, u"zorb_cmmi10"},
    {u"\\omega", 33, u"zora_cmmi10", 33, u"zora_cmmi10"},
    {u"\\Gamma", 33, u"zorb_cmr10", 33, u"zorb_cmr10"},
    {u"\\spadesuit", 66, u"zorb_cmsy10", 66, u"zorb_cmsy10"},
    {u"\\nabla", 114, u"zora_cmsy10", 114, u"zora_cmsy10"},
    {u"\\leq", 53, u"zorb_cmsy10", 53, u"zorb_cmsy10"},
    {u"\\cong", 0x2245, u"serif", 64, u"Symbol"},
    {u"\\circ", 0x00B0, u"serif", 176, u"Symbol"},
    {u"\\neq", 0x2260, u"serif", 185, u"Symbol"},
    {u"\\o", 0x00F8, u"serif", 111, u"Symbol"},
    {u"\\copyright", 0x00A9, u"serif", 211, u"Symbol"},
    {u"\\ldots", 0x2026, u"serif", 188, u"Symbol"},
    {u"\\surd", 0x221A, u"serif", 214, u"Symbol"},
    {u"\\angle", 0x2220, u"serif", 208, u"Symbol"},
};

TEST(WideSymbols, TexFontModeMatchesTheNarrowInstanceExceptForGlyphlessSymbols) {
  for (const TexFontCase& k : kTexFontCases) {
    SCOPED_TRACE(testing::narrow(std::u16string(k.label)));
    // Inside \bf and at size 12, to show the one-symbol group keeps the surrounding style.
    const std::u16string label = u"a{\\bf\\fontsize{12}" + std::u16string(k.label) + u"}b";
    Wide w(true);
    Narrow n(true);
    std::vector<Item> wide = w.draw({label});
    std::vector<Item> narrow = n.draw({label});
    ASSERT_EQ(wide.size(), 3u);
    ASSERT_EQ(narrow.size(), 3u);
    EXPECT_EQ(wide[1].text, std::u16string(1, static_cast<char16_t>(k.wideChar)));
    EXPECT_EQ(wide[1].font, k.wideFont);
    EXPECT_EQ(narrow[1].text, std::u16string(1, static_cast<char16_t>(k.narrowChar)));
    EXPECT_EQ(narrow[1].font, k.narrowFont);
    for (const Item& item : {wide[1], narrow[1]}) {
      EXPECT_EQ(item.size, 12);
      EXPECT_EQ(item.weight, TexFontWeightBold);
      EXPECT_EQ(item.x, 10);
    }
    // The text around the symbol is the same in both.
    EXPECT_EQ(wide[0], narrow[0]);
    EXPECT_EQ(wide[2].text, u"b");
    EXPECT_EQ(wide[2].font, u"Helvetica");
    for (const auto& f : w.metrics.fonts) EXPECT_NE(f.name, "Symbol");
    EXPECT_FALSE(w.failed);
    EXPECT_FALSE(n.failed);
  }
}

// A unit above U+00FF is one character even when its low byte is a markup character, and the
// unit after it is read on its own.
TEST(WideCharacters, UnitsAboveFFAreOneOrdinaryCharacterEach) {
  const char16_t units[] = {0x4E2D, 0x815C, 0x017B, 0x017D, 0x015E, 0x015F, 0x010A, 0x0100};
  for (char16_t u : units) {
    SCOPED_TRACE(static_cast<unsigned>(u));
    const std::u16string c(1, u);
    Wide w(false);
    std::vector<Item> items = w.draw({c + u"x" + c});
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].text, c + u"x" + c);
    EXPECT_FALSE(w.failed);

    items = w.draw({c + u"\\alpha"});
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].text, c + u"\u03B1");

    items = w.draw({c + u"{b}" + c});
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].text, c);
    EXPECT_EQ(items[1].text, u"b");
    EXPECT_EQ(items[1].x, 10);
    EXPECT_EQ(items[2].text, c);
    EXPECT_EQ(items[2].x, 20);

    items = w.draw({c + u"^" + c + c});
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[1].text, c);
    EXPECT_EQ(items[1].y, -5);

    EXPECT_EQ(w.validate({c + u"{b"}), -1);
    EXPECT_EQ(w.validate({c + u"}"}), -1);
    EXPECT_EQ(w.validate({c + u"{b}" + c}), 0);
    EXPECT_TRUE(w.warner.records.empty());
  }
}

TEST(WideCharacters, SurrogatePairIsTwoCharacters) {
  Wide w(false);
  w.metrics.widths[0xD83D] = 3;
  w.metrics.widths[0xDE00] = 4;
  std::vector<Item> items = w.draw({u"\U0001F600^x"});
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].text, u"\U0001F600");
  EXPECT_EQ(items[1].x, 7);
}

// Argument forms accepted alike by both instances; each label ends in the item "x".
TEST(WideArguments, FontSizeAndColourFormsMatchTheNarrowInstance) {
  struct Case {
    const char16_t* label;
    double size;
    bool hasColor;
    double red, green, blue;
  };
  const Case cases[] = {
      {u"\\fontsize{12}x", 12, false, 0, 0, 0},
      {u"\\fontsize {12}x", 12, false, 0, 0, 0},
      {u"\\fontsize{ 12 }x", 12, false, 0, 0, 0},
      {u"\\fontsize{+12}x", 12, false, 0, 0, 0},
      {u"\\fontsize{12pt}x", 12, false, 0, 0, 0},
      {u"\\color[rgb]{0.5,0.5,0.5}x", 10, true, 0.5, 0.5, 0.5},
      {u"\\color[rgb]{0.5 0.5 0.5}x", 10, true, 0.5, 0.5, 0.5},
      {u"\\color[rgb]{0.2, 0.4, 0.6}x", 10, true, 0.2, 0.4, 0.6},
      {u"\\color{Red}x", 10, true, 1, 0, 0},
      {u"\\color{RED}x", 10, true, 1, 0, 0},
      {u"\\color{ red}x", 10, true, 1, 0, 0},
      {u"\\color{lightblue}x", 10, true, 0.38, 0.74, 0.99},
      {u"\\color{DarkGreen}x", 10, true, 0.42, 0.59, 0.24},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::narrow(std::u16string(k.label)));
    Wide w(false);
    Narrow n(false);
    std::vector<Item> wide = w.draw({k.label});
    std::vector<Item> narrow = n.draw({k.label});
    EXPECT_FALSE(w.failed);
    ASSERT_EQ(wide.size(), 1u);
    EXPECT_EQ(wide[0].text, u"x");
    EXPECT_EQ(wide[0].size, k.size);
    EXPECT_EQ(wide[0].hasColor, k.hasColor);
    if (k.hasColor) {
      EXPECT_EQ(wide[0].red, k.red);
      EXPECT_EQ(wide[0].green, k.green);
      EXPECT_EQ(wide[0].blue, k.blue);
    }
    EXPECT_EQ(wide, narrow);
    EXPECT_TRUE(w.warner.records.empty());
  }
}

TEST(WideArguments, FontSizeIsMultipliedByTheHint) {
  Wide w(false);
  w.parser.SetHintMultiplier(2);
  std::vector<Item> items = w.draw({u"a\\fontsize{7}b"});
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].size, 10);  // the starting size is not multiplied
  EXPECT_EQ(items[1].size, 14);
}

TEST(WideArguments, FontNameKeepsUnitsAboveFF) {
  Wide w(false);
  std::vector<Item> items = w.draw({u"\\fontname{ Mincho \u4E2D}x"});
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].font, u"Mincho \u4E2D");
}

TEST(WideArguments, RejectedFormsFallBackToLiteralText) {
  const char16_t* labels[] = {u"\\color[rgb]{1 0 2}x", u"\\color{grey}x", u"\\fontsize{}x",
                              u"\\fontsize12x", u"\\color[RGB]{1 0 0}x"};
  for (const char16_t* label : labels) {
    SCOPED_TRACE(testing::narrow(std::u16string(label)));
    Wide w(false);
    std::vector<Item> items = w.draw({label});
    EXPECT_TRUE(w.failed);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].text, label);
    ASSERT_EQ(w.warner.records.size(), 1u);
    EXPECT_EQ(w.warner.records[0].slot, 2);
  }
}

TEST(WideWarnings, TextArgumentIsTheSixteenBitLine) {
  Wide w(false);
  std::vector<Item> items = w.draw({u"\u03B1\\foo\u4E2D"});
  EXPECT_TRUE(w.failed);
  ASSERT_EQ(w.warner.records.size(), 1u);
  EXPECT_EQ(w.warner.records[0].slot, 2);
  EXPECT_EQ(w.warner.records[0].format, "Unable to interpret TeX string \"%s\"");
  EXPECT_EQ(w.warner.records[0].text, u"\u03B1\\foo\u4E2D");
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].text, u"\u03B1\\foo\u4E2D");
  EXPECT_FALSE(items[0].ownsText);
  EXPECT_EQ(w.package->text, w.line(0));
}

TEST(WideWarnings, ReasonsQuoteTheJoinedSixteenBitLines) {
  struct Case {
    std::vector<std::u16string> lines;
    const char* reason;
    std::u16string text;
  };
  const std::u16string wide300(300, u'\u4E2D');
  const Case cases[] = {
      {{u"\u03B1}", u"\u03B2"}, "unmatched '}'", u"\u03B1}\n\u03B2"},
      {{u"{\u03B1", u"\u4E2D", u"x"}, "incomplete command", u"{\u03B1\n\u4E2D\nx"},
      {{u"x^"}, "incomplete command", u"x^"},
      // The budget of 200 counts units: the first line is cut and nothing follows it.
      {{wide300 + u"}", u"b"}, "unmatched '}'", std::u16string(200, u'\u4E2D')},
      {{std::u16string(199, u'\u4E2D') + u"}", u"bc"}, "unmatched '}'",
       std::u16string(199, u'\u4E2D') + u"}"},
      {{std::u16string(198, u'\u4E2D') + u"}", u"bc"}, "unmatched '}'",
       std::u16string(198, u'\u4E2D') + u"}\nb"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.reason);
    Wide w(false);
    w.draw(k.lines);
    EXPECT_TRUE(w.failed);
    ASSERT_EQ(w.warner.records.size(), 1u);
    const auto& r = w.warner.records[0];
    EXPECT_EQ(r.slot, 3);
    EXPECT_EQ(r.format, "%s in TeX text string: \n'%s'");
    EXPECT_EQ(r.reason, k.reason);
    EXPECT_EQ(r.text, k.text);
  }
}

// The same label through both instances with the same metrics. The 16-bit instance leaves out
// the first line's correction (descent + ascent of the first line minus its advance), so top,
// cap and middle alignment sit lower by that amount; baseline and bottom alignment agree.
TEST(WideAlignment, TopCapAndMiddleDifferByTheFirstLineCorrection) {
  struct Case {
    const char16_t* label;
    bool tight;
    int correction;  // first line bottom - top - advance, worked out from the fake metrics
  };
  // "ab": top -8, bottom 2, advance 12. "x_2^2" with tight spacing: the scripts reach up to
  // -11 and down to 6, the advance is |5| + 9 = 14.
  const Case cases[] = {{u"ab", false, -2}, {u"x_2^2", true, 3}};
  struct Expected {
    TexTextVertAlign v;
    bool differs;
  };
  const Expected aligns[] = {{TexVertAlignTop, true},
                             {TexVertAlignCap, true},
                             {TexVertAlignMiddle, true},
                             {TexVertAlignBaseline, false},
                             {TexVertAlignBottom, false}};
  for (const Case& k : cases) {
    for (const Expected& a : aligns) {
      SCOPED_TRACE(::testing::Message() << testing::narrow(std::u16string(k.label)) << " v "
                                        << a.v);
      Wide w(false);
      Narrow n(false);
      w.metrics.tight = k.tight;
      n.metrics.tight = k.tight;
      const TexRect wr = w.extent({k.label}, a.v);
      const TexRect nr = n.extent({k.label}, a.v);
      const int shift = a.differs ? k.correction : 0;
      EXPECT_EQ(wr.top, nr.top + shift);
      EXPECT_EQ(wr.bottom, nr.bottom + shift);
      EXPECT_EQ(wr.left, nr.left);
      EXPECT_EQ(wr.right, nr.right);

      const std::vector<Item> wi = w.draw({k.label}, a.v);
      const std::vector<Item> ni = n.draw({k.label}, a.v);
      ASSERT_EQ(wi.size(), ni.size());
      for (std::size_t i = 0; i < wi.size(); ++i) {
        EXPECT_EQ(wi[i].x, ni[i].x);
        EXPECT_EQ(wi[i].y, ni[i].y + shift);
      }
    }
  }
}

TEST(WideAlignment, AbsoluteBoxesOfTheSixteenBitInstance) {
  // "x_2^2", tight: first line top -11, height 17; "ab": top -8, height 10.
  struct Case {
    const char16_t* label;
    bool tight;
    TexTextVertAlign v;
    int top, bottom;
  };
  const Case cases[] = {
      {u"ab", false, TexVertAlignTop, 0, 10},       {u"ab", false, TexVertAlignCap, -1, 9},
      {u"ab", false, TexVertAlignMiddle, -5, 5},    {u"ab", false, TexVertAlignBaseline, -8, 2},
      {u"ab", false, TexVertAlignBottom, -10, 0},   {u"x_2^2", true, TexVertAlignTop, 0, 17},
      {u"x_2^2", true, TexVertAlignCap, -1, 16},    {u"x_2^2", true, TexVertAlignMiddle, -8, 9},
      {u"x_2^2", true, TexVertAlignBaseline, -11, 6}, {u"x_2^2", true, TexVertAlignBottom, -17, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << testing::narrow(std::u16string(k.label)) << " v " << k.v);
    Wide w(false);
    w.metrics.tight = k.tight;
    const TexRect r = w.extent({k.label}, k.v);
    EXPECT_EQ(r.top, k.top);
    EXPECT_EQ(r.bottom, k.bottom);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.right, 20);
  }
}

// Labels without symbols or non-ASCII text lay out identically in both instances.
TEST(WideLayout, AsciiMarkupLaysOutLikeTheNarrowInstance) {
  const std::vector<std::vector<std::u16string>> labels = {
      {u"x^a_b c"},
      {u"{\\bf a}b\\newline c", u"second"},
      {u"\\it\\bf x\\rm y\\sl z"},
      {u"\\color{red}a{\\color{blue}b}c"},
      {u"\\fontname{Courier New}x{\\fontname{Times}y}z"},
      {u"{{{{{{x}}}}}}^{{{{{{y}}}}}}"},
      {u"x^{a^{b^{c^d}}}"},
      {u"{a", u"b}"},
      {std::u16string(300, u'q')},
      {u"\\{\\}\\\\\\^\\_"},
  };
  for (const auto& label : labels) {
    SCOPED_TRACE(testing::narrow(label[0]));
    Wide w(true);
    Narrow n(true);
    const std::vector<Item> wi = w.draw(label, TexVertAlignBaseline);
    const std::vector<Item> ni = n.draw(label, TexVertAlignBaseline);
    EXPECT_FALSE(w.failed);
    EXPECT_FALSE(n.failed);
    EXPECT_FALSE(wi.empty());
    EXPECT_EQ(wi, ni);
  }
}

}  // namespace
}  // namespace zortex
