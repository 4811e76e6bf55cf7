#ifndef ZORTEX_PARSER_H
#define ZORTEX_PARSER_H

#include <string>
#include <vector>

#include "zortex/collaborators.h"
#include "zortex/export.h"
#include "zortex/package.h"
#include "zortex/problem.h"
#include "zortex/types.h"

namespace zortex {

template <class CharT, class String>
class TexInterpreter;

// Interprets label markup and lays it out with the host's metrics. Calls on one object must
// not overlap; separate objects are independent.
//
// `strings` is an array of `count` NUL-terminated lines, laid out one below the other. The
// collaborators are borrowed, never deleted and not checked for null: strUtil and warner must
// be set before the first call that reads markup and live as long as the parser,
// `metrics` (required for every call but ValidateStrings) and `font` (the starting font) for
// the call. useTexFonts chooses how symbol commands are drawn: see the font names listed with
// AbstractFontMetricsTemplate.
//
// `failed` is read as well as written. On entry, true means "lay the text out literally": a
// flag left true by an earlier label draws the next one as plain text, markup and all. Set it
// to false before every call that should interpret markup. On return it is true when the markup
// could not be interpreted; the warner has been told why and the label was laid out as
// literal text. Null is allowed and means false.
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

  // The axis-aligned extent of the label rotated by `angle` degrees (counterclockwise) around
  // an anchor at the origin; `interpret` false lays the lines out as plain text.
  void GetZorTexExtent(Metrics* metrics, CharT** strings, int count, bool interpret, FontInfo* font,
                       TexTextHorzAlign horzAlign, TexTextVertAlign vertAlign, bool* failed,
                       double angle, TexRect* rect);
  // The four corners of the rotated box, widened by `margin`, in xs[0..3] and ys[0..3].
  void GetZorTexRotatedBoundingRectangle(Metrics* metrics, CharT** strings, int count,
                                         bool interpret, FontInfo* font,
                                         TexTextHorzAlign horzAlign, TexTextVertAlign vertAlign,
                                         bool* failed, double angle, double margin, double* xs,
                                         double* ys);
  // The runs to draw, placed around `anchor`, in *package (null when there is nothing to draw);
  // release it with DestroyZorTexPackage. Returns 0 or 1 (how the last line ended), never a
  // failure code: test `failed`, not the result, to learn whether the markup was interpreted.
  int CreateZorTexPackageForDrawing(CharT** strings, int count, bool interpret, Metrics* metrics,
                                    FontInfo* font, TexTextHorzAlign horzAlign,
                                    TexTextVertAlign vertAlign, bool* failed, double angle,
                                    TexReal_point3* anchor, Package** package);
  // Frees a package made by any parser of the same character type (the parser may be gone).
  void DestroyZorTexPackage(Package* package);
  // 0 when the markup can be interpreted, -1 when not. Nothing is measured and nothing warned:
  // the reason comes from the warner of a measuring call on the same lines.
  int ValidateStrings(CharT** strings, int count);
  // ValidateStrings that also says where: the same result, nothing sent to the warner, and
  // *problems (replaced; null allowed) lists each place the markup cannot be interpreted: the
  // line that stops the reading, or else every group still open at the end (outermost first).
  // Empty exactly when the result is 0.
  int LocateMarkupProblems(CharT** strings, int count, std::vector<TexMarkupProblem>* problems);
  // Multiplies the numbers of \fontsize{n} (not the starting font's size) from the next call on.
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
