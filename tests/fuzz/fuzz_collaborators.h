#ifndef ZOR_TESTS_FUZZ_FUZZ_COLLABORATORS_H
#define ZOR_TESTS_FUZZ_FUZZ_COLLABORATORS_H

// Collaborators of the markup parser for fuzzing: metrics whose every answer comes from the
// input (extremes included), a string utility that can skip or copy lines on the input's say,
// and a warning sink that reads everything it is handed the way a host would.

#include <climits>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <type_traits>

#include "fuzz/fuzz_input.h"
#include "zortex/zortex.h"

namespace zorfuzz {

template <class CharT>
std::size_t unitLength(const CharT* text) {
  std::size_t n = 0;
  while (text[n] != 0) ++n;
  return n;
}

template <class CharT>
void touchText(const CharT* text) {
  if (text != nullptr) touch(text, unitLength(text) * sizeof(CharT));
}

template <class String>
void touchString(const String& s) {
  touch(s.data(), s.size() * sizeof(typename String::value_type));
}

template <class CharT, class String>
class FuzzMetrics : public zortex::AbstractFontMetricsTemplate<CharT, String> {
 public:
  static constexpr int kAnswers = 8;

  explicit FuzzMetrics(Knobs& knobs) {
    for (int& answer : answers_) answer = knobs.integer();
    pointScale_ = knobs.real(1.0);
    tight_ = knobs.flag();
    widthPerUnit_ = !knobs.flag();
  }

  void setFont(zortex::FontInfoTemplate<CharT, String>* font) override {
    touchString(font->getName());
    volatile double sink = font->getPointSize() + font->getWeight() + font->getAngle();
    static_cast<void>(sink);
  }
  double getPointScale() override { return pointScale_; }
  int getHeight() override { return next(); }
  int getDescent() override { return next(); }
  int getAscent() override { return next(); }
  int getLineSpacing() override { return next(); }
  int getStringWidth(const String& text) override {
    touchString(text);
    if (!widthPerUnit_) return next();
    // Summed per unit as a host would, saturating so the fake itself stays defined.
    long long width = 0;
    for (auto c : text) {
      const auto unit = static_cast<typename std::make_unsigned<CharT>::type>(c);
      width += answers_[unit % kAnswers];
      if (width > INT_MAX) width = INT_MAX;
      if (width < INT_MIN) width = INT_MIN;
    }
    return static_cast<int>(width);
  }
  bool useTightLineSpacing() const override { return tight_; }

 private:
  int next() { return answers_[(calls_++) % kAnswers]; }

  int answers_[kAnswers];
  unsigned calls_ = 0;
  double pointScale_;
  bool tight_;
  bool widthPerUnit_;
};

template <class CharT, class String>
class FuzzStrUtil : public zortex::TexStrUtilTemplate<CharT, String> {
 public:
  explicit FuzzStrUtil(Knobs& knobs) : skipMask_(knobs.u32()), copyMask_(knobs.u32()) {}

  // Lines are told apart by the order of the calls within one pass, which is good enough to let
  // the input decide which lines are skipped or copied.
  const CharT* prepareString(const CharT* line) override {
    const unsigned bit = 1u << (calls_++ % 32);
    if (line == nullptr || (skipMask_ & bit) != 0) return nullptr;
    if ((copyMask_ & bit) == 0) return line;
    copies_.emplace_back(line);
    return copies_.back().c_str();
  }
  CharT* findChar(const CharT* text, int ch) override {
    for (const CharT* p = text; *p != 0; ++p) {
      if (static_cast<int>(*p) == ch) return const_cast<CharT*>(p);
    }
    return nullptr;
  }
  int isSpace(int ch) override { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r'; }

 private:
  unsigned skipMask_;
  unsigned copyMask_;
  unsigned calls_ = 0;
  std::deque<String> copies_;
};

template <class CharT>
class FuzzWarner : public zortex::WarnerTemplate<CharT> {
 public:
  void warn(const char* message) override { touchText(message); }
  void warnWithText(const char* format, const CharT* text) override {
    touchText(format);
    touchText(text);
    format8(format, nullptr, text);
  }
  void warnWithReasonAndText(const char* format, const char* reason, const CharT* text) override {
    touchText(format);
    touchText(reason);
    touchText(text);
    format8(format, reason, text);
  }

 private:
  // An 8-bit host hands the arguments straight to printf; a format that does not match them
  // shows up here as a read of something that is not a string.
  void format8(const char* format, const char* reason, const CharT* text) {
    if constexpr (std::is_same<CharT, char>::value) {
      char buffer[512];
      if (reason == nullptr) {
        std::snprintf(buffer, sizeof buffer, format, text);
      } else {
        std::snprintf(buffer, sizeof buffer, format, reason, text);
      }
    }
  }
};

}  // namespace zorfuzz

#endif
