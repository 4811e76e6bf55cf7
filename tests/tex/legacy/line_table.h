#ifndef ZOR_TEX_LEGACY_LINE_TABLE_H
#define ZOR_TEX_LEGACY_LINE_TABLE_H

#include "tex/legacy/prelude.h"

// Width, advance and baseline of every line, written by a measuring pass and read by the drawing
// pass that follows it. Labels of up to 25 lines use the storage inside the table; longer ones
// get zero-filled arrays of their own, released when the next measuring pass starts.

#include <cstddef>
#include <memory>

namespace zortex_legacy {

class TexLineTable {
 public:
  static constexpr int kInlineLines = 25;

  TexLineTable() { point(inlineWidths_, inlineAdvances_, inlineBaselines_, kInlineLines); }
  TexLineTable(const TexLineTable&) = delete;
  TexLineTable& operator=(const TexLineTable&) = delete;

  // Makes room for `count` lines, all zero.
  void prepare(int count) {
    heapWidths_.reset();
    heapAdvances_.reset();
    heapBaselines_.reset();
    if (count <= kInlineLines) {
      for (int i = 0; i < kInlineLines; ++i) {
        inlineWidths_[i] = inlineAdvances_[i] = inlineBaselines_[i] = 0;
      }
      point(inlineWidths_, inlineAdvances_, inlineBaselines_, kInlineLines);
      return;
    }
    const std::size_t n = static_cast<std::size_t>(count);
    heapWidths_.reset(new int[n]());
    heapAdvances_.reset(new int[n]());
    heapBaselines_.reset(new int[n]());
    point(heapWidths_.get(), heapAdvances_.get(), heapBaselines_.get(), count);
  }

  bool usesInlineStorage() const { return widths_ == inlineWidths_; }

  // Lines beyond the prepared count read as zero and are not written.
  int width(int line) const { return inRange(line) ? widths_[line] : 0; }
  int advance(int line) const { return inRange(line) ? advances_[line] : 0; }
  int baseline(int line) const { return inRange(line) ? baselines_[line] : 0; }

  void set(int line, int width, int advance, int baseline) {
    if (!inRange(line)) return;
    widths_[line] = width;
    advances_[line] = advance;
    baselines_[line] = baseline;
  }

 private:
  bool inRange(int line) const { return line >= 0 && line < capacity_; }
  void point(int* widths, int* advances, int* baselines, int capacity) {
    widths_ = widths;
    advances_ = advances;
    baselines_ = baselines;
    capacity_ = capacity;
  }

  int inlineWidths_[kInlineLines] = {};
  int inlineAdvances_[kInlineLines] = {};
  int inlineBaselines_[kInlineLines] = {};
  std::unique_ptr<int[]> heapWidths_;
  std::unique_ptr<int[]> heapAdvances_;
  std::unique_ptr<int[]> heapBaselines_;
  int* widths_ = nullptr;
  int* advances_ = nullptr;
  int* baselines_ = nullptr;
  int capacity_ = 0;
};

}  // namespace zortex_legacy

#endif
