#ifndef ZOR_TEX_MEASURE_SINK_H
#define ZOR_TEX_MEASURE_SINK_H

// The measuring pass: records the width, advance and baseline of every line and the block's
// metrics. Each character is measured where the pen stands and moves the pen by its own width
// (the drawing pass moves it by whole runs). Plain text is measured line by line in the base
// font.

#include "tex/character_units.h"
#include "tex/font_tracker.h"
#include "tex/group_state.h"
#include "tex/layout_arithmetic.h"
#include "tex/line_metrics.h"
#include "tex/line_table.h"
#include "tex/pass_storage.h"
#include "tex/rotation.h"
#include "zortex/collaborators.h"

namespace zortex {

template <class CharT, class String>
class TexMeasureSink {
 public:
  using Group = TexGroupState<CharT>;
  using Metrics = AbstractFontMetricsTemplate<CharT, String>;

  TexMeasureSink(Metrics* metrics, TexPassStorage<CharT, String>& storage, TexBlockMetrics& block,
                 TexLineTable& table)
      : metrics_(metrics), storage_(storage), font_(metrics, storage), block_(block, table) {}

  // --- the pass ---

  // A pass starts (again) with the root group's font handed to the metrics object.
  void beginPass(const Group& root) {
    font_.changed();
    font_.apply(root);
  }

  // Measures the lines: interpreted through the walker, or literally. -1 when a line could not
  // be interpreted (the others are measured all the same).
  template <class Walker>
  int layLines(Walker& walker, CharT* const* strings, int count, bool literal, bool* failure) {
    block_.start(count);
    if (count == 0) return 0;
    if (literal) return measureLiteralLines(strings, count);
    int result = 0;
    for (int i = 0; i < count && walker.depth() > 0; ++i) {
      if (walker.walkLine(i, strings[i]) < 0) result = -1;
    }
    block_.finish();
    *failure = result < 0;
    return result;
  }

  // --- what the walker calls ---

  double pointScale() { return metrics_->getPointScale(); }
  void fontChanged() { font_.changed(); }

  // Every line starts at x 0 on baseline 0, its trackers at the extent of the current font.
  TexPoint lineStart(int /*index*/, const Group& group) {
    font_.apply(group);
    const int ascent = metrics_->getAscent();
    const int capHeight = layout::abs(layout::sub(metrics_->getHeight(), metrics_->getDescent()));
    const int descent = metrics_->getDescent();
    const int spacing = metrics_->getLineSpacing();
    line_ = startLineMetrics(ascent, capHeight, descent, spacing);
    return TexPoint{0, 0};
  }

  void lineEnd(int index) { block_.addLine(index, line_); }

  bool character(Group& group, int character, bool texFontGlyph, int* advance) {
    font_.apply(group);
    CharT units[TexCharacterUnits<CharT>::kMax];
    const int count = TexCharacterUnits<CharT>::split(character, units);
    storage_.measureText.assign(units, static_cast<std::size_t>(count));
    const int width = metrics_->getStringWidth(storage_.measureText);

    // Glyphs of the TeX symbol fonts are measured without their vertical metrics.
    int ascent = 0;
    int descent = 0;
    int capHeight = 0;
    int spacing = 0;
    if (!texFontGlyph) {
      ascent = metrics_->getAscent();
      descent = metrics_->getDescent();
      capHeight = layout::abs(layout::sub(metrics_->getHeight(), metrics_->getDescent()));
      spacing = metrics_->getLineSpacing();
    }
    addGlyph(line_, group.penX, group.baseline, width, ascent, descent, capHeight);
    if (metrics_->useTightLineSpacing()) {
      growTightAdvance(line_, group.baseline, metrics_->getLineSpacing());
    } else {
      growLooseAdvance(line_, spacing);
    }
    *advance = width;
    return true;
  }

  // Nothing is collected, so nothing is flushed.
  bool flush(Group& /*group*/, int* /*advance*/) { return false; }

 private:
  // Plain text is measured as the caller wrote it, without prepareString, in the base font.
  int measureLiteralLines(CharT* const* strings, int count) {
    const int ascent = metrics_->getAscent();
    const int descent = metrics_->getDescent();
    const int spacing = metrics_->getLineSpacing();
    block_.startLiteral(ascent, descent, spacing);
    for (int i = 0; i < count; ++i) {
      const CharT* line = strings[i];
      if (line != nullptr) {
        storage_.measureText.assign(line);
      } else {
        storage_.measureText.clear();
      }
      block_.addLiteralLine(i, metrics_->getStringWidth(storage_.measureText));
    }
    block_.finishLiteral(layout::abs(layout::sub(metrics_->getHeight(), metrics_->getDescent())));
    return 1;
  }

  Metrics* metrics_;
  TexPassStorage<CharT, String>& storage_;
  TexFontTracker<CharT, String> font_;
  TexBlockMeasure block_;
  TexLineMetrics line_{0, 0, 0, 0, 0};
};

}  // namespace zortex

#endif
