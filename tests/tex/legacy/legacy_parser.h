/*
 * Wraps one TexInterpreter behind the public parser's entry points. The two measuring calls lay
 * out the label's box and turn it into either an extent or four rotated corners. The drawing call
 * builds a package through the interpreter's createPackage. Each entry point accepts a null
 * failure flag by using a local one, so the interpreter always has a flag to set when it falls
 * back to plain text. The same interpreter serves every call, so a hint multiplier that has been
 * set applies to all later calls.
 */
#ifndef ZOR_TEX_LEGACY_LEGACY_PARSER_H
#define ZOR_TEX_LEGACY_LEGACY_PARSER_H

// The old parser class, with the entry points of the public one, over the old interpreter.

#include "tex/legacy/alignment.h"
#include "tex/legacy/character_emission.h"
#include "tex/legacy/extent.h"
#include "tex/legacy/group_geometry.h"
#include "tex/legacy/group_stack.h"
#include "tex/legacy/interpreter.h"
#include "tex/legacy/layout_pass.h"
#include "tex/legacy/package_builder.h"
#include "tex/legacy/parse_line.h"
#include "tex/legacy/prelude.h"

namespace zortex_legacy {

template <class CharT, class String>
class LegacyParser {
 public:
  using Metrics = AbstractFontMetricsTemplate<CharT, String>;
  using FontInfo = FontInfoTemplate<CharT, String>;
  using Package = TexPackageTemplate<CharT, String>;
  using StrUtil = TexStrUtilTemplate<CharT, String>;
  using Warner = WarnerTemplate<CharT>;

  LegacyParser(StrUtil* strUtil, Warner* warner, bool useTexFonts)
      : impl_(strUtil, warner, useTexFonts) {}

  void GetZorTexExtent(Metrics* metrics, CharT** strings, int count, bool interpret,
                       FontInfo* font, TexTextHorzAlign horzAlign, TexTextVertAlign vertAlign,
                       bool* failed, double angle, TexRect* rect) {
    bool ownFailed = false;
    // The caller then cannot see whether the markup fell back to plain text, but the interpreter
    // still has a flag to write to.
    if (failed == nullptr) failed = &ownFailed;
    const TexBox box = measureLabelBox(impl_, metrics, strings, count, interpret, font,
                                       horzAlign, vertAlign, failed);
    // The label is measured even when rect is null; only the conversion to an extent is skipped.
    if (rect != nullptr) *rect = extentOfBox(box, angle);
  }

  void GetZorTexRotatedBoundingRectangle(Metrics* metrics, CharT** strings, int count,
                                         bool interpret, FontInfo* font,
                                         TexTextHorzAlign horzAlign, TexTextVertAlign vertAlign,
                                         bool* failed, double angle, double margin, double* xs,
                                         double* ys) {
    bool ownFailed = false;
    if (failed == nullptr) failed = &ownFailed;
    const TexBox box = measureLabelBox(impl_, metrics, strings, count, interpret, font,
                                       horzAlign, vertAlign, failed);
    // Nothing is written unless both arrays are given, though the label is still measured.
    if (xs != nullptr && ys != nullptr) rotateBoxCorners(box, angle, margin, xs, ys);
  }

  int CreateZorTexPackageForDrawing(CharT** strings, int count, bool interpret,
                                    Metrics* metrics, FontInfo* font,
                                    TexTextHorzAlign horzAlign, TexTextVertAlign vertAlign,
                                    bool* failed, double angle, TexReal_point3* anchor,
                                    Package** package) {
    bool ownFailed = false;
    if (failed == nullptr) failed = &ownFailed;
    // With no anchor, the package is laid out around the origin.
    const TexReal_point3 origin{0.0, 0.0, 0.0};
    Package* made = nullptr;
    const int result = impl_.createPackage(strings, count, interpret, metrics, font, horzAlign,
                                           vertAlign, failed, angle,
                                           anchor != nullptr ? anchor : &origin, &made);
    if (package != nullptr) {
      *package = made;
    } else {
      // A caller with no place to receive the package still gets the result code, and the list
      // built for it is released here.
      destroyTexPackage(made);
    }
    return result;
  }

  void DestroyZorTexPackage(Package* package) { destroyTexPackage(package); }
  int ValidateStrings(CharT** strings, int count) { return impl_.ValidateStrings(strings, count); }
  // Every later font-size command multiplies its argument by this value (see executeCommand),
  // until it is set again.
  void SetHintMultiplier(int multiplier) { impl_.hintMultiplier = multiplier; }

 private:
  TexInterpreter<CharT, String> impl_;
};

}  // namespace zortex_legacy

#endif
