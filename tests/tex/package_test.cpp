// Drawing packages: where runs land after alignment and rotation, what each item carries, and
// who owns what once the package has been handed out.

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "tex/support/fakes.h"
#include "zortex/zortex.h"

namespace zortex {
namespace {

using testing::NarrowMetrics;
using testing::NarrowStrUtil;
using testing::NarrowWarner;
using Package = TexPackageTemplate<char, std::string>;
using FontInfo = FontInfoTemplate<char, std::string>;

class Lines {
 public:
  Lines(std::initializer_list<std::string> lines) : text_(lines) {
    for (auto& s : text_) pointers_.push_back(&s[0]);
    pointers_.push_back(nullptr);
  }
  char** data() { return pointers_.data(); }
  int count() const { return static_cast<int>(text_.size()); }
  const char* line(int i) const { return text_[static_cast<std::size_t>(i)].c_str(); }

 private:
  std::vector<std::string> text_;
  std::vector<char*> pointers_;
};

// A copy of one item, taken so that assertions read plain values.
struct Item {
  std::string text;
  int x;
  int y;
  std::string font;
  double size;
  int weight;
  bool hasColor;
  double red, green, blue;
  bool ownsText;
  int reserved;
};

std::vector<Item> itemsOf(const Package* p) {
  std::vector<Item> out;
  for (; p != nullptr; p = p->next) {
    out.push_back({p->text ? p->text : "<null>", p->x, p->y,
                   p->fontInfo ? p->fontInfo->getName() : "<none>",
                   p->fontInfo ? p->fontInfo->getPointSize() : -1.0,
                   p->fontInfo ? static_cast<int>(p->fontInfo->getWeight()) : -1, p->hasColor,
                   p->red, p->green, p->blue, p->ownsText, p->reserved});
  }
  return out;
}

class PackageTest : public ::testing::Test {
 protected:
  PackageTest() : parser_(&strUtil_, &warner_, false) {
    font_.setName("Helvetica");
    font_.setSize(10);
    font_.setWeight(TexFontWeightNormal);
    font_.setAngle(TexFontAngleNormal);
  }
  ~PackageTest() override { parser_.DestroyZorTexPackage(package_); }

  // Makes a package (replacing the previous one) and returns a copy of its items.
  std::vector<Item> draw(Lines& lines, double angle = 0.0, TexReal_point3 anchor = {0, 0, 0},
                         TexTextHorzAlign h = TexHorzAlignLeft,
                         TexTextVertAlign v = TexVertAlignBaseline, bool interpret = true) {
    parser_.DestroyZorTexPackage(package_);
    package_ = nullptr;
    failed_ = false;
    int result = parser_.CreateZorTexPackageForDrawing(lines.data(), lines.count(), interpret,
                                                       &metrics_, &font_, h, v, &failed_, angle,
                                                       &anchor, &package_);
    EXPECT_GE(result, 0);
    return itemsOf(package_);
  }

  NarrowMetrics metrics_;
  NarrowStrUtil strUtil_;
  NarrowWarner warner_;
  ZorTexParser parser_;
  FontInfo font_;
  bool failed_ = false;
  Package* package_ = nullptr;
};

// "a{b}" is two runs: "a" at pen x 0 and "b" at pen x 10, both on baseline 0.
struct RotationCase {
  double angle;
  TexTextHorzAlign h;
  int ax, ay;  // where "a" lands
  int bx, by;  // where "b" lands
};

TEST_F(PackageTest, RunsAreRotatedAboutTheTruncatedAnchor) {
  const RotationCase cases[] = {
      {0, TexHorzAlignLeft, 100, 50, 110, 50},
      {90, TexHorzAlignLeft, 100, 50, 100, 40},  // reads upwards
      {180, TexHorzAlignLeft, 100, 50, 90, 50},
      // Right alignment moves the origin by dx = -20 before rotation: at 90 degrees that is 20
      // units down.
      {90, TexHorzAlignRight, 100, 70, 100, 60},
      {180, TexHorzAlignRight, 120, 50, 110, 50},
  };
  for (const RotationCase& k : cases) {
    SCOPED_TRACE(::testing::Message() << "angle " << k.angle << " h " << k.h);
    Lines lines{"a{b}"};
    std::vector<Item> items = draw(lines, k.angle, {100.9, 50.9, 0}, k.h);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].text, "a");
    EXPECT_EQ(items[0].x, k.ax);
    EXPECT_EQ(items[0].y, k.ay);
    EXPECT_EQ(items[1].text, "b");
    EXPECT_EQ(items[1].x, k.bx);
    EXPECT_EQ(items[1].y, k.by);
  }
}

TEST_F(PackageTest, RotatedOffsetsRoundHalvesAwayFromZero) {
  // At 30 degrees the single-precision sine is exactly 0.5; a run at pen x 5 then moves by
  // -2.5 in y, which rounds to -3 (half-to-even would give -2), and by 4.33 in x.
  metrics_.widths['a'] = 5;
  Lines lines{"a{b}"};
  std::vector<Item> items = draw(lines, 30.0, {100, 50, 0});
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[1].x, 104);
  EXPECT_EQ(items[1].y, 47);
}

TEST_F(PackageTest, AnchorIsTruncatedTowardZero) {
  struct Case {
    double x, y;
    int ex, ey;
  };
  const Case cases[] = {{100.9, 50.9, 100, 50}, {-3.7, -3.7, -3, -3}, {-0.5, 0.99, 0, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << k.x << ", " << k.y);
    Lines lines{"a"};
    std::vector<Item> items = draw(lines, 0.0, {k.x, k.y, 7.5});
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].x, k.ex);
    EXPECT_EQ(items[0].y, k.ey);
  }
}

TEST_F(PackageTest, ScriptsFollowTheirBaseAndInheritNoColour) {
  Lines lines{"x^a_b"};
  std::vector<Item> items = draw(lines);
  ASSERT_EQ(items.size(), 3u);
  const std::string texts[] = {"x", "a", "b"};
  // Both scripts start where x ends; the superscript sits half a nominal height up, the
  // subscript half down, both at four fifths of the size.
  const int xs[] = {0, 10, 10};
  const int ys[] = {0, -5, 5};
  const double sizes[] = {10, 8, 8};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(items[i].text, texts[i]);
    EXPECT_EQ(items[i].x, xs[i]);
    EXPECT_EQ(items[i].y, ys[i]);
    EXPECT_EQ(items[i].size, sizes[i]);
    EXPECT_EQ(items[i].font, "Helvetica");
    EXPECT_FALSE(items[i].hasColor);
    EXPECT_TRUE(items[i].ownsText);
    EXPECT_EQ(items[i].reserved, 0);
  }
  EXPECT_FALSE(failed_);
}

TEST_F(PackageTest, ColourOfAGroupReachesEveryRunInIt) {
  Lines lines{"{\\color{red}x^a_b}c"};
  std::vector<Item> items = draw(lines);
  ASSERT_EQ(items.size(), 4u);
  const std::string texts[] = {"x", "a", "b"};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(items[i].text, texts[i]);
    EXPECT_TRUE(items[i].hasColor);
    EXPECT_EQ(items[i].red, 1.0);
    EXPECT_EQ(items[i].green, 0.0);
    EXPECT_EQ(items[i].blue, 0.0);
  }
  // The colour ends with its group; c follows the wider script.
  EXPECT_EQ(items[3].text, "c");
  EXPECT_FALSE(items[3].hasColor);
  EXPECT_EQ(items[3].x, 20);
  EXPECT_EQ(items[3].y, 0);
}

// An item without a colour has zero components, whatever colour an earlier label used: the
// colour of one call's text does not leak into the next one's.
TEST_F(PackageTest, ItemsWithoutAColourCarryNoneFromAnEarlierLabel) {
  Lines coloured{"\\color{red}x"};
  ASSERT_TRUE(draw(coloured)[0].hasColor);
  Lines plain{"y"};
  const std::vector<Item> items = draw(plain);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_FALSE(items[0].hasColor);
  EXPECT_EQ(items[0].red, 0.0);
  EXPECT_EQ(items[0].green, 0.0);
  EXPECT_EQ(items[0].blue, 0.0);
}

TEST_F(PackageTest, LiteralLineReferencesTheCallersTextWhenPreparedUnchanged) {
  Lines lines{"x^{2}"};
  std::vector<Item> items = draw(lines, 0.0, {0, 0, 0}, TexHorzAlignLeft, TexVertAlignBaseline,
                                 /*interpret=*/false);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_FALSE(items[0].ownsText);
  EXPECT_EQ(package_->text, lines.line(0));
  EXPECT_EQ(items[0].x, 0);
  EXPECT_EQ(items[0].y, 0);
  EXPECT_FALSE(items[0].hasColor);

  // Releasing the package must leave the caller's string alone (under ASan, freeing it would be
  // reported here).
  parser_.DestroyZorTexPackage(package_);
  package_ = nullptr;
  EXPECT_STREQ(lines.line(0), "x^{2}");
}

TEST_F(PackageTest, LiteralLineOwnsACopyWhenPreparedElsewhere) {
  strUtil_.copyLines.insert("x^{2}");
  Lines lines{"x^{2}"};
  std::vector<Item> items = draw(lines, 0.0, {0, 0, 0}, TexHorzAlignLeft, TexVertAlignBaseline,
                                 /*interpret=*/false);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_TRUE(items[0].ownsText);
  EXPECT_EQ(items[0].text, "x^{2}");
  EXPECT_NE(package_->text, lines.line(0));
  // The item holds its own array, not the string utility's.
  for (const std::string& copy : strUtil_.copies) EXPECT_NE(package_->text, copy.c_str());
}

TEST_F(PackageTest, FailedMarkupIsDrawnAsOneLiteralItem) {
  Lines lines{"a}b"};
  std::vector<Item> items = draw(lines);
  EXPECT_TRUE(failed_);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].text, "a}b");
  EXPECT_FALSE(items[0].ownsText);
  EXPECT_EQ(items[0].font, "Helvetica");
}

TEST_F(PackageTest, FarRunsKeepTheirFullOffset) {
  metrics_.widths['a'] = 40000;
  Lines lines{"a{b}"};
  std::vector<Item> items = draw(lines, 0.0, {0, 0, 0});
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[1].x, 40000);

  items = draw(lines, 90.0, {5, 10, 0});
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[1].x, 5);
  EXPECT_EQ(items[1].y, 10 - 40000);
}

TEST_F(PackageTest, PositionsBeyondTheIntRangeSaturate) {
  metrics_.widths['a'] = INT_MAX;
  Lines lines{"a{b}"};
  std::vector<Item> items = draw(lines, 0.0, {100, 0, 0});
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].x, 100);
  EXPECT_EQ(items[1].x, INT_MAX);

  items = draw(lines, 180.0, {-100, 0, 0});
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[1].x, INT_MIN);
}

TEST_F(PackageTest, LongLinesAreSplitIntoRunsOf125) {
  const std::string text(300, 'q');
  Lines lines{text};
  std::vector<Item> items = draw(lines);
  ASSERT_EQ(items.size(), 3u);
  const std::size_t lengths[] = {125, 125, 50};
  const int xs[] = {0, 1250, 2500};
  std::string joined;
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(items[i].text.size(), lengths[i]);
    EXPECT_EQ(items[i].x, xs[i]);
    EXPECT_EQ(items[i].y, 0);
    joined += items[i].text;
  }
  EXPECT_EQ(joined, text);
}

TEST_F(PackageTest, NothingToDrawGivesANullPackage) {
  strUtil_.nullLines.insert("skipped");
  Lines none{};
  Lines skipped{"skipped", "skipped"};
  std::string dummy = "x";
  std::vector<char*> nullPointers{nullptr, nullptr};
  struct Case {
    const char* what;
    char** strings;
    int count;
  };
  const Case cases[] = {
      {"count 0", none.data(), 0},
      {"negative count", skipped.data(), -1},
      {"prepared to null", skipped.data(), skipped.count()},
      {"null pointers", nullPointers.data(), 2},
  };
  for (const Case& k : cases) {
    for (bool interpret : {true, false}) {
      // A null pointer is an empty line; taken literally, an empty line may make an empty item.
      if (k.strings == nullPointers.data() && !interpret) continue;
      SCOPED_TRACE(::testing::Message() << k.what << (interpret ? " interpreted" : " literal"));
      Package* package = reinterpret_cast<Package*>(&dummy);  // must be overwritten
      bool failed = false;
      TexReal_point3 anchor{10, 20, 0};
      int result = parser_.CreateZorTexPackageForDrawing(k.strings, k.count, interpret, &metrics_,
                                                         &font_, TexHorzAlignCenter,
                                                         TexVertAlignTop, &failed, 30.0, &anchor,
                                                         &package);
      EXPECT_GE(result, 0);
      EXPECT_EQ(package, nullptr);
      EXPECT_FALSE(failed);
    }
  }
  EXPECT_TRUE(warner_.records.empty());
}

TEST_F(PackageTest, PackagesOutliveTheirParserAndAnyParserReleasesThem) {
  parser_.DestroyZorTexPackage(nullptr);  // allowed, does nothing

  auto maker = std::make_unique<ZorTexParser>(&strUtil_, &warner_, false);
  Lines lines{"{\\bf a}^b_c", "second line"};
  Package* package = nullptr;
  bool failed = false;
  TexReal_point3 anchor{0, 0, 0};
  maker->CreateZorTexPackageForDrawing(lines.data(), lines.count(), true, &metrics_, &font_,
                                       TexHorzAlignLeft, TexVertAlignBaseline, &failed, 0.0,
                                       &anchor, &package);
  ASSERT_NE(package, nullptr);
  maker.reset();

  // Everything the items point to is still theirs (ASan reports a use after free otherwise).
  std::vector<Item> items = itemsOf(package);
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0].text, " a");  // the blank after a command name is text
  EXPECT_EQ(items[0].weight, TexFontWeightBold);
  EXPECT_EQ(items[1].text, "b");
  EXPECT_EQ(items[2].text, "c");
  EXPECT_EQ(items[3].text, "second line");
  EXPECT_EQ(items[3].weight, TexFontWeightNormal);
  EXPECT_GT(items[3].y, 0);

  // A different parser object releases it; a fresh call on it is unaffected.
  parser_.DestroyZorTexPackage(package);
  Lines other{"z"};
  std::vector<Item> again = draw(other);
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0].text, "z");
}

TEST_F(PackageTest, LongListsAreReleased) {
  // Every other character a script: a list far longer than a recursive release could walk.
  std::string text;
  for (int i = 0; i < 50000; ++i) text += "x^y";
  Lines lines{text};
  std::vector<Item> items = draw(lines);
  ASSERT_EQ(items.size(), 100000u);
  EXPECT_EQ(items[99998].text, "x");
  EXPECT_EQ(items[99999].text, "y");
}

}  // namespace
}  // namespace zortex
