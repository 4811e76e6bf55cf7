#ifndef ZOR_TEX_LEGACY_TOKENIZER_TRAITS_H
#define ZOR_TEX_LEGACY_TOKENIZER_TRAITS_H

#include "tex/legacy/prelude.h"

// Where reading 8-bit and 16-bit markup differs: how many code units make one character, how
// ASCII colour names are compared with the text, and how the \color[rgb] formats are
// scanned. Everything else in the tokenizer is shared.

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "platform/host_utils.h"
#include "tex/legacy/text_ops.h"

namespace zortex_legacy {

template <class CharT>
struct TexTokenizerTraits;

template <>
struct TexTokenizerTraits<char> {
  // "%lf" skips blanks before each number, so blanks inside the braces are free; the literal
  // comma of the second form may have blanks on either side.
  static constexpr const char* kRgbFormats[2] = {"[rgb]{ %lf %lf %lf }", "[rgb]{ %lf , %lf , %lf }"};

  static bool multiByteCodeSet() { return utIsMultiByteCharSet(); }

  // One character is one byte, or two when a double-byte code set is in force and the byte is a
  // lead byte. The trail byte is taken as it is, so a trail byte that looks like '\\' or '{'
  // belongs to the character.
  static const char* readCharacter(const char* position, bool multiByteCodeSet, int* character) {
    const unsigned char lead = static_cast<unsigned char>(position[0]);
    *character = lead;
    if (multiByteCodeSet && utIsMultiByteLead(lead) && position[1] != 0) {
      *character |= static_cast<unsigned char>(position[1]) << 8;
      return position + 2;
    }
    return position + 1;
  }

  // The host's isSpace receives the character sign-extended, as the C library hands out chars.
  static int toInt(char c) { return static_cast<int>(static_cast<signed char>(c)); }

  static bool nameMatchesNoCase(const char* text, const char* name, std::size_t length) {
    return TexTextOps<char>::compareNoCaseN(text, name, length) == 0;
  }

  static int scanRgb(const char* text, const char* format, double* red, double* green, double* blue) {
    return std::sscanf(text, format, red, green, blue);
  }
};

template <>
struct TexTokenizerTraits<char16_t> {
  // The host's scanner matches the comma literally, so blanks may follow it but not precede it.
  static constexpr const char* kRgbFormats[2] = {"[rgb]{%lf %lf %lf }", "[rgb]{%lf,%lf,%lf}"};

  // Every unit is a character of its own; there are no lead units.
  static bool multiByteCodeSet() { return false; }
  static const char16_t* readCharacter(const char16_t* position, bool /*multiByteCodeSet*/,
                                       int* character) {
    *character = static_cast<int>(position[0]);
    return position + 1;
  }

  static int toInt(char16_t c) { return static_cast<int>(c); }

  static bool nameMatchesNoCase(const char16_t* text, const char* name, std::size_t length) {
    char16_t wide[kMaxNameUnits + 1];
    if (!widenName(wide, name, length)) return false;
    return TexTextOps<char16_t>::compareNoCaseN(text, wide, length) == 0;
  }

  static int scanRgb(const char16_t* text, const char* format, double* red, double* green,
                     double* blue) {
    return utf16_sscanf(text, format, red, green, blue);
  }

  // Longer than any colour name.
  static constexpr std::size_t kMaxNameUnits = 31;

 private:
  static bool widenName(char16_t* wide, const char* name, std::size_t length) {
    if (length > kMaxNameUnits) return false;
    TexTextOps<char16_t>::widen(wide, name, length);
    return true;
  }
};

}  // namespace zortex_legacy

#endif
