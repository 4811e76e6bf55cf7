#ifndef ZOR_TEX_LEGACY_WARNING_TEXT_H
#define ZOR_TEX_LEGACY_WARNING_TEXT_H

#include "tex/legacy/prelude.h"

// The text quoted when a label's markup cannot be interpreted: the lines joined in order, at most
// 200 of their characters in all. A line is taken whole while it fits and cut to the remaining
// room otherwise; joining stops once the room is used up, and a line feed (not counted) follows
// every line but the last while room remains.

#include <cstddef>
#include <string>

#include "tex/legacy/text_ops.h"

namespace zortex_legacy {

template <class CharT>
std::basic_string<CharT> joinWarningText(CharT* const* strings, int count, std::size_t budget) {
  std::basic_string<CharT> joined;
  for (int i = 0; i < count && budget > 0; ++i) {
    const CharT* line = strings[i];
    if (line != nullptr) {
      const std::size_t length = TexTextOps<CharT>::length(line);
      const std::size_t taken = length < budget ? length : budget;
      joined.append(line, taken);
      budget -= taken;
    }
    if (i + 1 < count && budget > 0) joined.push_back(CharT('\n'));
  }
  return joined;
}

}  // namespace zortex_legacy

#endif
