#ifndef ZOR_TEX_PACKAGE_SINK_H
#define ZOR_TEX_PACKAGE_SINK_H

// The drawing pass: places every line from the measuring pass just before it and collects the
// characters of each group into runs; a finished run becomes a package item at the pen and
// moves the pen by the run's width. Plain text becomes one item per line.

#include <cstddef>

#include "tex/alignment.h"
#include "tex/character_units.h"
#include "tex/font_tracker.h"
#include "tex/group_state.h"
#include "tex/layout_arithmetic.h"
#include "tex/line_metrics.h"
#include "tex/line_table.h"
#include "tex/package_list.h"
#include "tex/pass_storage.h"
#include "tex/rotation.h"
#include "tex/text_ops.h"
#include "zortex/collaborators.h"

namespace zortex {

template <class CharT, class String>
class TexPackageSink {
 public:
  using Group = TexGroupState<CharT>;
  using Metrics = AbstractFontMetricsTemplate<CharT, String>;
  using Package = TexPackageTemplate<CharT, String>;

  static constexpr int kRunBufferSize = TexPassStorage<CharT, String>::kRunUnits;
  // A run is handed over before a character is appended to a run longer than this, so a run
  // holds at most 128 units (125 one-byte characters in 8-bit text).
  static constexpr int kRunFlushLength = 124;

  TexPackageSink(Metrics* metrics, TexPassStorage<CharT, String>& storage,
                 TexStrUtilTemplate<CharT, String>* strUtil, const TexBlockMetrics& block,
                 const TexLineTable& table, TexTextHorzAlign horzAlign, TexRotation rotation,
                 TexPoint origin)
      : metrics_(metrics),
        storage_(storage),
        strUtil_(strUtil),
        font_(metrics, storage),
        block_(block),
        table_(table),
        horzAlign_(horzAlign),
        items_(rotation, origin, storage.fontNameText) {}

  // The items made so far, handed to the caller.
  Package* release() { return items_.release(); }

  // --- the pass ---

  void beginPass(const Group& root) {
    // Items of an abandoned attempt were never handed out.
    items_.clear();
    runLength_ = 0;
    font_.changed();
    font_.apply(root);
  }

  // Places lines 0, 1, ... in order while a group is open, and stops after the first line that
  // cannot be interpreted. The result is the last line's.
  template <class Walker>
  int layLines(Walker& walker, CharT* const* strings, int count, bool literal, bool* failure) {
    int result = 0;
    for (int i = 0; i < count && walker.depth() > 0; ++i) {
      result = literal ? placeLiteralLine(walker, i, strings[i]) : walker.walkLine(i, strings[i]);
      if (result < 0) {
        *failure = true;
        break;
      }
    }
    return result;
  }

  // --- what the walker calls ---

  double pointScale() { return metrics_->getPointScale(); }
  void fontChanged() { font_.changed(); }

  // Each line starts where the horizontal alignment puts it within the block, on its baseline
  // from the line table (the first line's at 0).
  TexPoint lineStart(int index, const Group& /*group*/) {
    return TexPoint{alignedLineStart(block_, table_.width(index), horzAlign_),
                    layout::sub(table_.baseline(index), table_.baseline(0))};
  }

  void lineEnd(int /*index*/) {}

  // Collects the character into the run; only a full run moves the pen, by its width.
  bool character(Group& group, int character, bool /*texFontGlyph*/, int* advance) {
    font_.apply(group);
    const bool flushed = runLength_ > kRunFlushLength && flush(group, advance);
    runLength_ += TexCharacterUnits<CharT>::split(character, runBuffer_ + runLength_);
    return flushed;
  }

  bool flush(Group& group, int* advance) {
    if (runLength_ == 0) return false;
    runBuffer_[runLength_] = CharT(0);
    const std::size_t length = static_cast<std::size_t>(runLength_);
    items_.append(group, runBuffer_, length, true);
    storage_.measureText.assign(runBuffer_, length);
    // Emptied before measuring: a metrics object that throws must not leave a run that a later
    // flush would hand over again.
    runLength_ = 0;
    *advance = metrics_->getStringWidth(storage_.measureText);
    return true;
  }

 private:
  // One item for the whole prepared line at the line's start; the pen does not move. The item
  // refers to the caller's line when it is used unchanged.
  template <class Walker>
  int placeLiteralLine(Walker& walker, int index, const CharT* line) {
    const Group& group = walker.beginLine(index);
    if (line == nullptr) return 0;
    const CharT* text = strUtil_->prepareString(line);
    if (text == nullptr) return 0;
    items_.append(group, text, TexTextOps<CharT>::length(text), text != line);
    return 1;
  }

  Metrics* metrics_;
  TexPassStorage<CharT, String>& storage_;
  TexStrUtilTemplate<CharT, String>* strUtil_;
  TexFontTracker<CharT, String> font_;
  const TexBlockMetrics& block_;
  const TexLineTable& table_;
  TexTextHorzAlign horzAlign_;
  TexPackageList<CharT, String> items_;
  CharT runBuffer_[kRunBufferSize];
  int runLength_ = 0;
};

}  // namespace zortex

#endif
