#ifndef ZOR_TEX_INTERPRETER_H
#define ZOR_TEX_INTERPRETER_H

// The working state of a markup parser object and its entry points. Every entry point is one
// walk of the markup (markup_walker.h) with the sink of its pass: validation
// (validate_sink.h), measuring (measure_sink.h) or drawing (package_sink.h). Between calls the
// object keeps only its settings, storage reserved once, and what a measuring pass leaves for
// the drawing pass after it: the block metrics and the line table.

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "tex/alignment.h"
#include "tex/extent.h"
#include "tex/font_tracker.h"
#include "tex/group_state.h"
#include "tex/layout_arithmetic.h"
#include "tex/line_metrics.h"
#include "tex/line_table.h"
#include "tex/markup_walker.h"
#include "tex/measure_sink.h"
#include "tex/package_sink.h"
#include "tex/parser_settings.h"
#include "tex/pass_storage.h"
#include "tex/rotation.h"
#include "tex/validate_sink.h"
#include "tex/warning_text.h"
#include "zortex/collaborators.h"
#include "zortex/package.h"
#include "zortex/problem.h"
#include "zortex/types.h"

namespace zortex {

template <class CharT, class String>
class TexInterpreter {
 public:
  using Metrics = AbstractFontMetricsTemplate<CharT, String>;
  using FontInfo = FontInfoTemplate<CharT, String>;
  using Package = TexPackageTemplate<CharT, String>;
  using StrUtil = TexStrUtilTemplate<CharT, String>;
  using Warner = WarnerTemplate<CharT>;
  using Group = TexGroupState<CharT>;
  using MeasureSink = TexMeasureSink<CharT, String>;
  using PackageSink = TexPackageSink<CharT, String>;

  static constexpr int kWarningTextBudget = 200;

  TexInterpreter(StrUtil* strUtil, Warner* warner, bool useTexFonts)
      : settings{strUtil, warner, useTexFonts,
                 TexInstanceSettings<CharT>::unicodeSymbols(useTexFonts),
                 TexInstanceSettings<CharT>::firstLineCorrection, 1} {}
  TexInterpreter(const TexInterpreter&) = delete;
  TexInterpreter& operator=(const TexInterpreter&) = delete;

  TexParserSettings<CharT, String> settings;
  TexPassStorage<CharT, String> storage;
  TexBlockMetrics block;
  TexLineTable lineTable;

  // One layout pass over the lines with `sink` (a measuring or a drawing sink). Markup that
  // cannot be interpreted is reported once and the lines are laid out again as plain text, so
  // the result is never negative: 0 or 1, how the last line ended.
  template <class Sink>
  int runLayoutPass(Sink& sink, CharT** strings, int count, bool interpret, FontInfo* font,
                    bool* failed) {
    if (strings == nullptr || count < 0) count = 0;
    const bool literal = *failed || !interpret;

    TexMarkupWalker<CharT, String, Sink> walker(settings, settings.warner, sink);
    openRoot(walker, font);
    sink.beginPass(*walker.current());

    bool failure = false;
    const int result = sink.layLines(walker, strings, count, literal, &failure);

    // Unwind. Closing groups flushes runs, so the sink stays in use until the stack is empty.
    const char* reason = nullptr;
    if (walker.depth() == 0) {
      reason = tex_reason::kUnmatchedClose;
    } else {
      walker.closeGroup();
      if (walker.depth() > 0) {
        while (walker.depth() > 0) walker.closeGroup();
        reason = tex_reason::kIncomplete;
      }
    }
    if (reason == nullptr && !failure) return result;
    // Plain text always lays out, so a literal pass never gets here; the test only keeps a faulty
    // collaborator from sending this into a loop.
    if (literal) return result < 0 ? 0 : result;

    if (reason != nullptr) warnUninterpretable(reason, strings, count);
    *failed = true;
    return runLayoutPass(sink, strings, count, interpret, font, failed);
  }

  // Runs a measuring pass and gives the offset from the anchor to the block's layout origin.
  void computeAlignmentOffsets(Metrics* metrics, CharT** strings, int count, bool interpret,
                               FontInfo* font, TexTextHorzAlign horzAlign,
                               TexTextVertAlign vertAlign, bool* failed, int* dx, int* dy) {
    const TexAlignmentOffsets offsets =
        measure(metrics, strings, count, interpret, font, horzAlign, vertAlign, failed);
    *dx = offsets.dx;
    *dy = offsets.dy;
  }

  // The label's unrotated box relative to the anchor.
  TexBox measureLabelBox(Metrics* metrics, CharT** strings, int count, bool interpret,
                         FontInfo* font, TexTextHorzAlign horzAlign, TexTextVertAlign vertAlign,
                         bool* failed) {
    return boxOfBlock(block, measure(metrics, strings, count, interpret, font, horzAlign,
                                     vertAlign, failed));
  }

  // A measuring pass for the alignment, then a drawing pass that makes the package.
  int createPackage(CharT** strings, int count, bool interpret, Metrics* metrics, FontInfo* font,
                    TexTextHorzAlign horzAlign, TexTextVertAlign vertAlign, bool* failed,
                    double angle, const TexReal_point3* anchor, Package** package) {
    *package = nullptr;
    const TexAlignmentOffsets offsets =
        measure(metrics, strings, count, interpret, font, horzAlign, vertAlign, failed);
    const TexRotation rotation = rotationForAngle(angle);
    const TexPoint origin = rotatedOrigin(rotation, anchor->x, anchor->y, offsets.dx, offsets.dy);
    PackageSink sink(metrics, storage, settings.strUtil, block, lineTable, horzAlign, rotation,
                     origin);
    const int result = runLayoutPass(sink, strings, count, interpret, font, failed);
    *package = sink.release();
    return result;
  }

  // 0 when the markup can be interpreted, -1 when not; unknown commands and unreadable
  // arguments are warned about.
  int ValidateStrings(CharT** strings, int count) {
    return validate<TexSyntaxGroup>(strings, count, settings.warner, nullptr);
  }

  // As ValidateStrings, silently, with the places where the markup cannot be interpreted.
  int locateProblems(CharT** strings, int count, std::vector<TexMarkupProblem>* problems) {
    if (problems != nullptr) problems->clear();
    return validate<TexPlacedGroup>(strings, count, nullptr, problems);
  }

 private:
  TexAlignmentOffsets measure(Metrics* metrics, CharT** strings, int count, bool interpret,
                              FontInfo* font, TexTextHorzAlign horzAlign,
                              TexTextVertAlign vertAlign, bool* failed) {
    MeasureSink sink(metrics, storage, block, lineTable);
    runLayoutPass(sink, strings, count, interpret, font, failed);
    return alignBlock(block, horzAlign, vertAlign, settings.firstLineCorrection);
  }

  // The root group in the base font, its pen at the origin.
  template <class Walker>
  void openRoot(Walker& walker, FontInfo* font) {
    Group& root = walker.openRoot();
    if (font == nullptr) {
      root.fontName[0] = CharT(0);
      root.pointSize = 0;
      root.weight = TexFontWeightNormal;
      root.angle = TexFontAngleNormal;
    } else {
      const String name = font->getName();
      const std::size_t length =
          name.size() < Group::kFontNameSize - 1 ? name.size() : Group::kFontNameSize - 1;
      name.copy(root.fontName, length);
      root.fontName[length] = CharT(0);
      root.pointSize = layout::truncToInt(font->getPointSize());
      root.weight = font->getWeight();
      root.angle = font->getAngle();
    }
    walker.placeGroupPen(root, 0, 0);
  }

  void warnUninterpretable(const char* reason, CharT** strings, int count) {
    if (settings.warner == nullptr) return;
    const std::basic_string<CharT> joined =
        joinWarningText<CharT>(strings, count, static_cast<std::size_t>(kWarningTextBudget));
    settings.warner->warnWithReasonAndText("%s in TeX text string: \n'%s'", reason, joined.c_str());
  }

  template <class SyntaxGroup>
  int validate(CharT** strings, int count, Warner* warner,
               std::vector<TexMarkupProblem>* problems) {
    if (strings == nullptr || count < 0) count = 0;
    using Sink = TexValidateSink<SyntaxGroup>;
    Sink sink;
    TexMarkupWalker<CharT, String, Sink> walker(settings, warner, sink);
    walker.openRoot();

    int result = 0;
    for (int i = 0; i < count; ++i) {
      if (i > 0 && walker.depth() == 0) return -1;
      result = walker.parseLine(i, strings[i]);
      if (result == -1) break;
    }
    if (result == -1 && problems != nullptr) {
      const TexMarkupFailure& failure = walker.failure();
      problems->push_back(TexMarkupProblem{failure.line, failure.column, failure.reason});
    }
    if (walker.depth() == 0) return -1;
    if (walker.depth() == 1) {
      walker.closeGroup();
      return result;
    }
    // Groups left open at the end of all strings (a failure leaves its own groups open).
    if (result != -1 && problems != nullptr) reportOpenGroups(*walker.current(), problems);
    while (walker.depth() > 0) walker.closeGroup();
    return -1;
  }

  static void reportOpenGroups(const TexSyntaxGroup&, std::vector<TexMarkupProblem>*) {}
  static void reportOpenGroups(const TexPlacedGroup& innermost,
                               std::vector<TexMarkupProblem>* problems) {
    const std::size_t first = problems->size();
    for (const TexPlacedGroup* group = &innermost; group->parent != nullptr; group = group->parent) {
      problems->push_back(TexMarkupProblem{
          group->line, group->column,
          group->kind == TexGroupBraced ? tex_reason::kUnmatchedOpen : tex_reason::kIncomplete});
    }
    std::reverse(problems->begin() + static_cast<std::ptrdiff_t>(first), problems->end());
  }
};

}  // namespace zortex

#endif
