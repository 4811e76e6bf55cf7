/*
 * Turns the text of a dvips colour special into a ColorSpecial and keeps the colour stack those
 * specials drive. readColorSpecial splits the bytes into blank-separated words with Words,
 * requires "color" as the first word, then chooses pop, push or reset and hands the rest to
 * readColor. readColor converts cmyk, hsb and named colours to RGB through the PostScript formulas
 * and rejects trailing words. ColorStack::apply changes the stack from the result, and current()
 * gives the top entry, or black when the stack is empty.
 */
#include "dvi/dvips_color.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dvi/dvips_named_colors.h"

namespace zorlatex {
namespace dvi {

namespace {

// A forward reader of blank-separated words inside the special's bytes.
class Words {
 public:
  // Nothing is copied: the word pointers that next hands out point into the special's own bytes.
  Words(const unsigned char* text, std::size_t length) : at_(text), end_(text + length) {}

  // The next word, or false at the end.
  bool next(const char*& word, unsigned& length) {
    while (at_ != end_ && isBlank(*at_)) ++at_;
    if (at_ == end_) return false;
    const unsigned char* start = at_;
    while (at_ != end_ && !isBlank(*at_)) ++at_;
    word = reinterpret_cast<const char*>(start);
    length = static_cast<unsigned>(at_ - start);
    return true;
  }

  bool is(const char* word, unsigned length, const char* expected) {
    return std::strlen(expected) == length && std::memcmp(word, expected, length) == 0;
  }

  // A component: a decimal number as TeX writes them ("1", "0.5", ".25"), clamped to 0..1 as
  // PostScript clamps colour operands. No exponents, no locale.
  bool number(double& value) {
    const char* word;
    unsigned length;
    if (!next(word, length)) return false;
    unsigned i = 0;
    bool negative = false;
    // A sign is accepted only as the first character, so "-0.5" reads as 0.5, is negated, and is
    // then clamped to 0.
    if (i < length && (word[i] == '-' || word[i] == '+')) negative = word[i++] == '-';
    double result = 0;
    bool digits = false;
    for (; i < length && word[i] >= '0' && word[i] <= '9'; ++i) {
      result = result * 10 + (word[i] - '0');
      digits = true;
    }
    if (i < length && word[i] == '.') {
      double scale = 0.1;
      for (++i; i < length && word[i] >= '0' && word[i] <= '9'; ++i) {
        result += (word[i] - '0') * scale;
        scale /= 10;
        digits = true;
      }
    }
    // A word with no digit ("." or "-") or with anything after the number ("1e3", "0.5x") fails,
    // which makes the whole colour unknown. Example: ".25" has no integer digits and reads as
    // 2*0.1 + 5*0.01 = 0.25.
    if (!digits || i != length) return false;
    value = std::min(1.0, std::max(0.0, negative ? -result : result));
    return true;
  }

  bool atEnd() {
    const char* word;
    unsigned length;
    return !next(word, length);
  }

 private:
  static bool isBlank(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

  const unsigned char* at_;
  const unsigned char* end_;
};

// PostScript's own conversions, as a dvips printer applies them.
GlyphColor fromCmyk(double c, double m, double y, double k) {
  // Example: c=0.2 with k=0.3 gives red 1-0.5 = 0.5; any sum above 1 clamps, so that component
  // becomes 0.
  return {1 - std::min(1.0, c + k), 1 - std::min(1.0, m + k), 1 - std::min(1.0, y + k)};
}

GlyphColor fromHsb(double hue, double saturation, double brightness) {
  // A hue of exactly 1 becomes 0, so sector stays in 0..5. Example: hue 0.5 gives h=3, sector 3
  // and f=0, so q equals brightness and the result is {p, brightness, brightness}.
  const double h = (hue >= 1 ? 0 : hue) * 6;
  const int sector = static_cast<int>(std::floor(h));
  const double f = h - sector;
  const double p = brightness * (1 - saturation);
  const double q = brightness * (1 - saturation * f);
  const double t = brightness * (1 - saturation * (1 - f));
  switch (sector) {
    case 0: return {brightness, t, p};
    case 1: return {q, brightness, p};
    case 2: return {p, brightness, t};
    case 3: return {p, q, brightness};
    case 4: return {t, p, brightness};
    // Sector 5, a hue from 5/6 up to 1.
    default: return {brightness, p, q};
  }
}

bool readColor(Words& words, GlyphColor& color) {
  const char* model;
  unsigned length;
  if (!words.next(model, length)) return false;
  double v[4];
  if (words.is(model, length, "rgb")) {
    if (!words.number(v[0]) || !words.number(v[1]) || !words.number(v[2])) return false;
    color = {v[0], v[1], v[2]};
  } else if (words.is(model, length, "cmyk")) {
    for (double& component : v) {
      if (!words.number(component)) return false;
    }
    color = fromCmyk(v[0], v[1], v[2], v[3]);
  } else if (words.is(model, length, "gray")) {
    if (!words.number(v[0])) return false;
    color = {v[0], v[0], v[0]};
  } else if (words.is(model, length, "hsb")) {
    if (!words.number(v[0]) || !words.number(v[1]) || !words.number(v[2])) return false;
    color = fromHsb(v[0], v[1], v[2]);
  } else if (const DvipsNamedColor* named = findDvipsNamedColor(model, length)) {
    color = fromCmyk(named->cyan, named->magenta, named->yellow, named->black);
  } else {
    return false;
  }
  // A complete colour followed by more words, as in "rgb 1 0 0 extra", is unknown.
  return words.atEnd();
}

}  // namespace

ColorSpecial readColorSpecial(const unsigned char* text, std::size_t length) {
  ColorSpecial special;
  if (text == nullptr) return special;
  Words words(text, length);
  const char* word;
  unsigned wordLength;
  if (!words.next(word, wordLength) || !words.is(word, wordLength, "color")) return special;
  // The copy lets the reader rewind: when the second word is neither push nor pop, that word is
  // read again as the colour, so "color Red" resets to Red.
  Words rest = words;
  if (!words.next(word, wordLength)) return special;
  if (words.is(word, wordLength, "pop")) {
    // "color pop" followed by anything else keeps action None, so the special changes nothing.
    if (words.atEnd()) special.action = ColorAction::Pop;
    return special;
  }
  if (words.is(word, wordLength, "push")) {
    special.action = ColorAction::Push;
  } else {
    special.action = ColorAction::Reset;
    words = rest;
  }
  special.known = readColor(words, special.color);
  // For an unknown colour apply ignores this field and uses the colour already in force.
  if (!special.known) special.color = GlyphColor{0, 0, 0};
  return special;
}

void ColorStack::apply(const ColorSpecial& special) {
  switch (special.action) {
    case ColorAction::None:
      break;
    case ColorAction::Push:
      // An unknown colour repeats the current one, so the pop that follows it removes exactly this
      // entry.
      stack_.push_back(special.known ? special.color : current());
      break;
    case ColorAction::Pop:
      if (!stack_.empty()) stack_.pop_back();
      break;
    case ColorAction::Reset: {
      // The colour is taken before the stack is cleared, because current() reads the stack that is
      // about to be emptied.
      const GlyphColor color = special.known ? special.color : current();
      stack_.clear();
      stack_.push_back(color);
      break;
    }
  }
}

GlyphColor ColorStack::current() const {
  return stack_.empty() ? GlyphColor{0, 0, 0} : stack_.back();
}

}  // namespace dvi
}  // namespace zorlatex
