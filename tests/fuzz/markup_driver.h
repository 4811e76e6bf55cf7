#ifndef ZOR_TESTS_FUZZ_MARKUP_DRIVER_H
#define ZOR_TESTS_FUZZ_MARKUP_DRIVER_H

// One fuzz input through every entry point of a markup parser instance. The text before the
// first NUL is the label, one line per '\n'; the knobs after it choose the parser's settings,
// the starting font, alignments, angle, margin, anchor, which lines are null, and the metrics'
// answers.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_collaborators.h"
#include "fuzz/fuzz_input.h"
#include "zortex/zortex.h"

namespace zorfuzz {

// Bytes become units one to one, except that 0xFF followed by two bytes spells any 16-bit unit
// (big-endian), so plain text seeds serve both instances.
template <class CharT>
std::basic_string<CharT> decodeLine(const std::vector<std::uint8_t>& bytes) {
  std::basic_string<CharT> line;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (sizeof(CharT) > 1 && bytes[i] == 0xFF && i + 2 < bytes.size()) {
      line.push_back(static_cast<CharT>((bytes[i + 1] << 8) | bytes[i + 2]));
      i += 2;
    } else {
      line.push_back(static_cast<CharT>(bytes[i]));
    }
  }
  return line;
}

template <class CharT, class String>
String fontName(std::uint8_t choice) {
  static const char* const kNames[] = {
      "Helvetica", "serif", "Symbol", "", "zora_cmr10",
      "A font name a good deal longer than the eighty units that a group keeps of it: cut"};
  const char* name = kNames[choice % (sizeof kNames / sizeof kNames[0])];
  String s;
  for (const char* p = name; *p != 0; ++p) s.push_back(static_cast<CharT>(*p));
  return s;
}

template <class CharT, class String>
void touchPackage(zortex::TexPackageTemplate<CharT, String>* package) {
  for (auto* item = package; item != nullptr; item = item->next) {
    touchText(item->text);
    touchString(item->fontInfo->getName());
    volatile double sink = item->fontInfo->getPointSize() + item->red + item->green + item->blue +
                           item->x + item->y + item->reserved + item->hasColor + item->ownsText;
    static_cast<void>(sink);
  }
}

template <class CharT, class String>
void runMarkup(const std::uint8_t* data, std::size_t size) {
  using Parser = zortex::ZorTexParserTemplate<CharT, String>;
  using Package = zortex::TexPackageTemplate<CharT, String>;

  const Split split = splitAtFirstNul(data, size);
  Knobs knobs(split.knobs, split.knobSize);

  std::vector<std::basic_string<CharT>> storage;
  for (const auto& piece : splitPieces(split.text, split.textSize, '\n')) {
    storage.push_back(decodeLine<CharT>(piece));
  }
  const std::uint32_t nullLines = knobs.u32();
  std::vector<CharT*> lines;
  for (std::size_t i = 0; i < storage.size(); ++i) {
    const bool isNull = i < 32 && (nullLines & (1u << i)) != 0;
    lines.push_back(isNull ? nullptr : &storage[i][0]);
  }
  const std::uint8_t countChoice = knobs.byte();
  const int count = countChoice % 8 == 7 ? 0 : static_cast<int>(lines.size());

  FuzzStrUtil<CharT, String> strUtil(knobs);
  FuzzWarner<CharT> warner;
  FuzzMetrics<CharT, String> metrics(knobs);

  auto* parser = new Parser(&strUtil, &warner, knobs.flag());
  if (knobs.flag()) parser->SetHintMultiplier(knobs.integer());

  zortex::FontInfoTemplate<CharT, String> font;
  font.setName(fontName<CharT, String>(knobs.byte()));
  font.setSize(knobs.real(12.0));
  const std::uint8_t weight = knobs.byte();
  font.setWeight(weight == 0   ? zortex::TexFontWeightNormal
                 : weight == 1 ? zortex::TexFontWeightBold
                               : static_cast<zortex::TexFontWeightType>(knobs.integer()));
  const std::uint8_t slant = knobs.byte();
  font.setAngle(slant < 3 ? static_cast<zortex::TexFontAngleType>(slant)
                          : static_cast<zortex::TexFontAngleType>(knobs.integer()));

  const auto horzAlign = static_cast<zortex::TexTextHorzAlign>(knobs.integer());
  const auto vertAlign = static_cast<zortex::TexTextVertAlign>(knobs.integer());
  const bool interpret = !knobs.flag();
  const bool failedOnEntry = knobs.flag();
  const bool carryFailed = knobs.flag();
  const double angle = knobs.real(0.0);
  const double margin = knobs.real(0.0);
  zortex::TexReal_point3 anchor{knobs.real(100.0), knobs.real(50.0), 0.0};
  const bool destroyParserFirst = knobs.flag();

  CharT** strings = lines.data();
  bool failed = failedOnEntry;
  auto reset = [&] {
    if (!carryFailed) failed = failedOnEntry;
  };

  static_cast<void>(parser->ValidateStrings(strings, count));
  // The problems call names a place exactly when the markup fails. (Its answer may differ from
  // the call before: this string utility skips and copies lines by the order of its calls.)
  std::vector<zortex::TexMarkupProblem> problems;
  const int valid = parser->LocateMarkupProblems(strings, count, &problems);
  if ((valid != 0 && valid != -1) || problems.empty() != (valid == 0)) __builtin_trap();
  for (const zortex::TexMarkupProblem& problem : problems) {
    if (problem.line < 1 || problem.line > count || problem.column < 1 || problem.reason == nullptr) {
      __builtin_trap();
    }
    touchText(problem.reason);
  }

  zortex::TexRect rect{0, 0, 0, 0};
  parser->GetZorTexExtent(&metrics, strings, count, interpret, &font, horzAlign, vertAlign,
                          &failed, angle, &rect);
  reset();

  double xs[4] = {0, 0, 0, 0};
  double ys[4] = {0, 0, 0, 0};
  parser->GetZorTexRotatedBoundingRectangle(&metrics, strings, count, interpret, &font, horzAlign,
                                            vertAlign, &failed, angle, margin, xs, ys);
  reset();

  Package* package = nullptr;
  static_cast<void>(parser->CreateZorTexPackageForDrawing(strings, count, interpret, &metrics,
                                                          &font, horzAlign, vertAlign, &failed,
                                                          angle, &anchor, &package));
  touchPackage(package);
  // A package outlives the parser that made it.
  if (destroyParserFirst) {
    delete parser;
    parser = nullptr;
    touchPackage(package);
    Parser other(&strUtil, &warner, false);
    other.DestroyZorTexPackage(package);
  } else {
    parser->DestroyZorTexPackage(package);
    delete parser;
  }
}

}  // namespace zorfuzz

#endif
