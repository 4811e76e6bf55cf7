#ifndef ZOR_TEX_GROUP_STATE_H
#define ZOR_TEX_GROUP_STATE_H

// The records of open groups. A layout pass keeps a TexGroupState per group: its kind, script
// level and pen (TexGroupFrame, the part the group geometry computes), its font and colour, and
// its parent. Validation keeps a TexSyntaxGroup: where the group stands in the grammar and where
// it was opened (TexPlacedGroup, when problems are to be placed), and nothing to lay out with.

#include "zortex/types.h"

namespace zortex {

// How a group was opened: an implicit group is a script still waiting for its argument, or the
// one-symbol group of a symbol drawn in another font.
enum TexGroupKind { TexGroupImplicit = 0, TexGroupBraced = 1 };

// How a group sits in its parent.
enum TexGroupPlacement { TexPlacementSubscript = 0, TexPlacementSuperscript = 1, TexPlacementInline = 2 };

struct TexGroupFrame {
  int kind;
  int scriptLevel;
  int subscriptX;           // where a subscript opened now starts
  int superscriptX;         // where a superscript opened now starts
  int penX;                 // where the next character or run starts
  int subscriptBaseline;    // baseline of a subscript opened now
  int superscriptBaseline;  // baseline of a superscript opened now
  int baseline;
};

template <class CharT>
struct TexGroupState : TexGroupFrame {
  static constexpr int kFontNameSize = 80;  // at most 79 characters and the terminator

  CharT fontName[kFontNameSize];
  int pointSize;
  TexFontAngleType angle;
  TexFontWeightType weight;
  double red;
  double green;
  double blue;
  bool hasColor;
  int placement;
  TexGroupState* parent;
};

struct TexSyntaxGroup {
  int kind;
  int placement;
  TexSyntaxGroup* parent;
};

struct TexPlacedGroup {
  int kind;
  int placement;
  TexPlacedGroup* parent;
  int line;    // where the opening token stands, counted from 1; 0 for the root
  int column;
};

}  // namespace zortex

#endif
