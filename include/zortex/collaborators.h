#ifndef ZORTEX_COLLABORATORS_H
#define ZORTEX_COLLABORATORS_H

#include "zortex/export.h"
#include "zortex/types.h"

namespace zortex {

// Measures text for the interpreter. All queries answer for the font of the latest setFont.
template <class CharT, class String>
class ZOR_API AbstractFontMetricsTemplate {
 public:
  AbstractFontMetricsTemplate() = default;
  virtual ~AbstractFontMetricsTemplate() = default;

  virtual void setFont(FontInfoTemplate<CharT, String>* font) = 0;
  // Factor turning a point size into layout units.
  virtual double getPointScale() = 0;
  virtual int getHeight() = 0;
  virtual int getDescent() = 0;
  virtual int getStringWidth(const String& text) = 0;
  virtual int getAscent() = 0;
  virtual int getLineSpacing() = 0;
  // Selects the line-advance rule that ignores glyph extents.
  virtual bool useTightLineSpacing() const { return false; }
};

template <class CharT, class String>
class ZOR_API TexStrUtilTemplate {
 public:
  TexStrUtilTemplate() = default;
  virtual ~TexStrUtilTemplate() = default;

  // Text actually interpreted for a line; null skips the line. Returning `line` itself lets
  // a literal package item refer to the caller's text instead of a copy.
  virtual const CharT* prepareString(const CharT* line) = 0;
  virtual CharT* findChar(const CharT* text, int ch) = 0;
  virtual int isSpace(int ch) = 0;
};

// Formats are always 8-bit printf-style; only the text argument has the parser's character type.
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
