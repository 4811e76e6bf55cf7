#include "dvi/bounds_special.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>
#include <string>

namespace zorlatex {
namespace dvi {

namespace {

const char kBoundsTag[] = "bounds:";
constexpr std::size_t kBoundsTagLength = sizeof kBoundsTag - 1;
// The tag and the one separator byte after it.
constexpr std::size_t kBoundsNumbersStart = kBoundsTagLength + 1;

// TeX prints dimensions with a decimal point whatever locale the host runs in, so numbers are
// read in the C locale.
locale_t numericCLocale() {
  static const locale_t c = ::newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
  return c;
}

// Reads a number as "%lg" would, leaving `value` alone when there is none.
void readNumber(const char* text, double& value) {
  char* end = nullptr;
  const locale_t c = numericCLocale();
  const double read = c != static_cast<locale_t>(0) ? ::strtod_l(text, &end, c)
                                                    : std::strtod(text, &end);
  if (end != text) value = read;
}

// Just after the next 't' (the last letter of the unit "pt"), or null when there is none.
const char* afterNextT(const char* text) {
  const char* t = std::strchr(text, 't');
  return t == nullptr ? nullptr : t + 1;
}

// Points to scaled points, halves rounded away from zero; out-of-range values saturate and a
// value that is not a number counts as 0.
int toScaledPoints(double points) {
  if (std::isnan(points)) return 0;
  const double scaled = std::round(points * 65536.0);
  if (scaled >= static_cast<double>(std::numeric_limits<int>::max())) {
    return std::numeric_limits<int>::max();
  }
  if (scaled <= static_cast<double>(std::numeric_limits<int>::min())) {
    return std::numeric_limits<int>::min();
  }
  return static_cast<int>(scaled);
}

int negated(int value) {
  return value == std::numeric_limits<int>::min() ? std::numeric_limits<int>::max() : -value;
}

}  // namespace

bool readBoundsSpecial(const unsigned char* text, std::size_t length, Extents& out) {
  if (text == nullptr || length < kBoundsTagLength) return false;
  if (std::memcmp(text, kBoundsTag, kBoundsTagLength) != 0) return false;

  // The special is not NUL-terminated and is followed by more DVI commands, some of which look
  // like digits: the numbers are read from a terminated copy of the special alone.
  const std::string numbers =
      length > kBoundsNumbersStart
          ? std::string(reinterpret_cast<const char*>(text) + kBoundsNumbersStart,
                        length - kBoundsNumbersStart)
          : std::string();

  double width = 0;
  double height = 0;
  double depth = 0;
  const char* position = numbers.c_str();
  readNumber(position, width);
  position = afterNextT(position);
  if (position != nullptr) {
    readNumber(position, height);
    position = afterNextT(position);
    if (position != nullptr) readNumber(position, depth);
  }

  out.top = negated(toScaledPoints(height));
  out.left = 0;
  out.bottom = toScaledPoints(depth);
  const int right = toScaledPoints(width);
  out.right = right < 2 ? 2 : right;
  return true;
}

}  // namespace dvi
}  // namespace zorlatex
