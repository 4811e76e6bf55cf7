#ifndef ZOR_TEX_LEGACY_ARGUMENT_READERS_H
#define ZOR_TEX_LEGACY_ARGUMENT_READERS_H

#include "tex/legacy/prelude.h"

// Readers for the arguments of \fontsize, \fontname and \color. Each takes the position just
// after the command name and returns the position after the argument's closing '}', or null
// when the argument cannot be read. They read only up to the text's terminating NUL.

#include <climits>
#include <cstddef>
#include <string>

#include "tex/legacy/named_colors.h"
#include "tex/legacy/text_ops.h"
#include "tex/legacy/tokenizer_traits.h"
#include "zortex/collaborators.h"

namespace zortex_legacy {
namespace argument_detail {

// The white space of the C library's "C" locale, which is what a blank in a scanf format skips.
template <class CharT>
bool isScanSpace(CharT c) {
  return c == CharT(' ') || c == CharT('\t') || c == CharT('\n') || c == CharT('\v') ||
         c == CharT('\f') || c == CharT('\r');
}

template <class CharT>
bool isDigit(CharT c) {
  return c >= CharT('0') && c <= CharT('9');
}

// A terminated copy of [begin, end): the scanners are handed only the text they can reach, so
// scanning an argument costs its own length, not the rest of the line.
template <class CharT>
class TerminatedSlice {
 public:
  TerminatedSlice(const CharT* begin, const CharT* end) {
    const std::size_t length = static_cast<std::size_t>(end - begin);
    CharT* out = inline_;
    if (length >= kInlineUnits) {
      heap_.assign(begin, length);
      text_ = heap_.c_str();
      return;
    }
    for (std::size_t i = 0; i < length; ++i) out[i] = begin[i];
    out[length] = 0;
    text_ = inline_;
  }
  TerminatedSlice(const TerminatedSlice&) = delete;
  TerminatedSlice& operator=(const TerminatedSlice&) = delete;

  const CharT* text() const { return text_; }

 private:
  static constexpr std::size_t kInlineUnits = 128;
  CharT inline_[kInlineUnits];
  std::basic_string<CharT> heap_;
  const CharT* text_ = nullptr;
};

}  // namespace argument_detail

// White space, '{', white space, an optional sign and at least one digit, as the scanf format
// " { %d }" reads them; what follows the digits is skipped up to the first '}'. The number is
// read here rather than by scanf because scanf's behaviour on a number that does not fit an int
// is undefined: digits beyond the int range saturate at INT_MIN or INT_MAX.
template <class CharT, class String>
const CharT* readFontSizeArgument(TexStrUtilTemplate<CharT, String>* strUtil, const CharT* position,
                                  int* size) {
  using argument_detail::isDigit;
  using argument_detail::isScanSpace;
  const CharT* p = position;
  while (isScanSpace(*p)) ++p;
  if (*p != CharT('{')) return nullptr;
  ++p;
  while (isScanSpace(*p)) ++p;
  bool negative = false;
  if (*p == CharT('+') || *p == CharT('-')) {
    negative = *p == CharT('-');
    ++p;
  }
  if (!isDigit(*p)) return nullptr;
  // The magnitude stops growing one past INT_MAX, which is exactly -INT_MIN.
  constexpr long long kMagnitudeLimit = static_cast<long long>(INT_MAX) + 1;
  long long magnitude = 0;
  for (; isDigit(*p); ++p) {
    if (magnitude < kMagnitudeLimit) {
      magnitude = magnitude * 10 + static_cast<long long>(*p - CharT('0'));
      if (magnitude > kMagnitudeLimit) magnitude = kMagnitudeLimit;
    }
  }
  const CharT* close = strUtil->findChar(position, '}');
  if (close == nullptr) return nullptr;
  if (negative) {
    *size = static_cast<int>(-magnitude);  // -kMagnitudeLimit is INT_MIN
  } else {
    *size = magnitude > INT_MAX ? INT_MAX : static_cast<int>(magnitude);
  }
  return close + 1;
}

// The first '{' at or after the position (anything before it is consumed), leading white space
// skipped, then the name up to the next '}'. The name is held in a field of 80 units plus the
// terminator, so a name that reaches 80 units without a '}' cannot be read.
template <class CharT, class String>
const CharT* readFontNameArgument(TexStrUtilTemplate<CharT, String>* strUtil, const CharT* position,
                                  CharT (&name)[81]) {
  using Traits = TexTokenizerTraits<CharT>;
  constexpr std::size_t kNameField = 80;
  const CharT* open = strUtil->findChar(position, '{');
  if (open == nullptr) return nullptr;
  const CharT* start = open + 1;
  while (*start != 0 && strUtil->isSpace(Traits::toInt(*start)) != 0) ++start;
  TexTextOps<CharT>::copyN(name, start, kNameField);
  name[kNameField] = 0;
  CharT* close = strUtil->findChar(name, '}');
  if (close == nullptr) return nullptr;
  *close = 0;
  return start + (close - name) + 1;
}

// Either "[rgb]{r g b}" (blank or comma separated, each component within 0..1) directly after
// the command name, or "{name}" with one of the named colours.
template <class CharT, class String>
const CharT* readColorArgument(TexStrUtilTemplate<CharT, String>* strUtil, const CharT* position,
                               double (&color)[3]) {
  using Traits = TexTokenizerTraits<CharT>;
  // Every way of reading the colour ends at the first '}', so without one nothing can be read;
  // and no scan format can reach beyond it.
  const CharT* close = strUtil->findChar(position, '}');
  if (close == nullptr) return nullptr;

  const argument_detail::TerminatedSlice<CharT> argument(position, close + 1);
  for (const char* format : Traits::kRgbFormats) {
    double red = 0.0;
    double green = 0.0;
    double blue = 0.0;
    if (Traits::scanRgb(argument.text(), format, &red, &green, &blue) != 3) continue;
    // Written so that a NaN component ("nan" scans as a number) fails as well.
    const auto inRange = [](double v) { return v >= 0.0 && v <= 1.0; };
    if (!inRange(red) || !inRange(green) || !inRange(blue)) return nullptr;
    color[0] = red;
    color[1] = green;
    color[2] = blue;
    return close + 1;
  }

  const CharT* open = strUtil->findChar(position, '{');
  if (open == nullptr) return nullptr;
  const CharT* name = open + 1;
  while (*name == CharT(' ')) ++name;
  if (*name == 0) return nullptr;
  for (const TexNamedColor& entry : texNamedColors) {
    if (!Traits::nameMatchesNoCase(name, entry.name, std::char_traits<char>::length(entry.name))) {
      continue;
    }
    color[0] = entry.red;
    color[1] = entry.green;
    color[2] = entry.blue;
    return close + 1;
  }
  return nullptr;
}

}  // namespace zortex_legacy

#endif
