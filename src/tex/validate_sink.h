#ifndef ZOR_TEX_VALIDATE_SINK_H
#define ZOR_TEX_VALIDATE_SINK_H

// The validation pass: only whether the markup can be interpreted, and where it cannot. Its
// groups are syntax groups, so the walk keeps no font and no geometry, and nothing here has a
// metrics object to ask. With TexPlacedGroup the walk also notes where each group was opened,
// so that groups left open can be reported with their place.

#include "tex/group_state.h"

namespace zortex {

template <class SyntaxGroup>
class TexValidateSink {
 public:
  using Group = SyntaxGroup;

  void fontChanged() {}
  bool character(Group& /*group*/, int /*character*/, bool /*texFontGlyph*/, int* /*advance*/) {
    return false;
  }
  bool flush(Group& /*group*/, int* /*advance*/) { return false; }
};

}  // namespace zortex

#endif
