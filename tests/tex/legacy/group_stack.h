#ifndef ZOR_TEX_LEGACY_GROUP_STACK_H
#define ZOR_TEX_LEGACY_GROUP_STACK_H

#include "tex/legacy/prelude.h"

// Opening and closing groups. The first five open groups live inside the interpreter; deeper
// ones are allocated as they open and freed as they close, so ordinary markup never allocates
// here and nesting depth is limited only by memory.

#include <cstring>

#include "tex/legacy/group_geometry.h"
#include "tex/legacy/interpreter.h"

namespace zortex_legacy {

template <class CharT, class String>
void TexInterpreter<CharT, String>::pushGroup(Metrics* metrics, int kind, int placement) {
  flushRun(metrics);
  Group* group = groupDepth < kInlineGroups ? &groupStorage[groupDepth] : new Group();
  ++groupDepth;
  Group* parent = currentGroup;
  group->kind = kind;
  group->placement = placement;
  group->parent = parent;
  group->scriptLevel = 0;
  if (parent != nullptr) {
    group->red = parent->red;
    group->green = parent->green;
    group->blue = parent->blue;
    group->hasColor = parent->hasColor;
    if (!validating) {
      openGroupGeometry(metrics, *group, *parent);
      std::memcpy(group->fontName, parent->fontName, sizeof group->fontName);
      group->pointSize = parent->pointSize;
      group->weight = parent->weight;
      group->angle = parent->angle;
      group->scriptLevel = parent->scriptLevel;
    }
  } else {
    // The one change to the old code: the root starts without a colour of its own. The old code
    // left the colour of the previous call's root here, so that items without a colour carried
    // components that depended on an earlier label.
    group->red = group->green = group->blue = 0.0;
    group->hasColor = false;
  }
  // The new group has its parent's font, so the font the metrics object knows still applies.
  currentGroup = group;
}

template <class CharT, class String>
void TexInterpreter<CharT, String>::popGroup(Metrics* metrics) {
  if (currentGroup == nullptr) {
    if (warner != nullptr) warner->warn("Unable to interpret TeX string");
    fontDirty = true;
    return;
  }
  flushRun(metrics);
  Group* closing = currentGroup;
  currentGroup = closing->parent;
  if (!validating && currentGroup != nullptr) closeGroupGeometry(*currentGroup, *closing);
  if (groupDepth > kInlineGroups) delete closing;
  --groupDepth;
  fontDirty = true;
}

template <class CharT, class String>
void TexInterpreter<CharT, String>::discardGroups() {
  while (currentGroup != nullptr) {
    Group* closing = currentGroup;
    currentGroup = closing->parent;
    if (groupDepth > kInlineGroups) delete closing;
    --groupDepth;
  }
  groupDepth = 0;
}

template <class CharT, class String>
void TexInterpreter<CharT, String>::openBrace(Metrics* metrics) {
  // A script waiting for its argument takes the braced text as that argument.
  if (currentGroup != nullptr && currentGroup->kind == TexGroupImplicit) {
    currentGroup->kind = TexGroupBraced;
    return;
  }
  pushGroup(metrics, TexGroupBraced, TexPlacementInline);
}

template <class CharT, class String>
int TexInterpreter<CharT, String>::closeBrace(Metrics* metrics) {
  int result = (currentGroup != nullptr && currentGroup->kind == TexGroupBraced) ? 1 : -1;
  popGroup(metrics);
  if (groupDepth == 0) result = -1;  // the brace closed the root group
  return result;
}

template <class CharT, class String>
void TexInterpreter<CharT, String>::enterScript(Metrics* metrics, int placement) {
  pushGroup(metrics, TexGroupImplicit, placement);
  if (!validating) reduceScriptSize(*currentGroup);
}

}  // namespace zortex_legacy

#endif
