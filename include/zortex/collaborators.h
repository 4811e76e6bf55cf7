#ifndef ZORTEX_COLLABORATORS_H
#define ZORTEX_COLLABORATORS_H

#include "zortex/export.h"
#include "zortex/types.h"

namespace zortex {

// Measures text for the interpreter. All queries answer for the font of the latest setFont.
//
// Layout units are the host's own (pixels, say): every answer is an int in them, with y growing
// downwards. Vertical answers are distances from the baseline and are expected to be
// non-negative; the interpreter does not check them.
//
// Font names the interpreter asks for, besides the host's own starting font and the families
// the markup names with \fontname:
//  - "Symbol": an 8-bit parser built with useTexFonts false draws every symbol command (\alpha,
//    \leq, ...) as one byte in this font, by its code in the Adobe Symbol encoding: \alpha is 97,
//    \leq is 163, \infty is 165. The font behind "Symbol" must use that encoding; a Unicode font
//    would draw 163 as the pound sign and 97 as "a".
//  - "zora_cmmi10", "zora_cmsy10", "zora_cmr10": with useTexFonts, symbols are drawn from fonts
//    carrying the glyphs of TeX's cmmi10, cmsy10 and cmr10 at the TeX fonts' own positions
//    (\nabla is 114 of "zora_cmsy10").
//  - "zorb_cmmi10", "zorb_cmsy10", "zorb_cmr10": the same TeX fonts with their control-character
//    positions moved where a host can address them: positions 0 to 32 at 33 to 65, and 127 at
//    66 (\alpha, cmmi10 position 11, is 44 of "zorb_cmmi10"; \Gamma is 33 of "zorb_cmr10").
//    Such a glyph is measured by its width alone: the interpreter does not ask these fonts for
//    their ascent, descent or height.
//  - "serif": a 16-bit parser built with useTexFonts draws the eight symbols that have no TeX
//    glyph (\cong, \circ, \neq, \o, \copyright, \ldots, \surd, \angle) as their Unicode code
//    point in "serif". In the 8-bit instance those eight come from "Symbol" by their Symbol code.
// A 16-bit parser without useTexFonts draws symbols as Unicode code points in the current font
// and never asks for "Symbol".
template <class CharT, class String>
class ZOR_API AbstractFontMetricsTemplate {
 public:
  AbstractFontMetricsTemplate() = default;
  virtual ~AbstractFontMetricsTemplate() = default;

  // Makes `font` the one the following queries answer for. Called at the start of every call
  // and after every font change; the interpreter reuses the object for the next font, so copy
  // what is needed rather than keep the pointer.
  virtual void setFont(FontInfoTemplate<CharT, String>* font) = 0;
  // Factor turning a point size into layout units (e.g. dpi / 72 for pixels); the interpreter
  // truncates point size times this factor to get a font's nominal height.
  virtual double getPointScale() = 0;
  // Read only as |getHeight() - getDescent()|, the height of the cap line above the baseline:
  // answer cap height plus descent (the distance from the cap line down to the descent line).
  virtual int getHeight() = 0;
  // How far the font reaches below the baseline, as a positive number (y grows downwards).
  virtual int getDescent() = 0;
  // Advance width of `text` in the current font. The interpreter measures one character at a
  // time while laying out and whole runs while drawing, so this is the hot path. 8-bit text is
  // bytes in whatever code page the host chose (a double-byte character comes as two bytes);
  // 16-bit text is one unit per character (a surrogate pair is two characters).
  virtual int getStringWidth(const String& text) = 0;
  // How far the font reaches above the baseline, as a positive number.
  virtual int getAscent() = 0;
  // The smallest distance from one baseline to the next (ascent + descent + leading, as the
  // font states it). A line advances by at least this, and by more when its glyphs, scripts
  // or larger sizes reach further than the font's own ascent and descent.
  virtual int getLineSpacing() = 0;
  // True selects the other line-advance rule: a line advances by getLineSpacing() plus the
  // largest script offset on it, ignoring the extents of the glyphs.
  virtual bool useTightLineSpacing() const { return false; }
};

template <class CharT, class String>
class ZOR_API TexStrUtilTemplate {
 public:
  TexStrUtilTemplate() = default;
  virtual ~TexStrUtilTemplate() = default;

  // Text actually interpreted for a line; null skips the line. Returning `line` itself lets
  // a literal package item refer to the caller's text instead of a copy. The interpreter never
  // frees the result; it must stay valid until the package made from it is destroyed.
  virtual const CharT* prepareString(const CharT* line) = 0;
  // The first occurrence of `ch` in the NUL-terminated `text`, or null (strchr's contract).
  // Asked for '{' and '}' while reading command arguments.
  virtual CharT* findChar(const CharT* text, int ch) = 0;
  // Non-zero for white space skipped at the start of a \fontname argument. The 8-bit instance
  // passes the char sign-extended, so bytes 128 to 255 arrive as -128 to -1: do not hand the
  // value to std::isspace unconverted (undefined for negative values other than EOF).
  virtual int isSpace(int ch) = 0;
};

// Receives the interpreter's warnings about markup it could not interpret (the label is then
// laid out as literal text). Formats are always 8-bit printf-style; only the text argument has
// the parser's character type: in the 16-bit instance the "%s" that stands for `text` is a
// char16_t string, so do not hand these formats to printf as they are. The formats used are
// "Unable to interpret TeX string", "Unable to interpret TeX string \"%s\"" and
// "%s in TeX text string: \n'%s'" with the reason "unmatched '}'" or "incomplete command".
template <class CharT>
class ZOR_API WarnerTemplate {
 public:
  WarnerTemplate() = default;
  virtual ~WarnerTemplate() = default;

  virtual void warn(const char* message) = 0;
  virtual void warnWithText(const char* format, const CharT* text) = 0;
  virtual void warnWithReasonAndText(const char* format, const char* reason, const CharT* text) = 0;
};

}  // namespace zortex

#endif
