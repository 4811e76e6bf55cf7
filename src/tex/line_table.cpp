/*
 * Holds one width, advance and baseline per line. Small counts use inline arrays and larger counts
 * use heap arrays, and the three pointers are redirected to whichever is in use.
 */
#include "tex/line_table.h"

#include <cstddef>

namespace zortex {

TexLineTable::TexLineTable() { point(inlineWidths_, inlineAdvances_, inlineBaselines_, kInlineLines); }

void TexLineTable::prepare(int count) {
  // Frees any heap arrays from an earlier pass before choosing storage.
  heapWidths_.reset();
  heapAdvances_.reset();
  heapBaselines_.reset();
  if (count <= kInlineLines) {
    for (int i = 0; i < kInlineLines; ++i) {
      // The inline rows are zeroed so that earlier values never show through.
      inlineWidths_[i] = inlineAdvances_[i] = inlineBaselines_[i] = 0;
    }
    point(inlineWidths_, inlineAdvances_, inlineBaselines_, kInlineLines);
    return;
  }
  const std::size_t n = static_cast<std::size_t>(count);
  // The trailing () value-initialises each heap entry to zero.
  heapWidths_.reset(new int[n]());
  heapAdvances_.reset(new int[n]());
  heapBaselines_.reset(new int[n]());
  point(heapWidths_.get(), heapAdvances_.get(), heapBaselines_.get(), count);
}

void TexLineTable::point(int* widths, int* advances, int* baselines, int capacity) {
  widths_ = widths;
  advances_ = advances;
  baselines_ = baselines;
  capacity_ = capacity;
}

}  // namespace zortex
