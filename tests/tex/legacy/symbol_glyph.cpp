#include "tex/legacy/prelude.h"
#include "tex/legacy/symbol_glyph.h"

#include "tex/legacy/command_table.h"

namespace zortex_legacy {

namespace {

// The 16-bit names are constant data from the start, so parsers on several threads can reach
// them first at the same moment without any initialisation to race on.
constexpr char16_t kWideTexFontNames[3][12] = {u"zora_cmmi10", u"zora_cmsy10", u"zora_cmr10"};
constexpr char16_t kWideTexFontNamesShifted[3][12] = {u"zorb_cmmi10", u"zorb_cmsy10",
                                                      u"zorb_cmr10"};
constexpr char16_t kWideSerifFontName[] = u"serif";
constexpr char kSymbolFontName[] = "Symbol";

constexpr int kTexFontCount = 3;
// The shifted fonts carry positions 0..32 at 33..65 and position 127 at 66.
constexpr int kLastShiftedPosition = 32;
constexpr int kShift = 33;
constexpr int kDeletePosition = 127;
constexpr int kDeleteSlot = 66;

template <class CharT>
struct GlyphFonts;

template <>
struct GlyphFonts<char> {
  static const char* plain(int index) { return texFontNames[index]; }
  static const char* shifted(int index) { return texFontNamesShifted[index]; }
  // Without a TeX glyph the symbol is drawn from "Symbol" by its Symbol-font code: only that
  // code is a position in the Symbol encoding (the Unicode value's bytes would draw an
  // unrelated glyph there).
  static TexSymbolGlyph<char> withoutTexGlyph(int symbolCode, int /*unicodeCode*/) {
    return {symbolCode, kSymbolFontName, false};
  }
  static TexSymbolGlyph<char> symbolFont(int symbolCode, int /*unicodeCode*/) {
    return {symbolCode, kSymbolFontName, false};
  }
};

template <>
struct GlyphFonts<char16_t> {
  static const char16_t* plain(int index) { return kWideTexFontNames[index]; }
  static const char16_t* shifted(int index) { return kWideTexFontNamesShifted[index]; }
  static TexSymbolGlyph<char16_t> withoutTexGlyph(int /*symbolCode*/, int unicodeCode) {
    return {unicodeCode, kWideSerifFontName, false};
  }
  // Wide text never uses the "Symbol" font; a parser always has one of the two other modes,
  // so this only guards against a mode combination that is not constructed.
  static TexSymbolGlyph<char16_t> symbolFont(int /*symbolCode*/, int unicodeCode) {
    return {unicodeCode, nullptr, false};
  }
};

}  // namespace

template <class CharT>
TexSymbolGlyph<CharT> chooseSymbolGlyph(int symbolCode, int unicodeCode, int texFontCode,
                                        bool unicodeSymbols, bool texFontSymbols) {
  using Fonts = GlyphFonts<CharT>;
  if (unicodeSymbols) return {unicodeCode, nullptr, false};
  if (texFontSymbols) {
    const int font = texFontCode / 256;
    const int position = texFontCode % 256;
    if (texFontCode <= 0 || font < 1 || font > kTexFontCount) {
      return Fonts::withoutTexGlyph(symbolCode, unicodeCode);
    }
    if (position == kDeletePosition) return {kDeleteSlot, Fonts::shifted(font - 1), true};
    if (position <= kLastShiftedPosition) return {position + kShift, Fonts::shifted(font - 1), true};
    return {position, Fonts::plain(font - 1), true};
  }
  return Fonts::symbolFont(symbolCode, unicodeCode);
}

template TexSymbolGlyph<char> chooseSymbolGlyph<char>(int, int, int, bool, bool);
template TexSymbolGlyph<char16_t> chooseSymbolGlyph<char16_t>(int, int, int, bool, bool);

}  // namespace zortex_legacy
