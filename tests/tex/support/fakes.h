#ifndef ZOR_TESTS_TEX_SUPPORT_FAKES_H
#define ZOR_TESTS_TEX_SUPPORT_FAKES_H

// Deterministic collaborators for the markup interpreter's tests: metrics with per-character
// widths and size-dependent vertical metrics, a string utility, and a warner that records.

#include <cmath>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "zortex/zortex.h"

namespace zortex {
namespace testing {

struct FontRecord {
  std::string name;  // narrowed (units above 0x7F become '?')
  double size;
  int weight;
  int angle;
  bool operator==(const FontRecord& o) const {
    return name == o.name && size == o.size && weight == o.weight && angle == o.angle;
  }
};

template <class String>
std::string narrow(const String& s) {
  std::string out;
  for (auto c : s) {
    unsigned u = static_cast<unsigned>(static_cast<typename std::make_unsigned<decltype(c)>::type>(c));
    out.push_back(u < 0x80 ? static_cast<char>(u) : '?');
  }
  return out;
}

template <class CharT>
std::basic_string<CharT> widen(const std::string& s) {
  std::basic_string<CharT> out;
  for (unsigned char c : s) out.push_back(static_cast<CharT>(c));
  return out;
}

// Vertical metrics scale with the nominal height m = trunc(size * pointScale):
// ascent 0.8m, descent 0.2m, cap height 0.7m (getHeight = descent + cap), line spacing 1.2m,
// all truncated. Widths: `widths[unit]` if present, else `defaultWidth`, summed per unit.
template <class CharT, class String>
class FakeMetrics : public AbstractFontMetricsTemplate<CharT, String> {
 public:
  double pointScale = 1.0;
  int defaultWidth = 10;
  std::map<int, int> widths;
  bool tight = false;
  // Optional override of the width of a whole string (for run-versus-character tests).
  std::function<int(const String&)> stringWidth;

  std::vector<FontRecord> fonts;     // every setFont, in order
  std::vector<String> measured;      // every getStringWidth argument, in order
  FontRecord current{"", 0.0, 0, 0};

  void setFont(FontInfoTemplate<CharT, String>* font) override {
    current = FontRecord{narrow(font->getName()), font->getPointSize(),
                         static_cast<int>(font->getWeight()), static_cast<int>(font->getAngle())};
    fonts.push_back(current);
  }
  double getPointScale() override { return pointScale; }
  int nominal() const { return static_cast<int>(std::trunc(current.size * pointScale)); }
  int getHeight() override { return nominal() * 2 / 10 + nominal() * 7 / 10; }
  int getDescent() override { return nominal() * 2 / 10; }
  int getAscent() override { return nominal() * 8 / 10; }
  int getLineSpacing() override { return nominal() * 12 / 10; }
  int getStringWidth(const String& text) override {
    measured.push_back(text);
    if (stringWidth) return stringWidth(text);
    int w = 0;
    for (auto c : text) {
      int unit = static_cast<int>(static_cast<typename std::make_unsigned<CharT>::type>(c));
      auto it = widths.find(unit);
      w += it == widths.end() ? defaultWidth : it->second;
    }
    return w;
  }
  bool useTightLineSpacing() const override { return tight; }
};

// prepareString hands back the line itself unless told otherwise: lines listed in `nullLines`
// map to null, lines listed in `copyLines` map to a separate copy of themselves.
template <class CharT, class String>
class FakeStrUtil : public TexStrUtilTemplate<CharT, String> {
 public:
  std::set<String> nullLines;
  std::set<String> copyLines;
  std::deque<String> copies;  // stable storage for handed-out copies
  int prepared = 0;

  const CharT* prepareString(const CharT* line) override {
    ++prepared;
    if (line == nullptr) return nullptr;
    // Without rules nothing is looked up, so measuring through this utility allocates nothing.
    if (nullLines.empty() && copyLines.empty()) return line;
    String s(line);
    if (nullLines.count(s)) return nullptr;
    if (copyLines.count(s)) {
      copies.push_back(s);
      return copies.back().c_str();
    }
    return line;
  }
  CharT* findChar(const CharT* text, int ch) override {
    for (const CharT* p = text; *p; ++p) {
      if (static_cast<int>(*p) == ch) return const_cast<CharT*>(p);
    }
    return nullptr;
  }
  int isSpace(int ch) override { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r'; }
};

template <class CharT>
struct WarningRecord {
  int slot;  // 1 warn, 2 warnWithText, 3 warnWithReasonAndText
  std::string format;
  std::string reason;
  std::basic_string<CharT> text;
};

template <class CharT>
class RecordingWarner : public WarnerTemplate<CharT> {
 public:
  std::vector<WarningRecord<CharT>> records;

  void warn(const char* message) override { records.push_back({1, message, "", {}}); }
  void warnWithText(const char* format, const CharT* text) override {
    records.push_back({2, format, "", text ? std::basic_string<CharT>(text) : std::basic_string<CharT>()});
  }
  void warnWithReasonAndText(const char* format, const char* reason, const CharT* text) override {
    records.push_back({3, format, reason, text ? std::basic_string<CharT>(text) : std::basic_string<CharT>()});
  }
};

using NarrowMetrics = FakeMetrics<char, std::string>;
using WideMetrics = FakeMetrics<char16_t, std::u16string>;
using NarrowStrUtil = FakeStrUtil<char, std::string>;
using WideStrUtil = FakeStrUtil<char16_t, std::u16string>;
using NarrowWarner = RecordingWarner<char>;
using WideWarner = RecordingWarner<char16_t>;

}  // namespace testing
}  // namespace zortex

#endif
