/*
 * Widens 8-bit test lines for the parser, then runs its drawing, extent and validation calls
 * against the fake metrics, string utility and warner, and copies each drawn package item into
 * plain values. setLines fixes what lines() and count() return; draw, extent and validate call it
 * themselves, while drawCurrent reuses the lines already set. The parser keeps pointers to this
 * harness's own string utility and warner.
 */
#ifndef ZOR_TESTS_TEX_SUPPORT_LABEL_HARNESS_H
#define ZOR_TESTS_TEX_SUPPORT_LABEL_HARNESS_H

// Lays labels out through the public parser API with the fake collaborators, and copies the
// drawing package into plain values that tests can compare.

#include <string>
#include <vector>

#include "tex/support/fakes.h"
#include "zortex/zortex.h"

namespace zortex {
namespace testing {

template <class CharT>
struct DrawnItem {
  std::basic_string<CharT> text;
  int x;
  int y;
  FontRecord font;
  bool hasColor;
  double red;
  double green;
  double blue;
  bool ownsText;
};

struct LabelOptions {
  bool interpret = true;
  TexTextHorzAlign horzAlign = TexHorzAlignLeft;
  TexTextVertAlign vertAlign = TexVertAlignBaseline;
  double angle = 0.0;
  double anchorX = 0.0;
  double anchorY = 0.0;
};

// Lines are given as 8-bit text and widened unit by unit for the 16-bit parser. A line equal to
// nullLineMarker() is passed as a null pointer.
inline const std::string& nullLineMarker() {
  // setLines compares every given line against this marker; a match is passed to the parser as a
  // null pointer.
  static const std::string marker("\x01<null>");
  return marker;
}

template <class CharT, class String>
class LabelHarness {
 public:
  using Parser = ZorTexParserTemplate<CharT, String>;
  using Package = TexPackageTemplate<CharT, String>;

  FakeMetrics<CharT, String> metrics;
  FakeStrUtil<CharT, String> strUtil;
  RecordingWarner<CharT> warner;
  FontInfoTemplate<CharT, String> font;
  // Declared after strUtil and warner, so those members are already constructed when the
  // constructor hands their addresses to the parser.
  Parser parser;
  bool failed = false;

  // With this 10-point font and pointScale 1, FakeMetrics gives nominal 10: ascent 8, descent 2,
  // line spacing 12.
  explicit LabelHarness(bool useTexFonts = false) : parser(&strUtil, &warner, useTexFonts) {
    font.setName(widen<CharT>("Helvetica"));
    font.setSize(10.0);
    font.setWeight(TexFontWeightNormal);
    font.setAngle(TexFontAngleNormal);
  }

  void setLines(const std::vector<std::string>& lines) {
    storage_.clear();
    for (const std::string& line : lines) storage_.push_back(widen<CharT>(line));
    // Pointers are taken only after storage_ is complete, because growing the vector can move
    // short strings and invalidate earlier c_str() results.
    pointers_.clear();
    for (std::size_t i = 0; i < lines.size(); ++i) {
      // A marker line still has a widened copy in storage_, so indexes into storage_ and pointers_
      // stay aligned and line(i) works for every index.
      pointers_.push_back(lines[i] == nullLineMarker() ? nullptr
                                                       : const_cast<CharT*>(storage_[i].c_str()));
    }
  }
  // With no lines the parser gets a null array and a count of 0, not the data() of an empty
  // vector.
  CharT** lines() { return pointers_.empty() ? nullptr : pointers_.data(); }
  int count() const { return static_cast<int>(pointers_.size()); }
  const CharT* line(std::size_t i) const { return storage_[i].c_str(); }

  std::vector<DrawnItem<CharT>> draw(const std::vector<std::string>& text,
                                     const LabelOptions& options = LabelOptions()) {
    setLines(text);
    return drawCurrent(options);
  }

  std::vector<DrawnItem<CharT>> drawCurrent(const LabelOptions& options = LabelOptions()) {
    TexReal_point3 anchor{options.anchorX, options.anchorY, 0.0};
    Package* package = nullptr;
    // The return value is kept in lastResult, and failed receives the parser's failure flag.
    lastResult = parser.CreateZorTexPackageForDrawing(
        lines(), count(), options.interpret, &metrics, &font, options.horzAlign,
        options.vertAlign, &failed, options.angle, &anchor, &package);
    std::vector<DrawnItem<CharT>> items;
    for (Package* item = package; item != nullptr; item = item->next) {
      items.push_back(DrawnItem<CharT>{
          item->text, item->x, item->y,
          FontRecord{narrow(item->fontInfo->getName()), item->fontInfo->getPointSize(),
                     static_cast<int>(item->fontInfo->getWeight()),
                     static_cast<int>(item->fontInfo->getAngle())},
          item->hasColor, item->red, item->green, item->blue, item->ownsText});
    }
    parser.DestroyZorTexPackage(package);
    return items;
  }

  TexRect extent(const std::vector<std::string>& text, const LabelOptions& options = LabelOptions()) {
    setLines(text);
    // Filled with -7 so a test can tell which fields the parser left unwritten.
    TexRect rect{-7, -7, -7, -7};
    parser.GetZorTexExtent(&metrics, lines(), count(), options.interpret, &font,
                           options.horzAlign, options.vertAlign, &failed, options.angle, &rect);
    return rect;
  }

  int validate(const std::vector<std::string>& text) {
    setLines(text);
    return parser.ValidateStrings(lines(), count());
  }

  int lastResult = 0;

 private:
  std::vector<std::basic_string<CharT>> storage_;
  std::vector<CharT*> pointers_;
};

using NarrowLabel = LabelHarness<char, std::string>;
using WideLabel = LabelHarness<char16_t, std::u16string>;

// Items with texts "ab" and "c" give "[ab][c]", so empty items stay visible.
inline std::string texts(const std::vector<DrawnItem<char>>& items) {
  std::string out;
  for (const auto& item : items) out += "[" + item.text + "]";
  return out;
}

}  // namespace testing
}  // namespace zortex

#endif
