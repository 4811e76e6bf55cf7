#ifndef ZORLATEX_TFM_FILE_H
#define ZORLATEX_TFM_FILE_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zorlatex {
namespace dvi {

// The part of a TeX font metric file that placing characters needs: for every character its
// width, height and depth as fix_words (signed, 20 fraction bits, in units of the design size),
// and the design size itself.
struct TfmMetrics {
  std::uint32_t checksum = 0;
  std::int32_t designSize = 0;  // fix_word, in points
  int firstChar = 0;            // bc
  int lastChar = -1;            // ec; lastChar < firstChar for a font without characters
  // Per character from firstChar to lastChar; a character the font does not have has all
  // three at 0 and `exists` false.
  struct Char {
    bool exists = false;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t depth = 0;
  };
  std::vector<Char> chars;

  // The character's entry, or null when the font has no such character.
  const Char* find(unsigned code) const {
    if (static_cast<long long>(code) < firstChar || static_cast<long long>(code) > lastChar) {
      return nullptr;
    }
    const Char& c = chars[code - static_cast<unsigned>(firstChar)];
    return c.exists ? &c : nullptr;
  }
};

// Reads a TFM file. False for anything that is not a well-formed one: a file shorter than its
// own length word says, table sizes that do not add up, character ranges or table indices out
// of bounds, or dimensions of 16 design sizes or more (which TeX cannot scale).
bool parseTfm(const unsigned char* bytes, std::size_t length, TfmMetrics& out);

// A fix_word scaled to a font loaded at `scaledSize` (DVI units), exactly as TeX and dvitype
// compute it: integer arithmetic only, truncating at the same steps, so that character widths
// add up to the positions TeX wrote. `scaledSize` must be positive and below 2^27 (TeX's own
// limit of 2048pt); for other sizes the result is 0.
std::int32_t scaleFixWord(std::int32_t fixWord, std::int32_t scaledSize);

}  // namespace dvi
}  // namespace zorlatex

#endif
