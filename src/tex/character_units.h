#ifndef ZOR_TEX_CHARACTER_UNITS_H
#define ZOR_TEX_CHARACTER_UNITS_H

// The code units of an emitted character: its code's bytes (8-bit text) or unit (16-bit
// text), lowest first.

namespace zortex {

template <class CharT>
struct TexCharacterUnits {
  // At most this many units per character.
  static constexpr int kMax = 4 / static_cast<int>(sizeof(CharT));

  // Writes the units into `units` and returns how many: the first always, each further one
  // only while it is not zero.
  static int split(int character, CharT* units) {
    constexpr int kUnitBits = 8 * static_cast<int>(sizeof(CharT));
    constexpr unsigned kUnitMask = (1u << kUnitBits) - 1u;
    const unsigned code = static_cast<unsigned>(character);
    int count = 0;
    units[count++] = static_cast<CharT>(code & kUnitMask);
    for (int i = 1; i < kMax; ++i) {
      const unsigned unit = (code >> (kUnitBits * i)) & kUnitMask;
      if (unit == 0) break;
      units[count++] = static_cast<CharT>(unit);
    }
    return count;
  }
};

}  // namespace zortex

#endif
