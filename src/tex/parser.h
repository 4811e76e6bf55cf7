/*
 * Defines the public parser's members, each forwarding to the one interpreter that the parser
 * allocates at construction and deletes at destruction. The two measuring calls both run the
 * interpreter's measureLabelBox and then convert the unrotated box, either into an extent
 * rectangle for the angle or into four rotated corners with a margin. The drawing call builds a
 * package through createPackage and hands it to the caller. The setters write into the
 * interpreter's settings, which later passes read, so a change affects only calls made after it.
 */
#ifndef ZOR_TEX_PARSER_H
#define ZOR_TEX_PARSER_H

// The public parser class: a thin owner of its interpreter. Included by the two files that
// instantiate it for 8-bit and 16-bit text.

#include "tex/extent.h"
#include "tex/interpreter.h"
#include "tex/package_list.h"
#include "zortex/parser.h"

namespace zortex {

// The interpreter is created with new here and owned by impl_; the destructor is its only delete.
template <class CharT, class String>
ZorTexParserTemplate<CharT, String>::ZorTexParserTemplate(StrUtil* strUtil, Warner* warner,
                                                          bool useTexFonts)
    : impl_(new TexInterpreter<CharT, String>(strUtil, warner, useTexFonts)) {}

template <class CharT, class String>
ZorTexParserTemplate<CharT, String>::~ZorTexParserTemplate() {
  delete impl_;
}

template <class CharT, class String>
void ZorTexParserTemplate<CharT, String>::GetZorTexExtent(Metrics* metrics, CharT** strings,
                                                          int count, bool interpret,
                                                          FontInfo* font,
                                                          TexTextHorzAlign horzAlign,
                                                          TexTextVertAlign vertAlign,
                                                          bool* failed, double angle,
                                                          TexRect* rect) {
  // A null `failed` is redirected to a local flag so the interpreter always has somewhere to
  // record failure; that result is then dropped.
  bool ownFailed = false;
  if (failed == nullptr) failed = &ownFailed;
  const TexBox box = impl_->measureLabelBox(metrics, strings, count, interpret, font, horzAlign,
                                            vertAlign, failed);
  // The box is measured even when `rect` is null, and only the rect is skipped.
  if (rect != nullptr) *rect = extentOfBox(box, angle);
}

template <class CharT, class String>
void ZorTexParserTemplate<CharT, String>::GetZorTexRotatedBoundingRectangle(
    Metrics* metrics, CharT** strings, int count, bool interpret, FontInfo* font,
    TexTextHorzAlign horzAlign, TexTextVertAlign vertAlign, bool* failed, double angle,
    double margin, double* xs, double* ys) {
  bool ownFailed = false;
  if (failed == nullptr) failed = &ownFailed;
  const TexBox box = impl_->measureLabelBox(metrics, strings, count, interpret, font, horzAlign,
                                            vertAlign, failed);
  // Both arrays must be given; if either is null, nothing is written even though the box was
  // measured.
  if (xs != nullptr && ys != nullptr) rotateBoxCorners(box, angle, margin, xs, ys);
}

template <class CharT, class String>
int ZorTexParserTemplate<CharT, String>::CreateZorTexPackageForDrawing(
    CharT** strings, int count, bool interpret, Metrics* metrics, FontInfo* font,
    TexTextHorzAlign horzAlign, TexTextVertAlign vertAlign, bool* failed, double angle,
    TexReal_point3* anchor, Package** package) {
  bool ownFailed = false;
  if (failed == nullptr) failed = &ownFailed;
  // A null anchor places the label about the layout origin (0, 0, 0).
  const TexReal_point3 origin{0.0, 0.0, 0.0};
  Package* made = nullptr;
  const int result = impl_->createPackage(strings, count, interpret, metrics, font, horzAlign,
                                          vertAlign, failed, angle,
                                          anchor != nullptr ? anchor : &origin, &made);
  // When the caller gives nowhere to receive the package, it is destroyed here so the items do not
  // leak; the result is returned either way.
  if (package != nullptr) {
    *package = made;
  } else {
    destroyTexPackage(made);
  }
  return result;
}

template <class CharT, class String>
void ZorTexParserTemplate<CharT, String>::DestroyZorTexPackage(Package* package) {
  destroyTexPackage(package);
}

template <class CharT, class String>
int ZorTexParserTemplate<CharT, String>::ValidateStrings(CharT** strings, int count) {
  return impl_->ValidateStrings(strings, count);
}

template <class CharT, class String>
int ZorTexParserTemplate<CharT, String>::LocateMarkupProblems(
    CharT** strings, int count, std::vector<TexMarkupProblem>* problems) {
  return impl_->locateProblems(strings, count, problems);
}

template <class CharT, class String>
void ZorTexParserTemplate<CharT, String>::SetHintMultiplier(int multiplier) {
  // Multiplies the number given to \fontsize in passes run after this call.
  impl_->settings.hintMultiplier = multiplier;
}

template <class CharT, class String>
void ZorTexParserTemplate<CharT, String>::setStrUtil(StrUtil* strUtil) {
  impl_->settings.strUtil = strUtil;
}

template <class CharT, class String>
void ZorTexParserTemplate<CharT, String>::setWarner(Warner* warner) {
  impl_->settings.warner = warner;
}

}  // namespace zortex

#endif
