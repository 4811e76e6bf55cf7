#ifndef ZORTEX_PARSER_H
#define ZORTEX_PARSER_H

#include <string>

#include "zortex/collaborators.h"
#include "zortex/export.h"
#include "zortex/package.h"
#include "zortex/types.h"

namespace zortex {

template <class CharT, class String>
class TexInterpreter;

// Interprets label markup and lays it out with the host's metrics. Calls on one object must
// not overlap; separate objects are independent.
template <class CharT, class String>
class ZOR_API ZorTexParserTemplate {
 public:
  using Metrics = AbstractFontMetricsTemplate<CharT, String>;
  using FontInfo = FontInfoTemplate<CharT, String>;
  using Package = TexPackageTemplate<CharT, String>;
  using StrUtil = TexStrUtilTemplate<CharT, String>;
  using Warner = WarnerTemplate<CharT>;

  ZorTexParserTemplate(StrUtil* strUtil, Warner* warner, bool useTexFonts);
  virtual ~ZorTexParserTemplate();
  ZorTexParserTemplate(const ZorTexParserTemplate&) = delete;
  ZorTexParserTemplate& operator=(const ZorTexParserTemplate&) = delete;

  void GetZorTexExtent(Metrics* metrics, CharT** strings, int count, bool interpret, FontInfo* font,
                       TexTextHorzAlign horzAlign, TexTextVertAlign vertAlign, bool* failed,
                       double angle, TexRect* rect);
  void GetZorTexRotatedBoundingRectangle(Metrics* metrics, CharT** strings, int count,
                                         bool interpret, FontInfo* font,
                                         TexTextHorzAlign horzAlign, TexTextVertAlign vertAlign,
                                         bool* failed, double angle, double margin, double* xs,
                                         double* ys);
  int CreateZorTexPackageForDrawing(CharT** strings, int count, bool interpret, Metrics* metrics,
                                    FontInfo* font, TexTextHorzAlign horzAlign,
                                    TexTextVertAlign vertAlign, bool* failed, double angle,
                                    TexReal_point3* anchor, Package** package);
  void DestroyZorTexPackage(Package* package);
  int ValidateStrings(CharT** strings, int count);
  void SetHintMultiplier(int multiplier);
  void setStrUtil(StrUtil* strUtil);
  void setWarner(Warner* warner);

 private:
  TexInterpreter<CharT, String>* impl_;
};

extern template class ZorTexParserTemplate<char, std::string>;
extern template class ZorTexParserTemplate<char16_t, std::u16string>;

using ZorTexParser = ZorTexParserTemplate<char, std::string>;
using ZorTexParserWide = ZorTexParserTemplate<char16_t, std::u16string>;

}  // namespace zortex

#endif
