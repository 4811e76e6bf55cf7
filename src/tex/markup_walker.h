#ifndef ZOR_TEX_MARKUP_WALKER_H
#define ZOR_TEX_MARKUP_WALKER_H

// The one walk over markup. It owns the token loop and the grammar: the stack of open groups,
// implicit groups (a script waiting for its argument, the one-symbol group of a symbol drawn in
// another font), scripts, braces, the two ways a line fails ("unmatched '}'", "incomplete
// command"), and where pens and baselines go. Layout happens while it reads: there is no tree.
//
// What a pass does with the text is its sink's business. The walker calls the sink when a
// character is emitted, when the run collected so far must be flushed, when the font of the
// innermost group may have changed, and at the start and end of a line; a sink that lays out
// also tells it the metrics' point scale. The sink's Group type decides what a group carries:
// a TexGroupState (font, colour, pen) for the layout sinks, a TexSyntaxGroup or TexPlacedGroup
// (nothing to lay out with) for validation. The layout steps below are overloads on the group
// type, so a validating walk has none of them: no pass is told apart by a flag.

#include <cstring>

#include "tex/group_geometry.h"
#include "tex/group_stack.h"
#include "tex/group_state.h"
#include "tex/layout_arithmetic.h"
#include "tex/parser_settings.h"
#include "tex/rotation.h"
#include "tex/symbol_glyph.h"
#include "tex/text_ops.h"
#include "tex/token.h"
#include "tex/tokenizer.h"

namespace zortex {

// Why and where the walk of a line failed. `column` counts characters from 1; `line` counts
// the caller's strings from 1.
struct TexMarkupFailure {
  const char* reason = nullptr;
  int line = 0;
  int column = 0;
};

// Reasons of the failures the walker finds.
namespace tex_reason {
constexpr const char* kUnmatchedClose = "unmatched '}'";
constexpr const char* kUnmatchedOpen = "unmatched '{'";
constexpr const char* kIncomplete = "incomplete command";
constexpr const char* kUnknownCommand = "unknown command";
constexpr const char* kUnreadableArgument = "unreadable command argument";
}  // namespace tex_reason

template <class CharT, class String, class Sink>
class TexMarkupWalker {
 public:
  using Group = typename Sink::Group;
  using Token = TexToken<CharT>;
  using Settings = TexParserSettings<CharT, String>;
  using Warner = WarnerTemplate<CharT>;
  using LayoutGroup = TexGroupState<CharT>;

  // `warner` receives the warnings of the walk; null keeps them back.
  TexMarkupWalker(const Settings& settings, Warner* warner, Sink& sink)
      : settings_(settings), warner_(warner), sink_(sink), tokenizer_(settings.strUtil) {}
  TexMarkupWalker(const TexMarkupWalker&) = delete;
  TexMarkupWalker& operator=(const TexMarkupWalker&) = delete;

  int depth() const { return groups_.depth(); }
  Group* current() const { return groups_.top(); }
  const TexMarkupFailure& failure() const { return failure_; }

  // The root group, braced and inline. A layout pass fills in its font and places its pen.
  Group& openRoot() { return pushGroup(TexGroupBraced, TexPlacementInline, nullptr); }

  // Closes the innermost group (unwinding at the end of a pass).
  void closeGroup() { popGroup(); }

  // Puts the pen of `group` at (x, baseline) with both script positions there too.
  void placeGroupPen(LayoutGroup& group, int x, int baseline) {
    placePen(group, x, baseline, halfOf(group.pointSize));
  }

  // The innermost group with its pen at the start of line `index`, where the sink says the
  // line starts; a new line within the line returns there.
  LayoutGroup& beginLine(int index) {
    LayoutGroup& group = *groups_.top();
    const TexPoint start = sink_.lineStart(index, group);
    placeGroupPen(group, start.x, start.y);
    lineStartX_ = group.penX;
    return group;
  }

  // One line of a layout pass: 0 when its end was reached, -1 when it cannot be interpreted.
  int walkLine(int index, const CharT* line) {
    beginLine(index);
    const int result = parseLine(index, line);
    sink_.lineEnd(index);
    return result;
  }

  // Interprets one line (string `index` of the call); 0 when its end was reached, -1 when it
  // cannot be interpreted (failure() then says why and where). Groups left open stay open for
  // the next line.
  int parseLine(int index, const CharT* line) {
    // A missing line is an empty one.
    if (line == nullptr) return 0;
    const CharT* text = settings_.strUtil->prepareString(line);
    if (text == nullptr) return 0;
    tokenizer_.startLine();
    lineNumber_ = index < 0 ? 0 : index + 1;
    lineText_ = countedTo_ = text;
    countedColumns_ = 0;
    for (;;) {
      const Token token = tokenizer_.next(text);
      text = token.next;
      // A script still waiting for its argument cannot take another script, a command or a '}'.
      if ((token.type == TexTokenSubscript || token.type == TexTokenSuperscript ||
           token.type == TexTokenCommand || token.type == TexTokenCloseBrace) &&
          waitingForArgument()) {
        return fail(tex_reason::kIncomplete, token.begin);
      }
      switch (token.type) {
        case TexTokenChar:
          emit(token.character, false);
          if (waitingForArgument()) popGroup();  // the script has its one-character argument
          break;
        case TexTokenSubscript:
          enterScript(TexPlacementSubscript, token.begin);
          break;
        case TexTokenSuperscript:
          enterScript(TexPlacementSuperscript, token.begin);
          break;
        case TexTokenNewline:
          if (Group* group = groups_.top()) newLine(*group);
          break;
        case TexTokenCommand:
          flushRun();
          if (Group* group = groups_.top()) command(*group, token);
          break;
        case TexTokenOpenBrace:
          openBrace(token.begin);
          break;
        case TexTokenCloseBrace:
          if (closeBrace() != 1) return fail(tex_reason::kUnmatchedClose, token.begin);
          break;
        case TexTokenSymbol:
          symbol(token);
          break;
        case TexTokenEnd:
          flushRun();
          return 0;
        case TexTokenError:
        default:
          if (warner_ != nullptr) warner_->warnWithText("Unable to interpret TeX string \"%s\"", line);
          return fail(token.command == nullptr ? tex_reason::kUnknownCommand
                                               : tex_reason::kUnreadableArgument,
                      token.begin);
      }
    }
  }

 private:
  bool waitingForArgument() const {
    const Group* group = groups_.top();
    return group != nullptr && group->kind == TexGroupImplicit;
  }

  int fail(const char* reason, const CharT* at) {
    failure_.reason = reason;
    failure_.line = lineNumber_;
    failure_.column = columnOf(at);
    return -1;
  }

  // The column of a position in the current line. Positions are asked for in increasing order,
  // so the characters before them are counted once per line.
  int columnOf(const CharT* position) {
    if (position < countedTo_) {
      countedTo_ = lineText_;
      countedColumns_ = 0;
    }
    countedColumns_ = layout::add(countedColumns_, tokenizer_.countCharacters(countedTo_, position));
    countedTo_ = position;
    return layout::add(countedColumns_, 1);
  }

  int halfOf(int pointSize) {
    return layout::halfHeight(layout::nominalHeight(sink_.pointScale(), pointSize));
  }

  // --- groups ---

  Group& pushGroup(int kind, int placement, const CharT* site) {
    flushRun();
    Group* parent = groups_.top();
    Group& group = groups_.push();
    group.kind = kind;
    group.placement = placement;
    inherit(group, parent);
    noteSite(group, site);
    // The new group has its parent's font, so the font the sink knows still applies.
    return group;
  }

  void popGroup() {
    Group* closing = groups_.top();
    if (closing == nullptr) {
      if (warner_ != nullptr) warner_->warn("Unable to interpret TeX string");
      sink_.fontChanged();
      return;
    }
    flushRun();
    if (closing->parent != nullptr) handBack(*closing->parent, *closing);
    groups_.pop();
    // The parent's font applies again.
    sink_.fontChanged();
  }

  void openBrace(const CharT* site) {
    // A script waiting for its argument takes the braced text as that argument.
    if (waitingForArgument()) {
      groups_.top()->kind = TexGroupBraced;
      noteSite(*groups_.top(), site);
      return;
    }
    pushGroup(TexGroupBraced, TexPlacementInline, site);
  }

  // 1 when a braced group closed; -1 when the '}' closed the root group.
  int closeBrace() {
    int result = (groups_.top() != nullptr && groups_.top()->kind == TexGroupBraced) ? 1 : -1;
    popGroup();
    if (groups_.depth() == 0) result = -1;
    return result;
  }

  void enterScript(int placement, const CharT* site) {
    shrinkForScript(pushGroup(TexGroupImplicit, placement, site));
  }

  // --- what groups carry: layout groups ---

  void inherit(LayoutGroup& group, const LayoutGroup* parent) {
    group.scriptLevel = 0;
    if (parent == nullptr) {
      group.red = group.green = group.blue = 0.0;
      group.hasColor = false;
      return;
    }
    group.red = parent->red;
    group.green = parent->green;
    group.blue = parent->blue;
    group.hasColor = parent->hasColor;
    openGroupGeometry(group, group.placement, *parent, halfOf(parent->pointSize));
    std::memcpy(group.fontName, parent->fontName, sizeof group.fontName);
    group.pointSize = parent->pointSize;
    group.weight = parent->weight;
    group.angle = parent->angle;
    group.scriptLevel = parent->scriptLevel;
  }

  void handBack(LayoutGroup& parent, const LayoutGroup& child) {
    closeGroupGeometry(parent, child.placement, child);
  }

  void shrinkForScript(LayoutGroup& group) {
    const int size = enterScriptLevel(group, group.pointSize);
    if (size != group.pointSize) {
      group.pointSize = size;
      sink_.fontChanged();
    }
  }

  void newLine(LayoutGroup& group) {
    const int nominal = layout::nominalHeight(sink_.pointScale(), group.pointSize);
    flushRun();
    moveToNewLine(group, lineStartX_, nominal);
  }

  void command(LayoutGroup& group, const Token& token) {
    switch (token.command->kind) {
      case TexCmdRoman:
        group.weight = TexFontWeightNormal;
        group.angle = TexFontAngleNormal;
        sink_.fontChanged();
        break;
      case TexCmdBold:
        group.weight = TexFontWeightBold;
        sink_.fontChanged();
        break;
      case TexCmdItalic:
        group.angle = TexFontAngleItalic;
        sink_.fontChanged();
        break;
      case TexCmdSlanted:
        group.angle = TexFontAngleSlanted;
        sink_.fontChanged();
        break;
      case TexCmdFontName:
        setFontName(group, token.argument.fontName);
        break;
      case TexCmdFontSize: {
        const int size = layout::mul(token.argument.fontSize, settings_.hintMultiplier);
        if (size != group.pointSize) {
          group.pointSize = size;
          sink_.fontChanged();
        }
        break;
      }
      case TexCmdNewline:
        newLine(group);
        break;
      case TexCmdColor:
        group.red = token.argument.color[0];
        group.green = token.argument.color[1];
        group.blue = token.argument.color[2];
        group.hasColor = true;
        break;
      default:
        break;
    }
  }

  void setFontName(LayoutGroup& group, const CharT* name) {
    if (TexTextOps<CharT>::compare(name, group.fontName) == 0) return;
    TexTextOps<CharT>::copyN(group.fontName, name, LayoutGroup::kFontNameSize - 1);
    group.fontName[LayoutGroup::kFontNameSize - 1] = CharT(0);
    sink_.fontChanged();
  }

  // --- what groups carry: syntax groups (nothing to lay out) ---

  template <class SyntaxGroup>
  void inherit(SyntaxGroup&, const SyntaxGroup*) {}
  template <class SyntaxGroup>
  void handBack(SyntaxGroup&, const SyntaxGroup&) {}
  template <class SyntaxGroup>
  void shrinkForScript(SyntaxGroup&) {}
  template <class SyntaxGroup>
  void newLine(SyntaxGroup&) {}
  template <class SyntaxGroup>
  void command(SyntaxGroup&, const Token&) {}
  template <class SyntaxGroup>
  void setFontName(SyntaxGroup&, const CharT*) {}

  // Where a group's opening token stands, for the problems of groups left open.
  void noteSite(TexPlacedGroup& group, const CharT* site) {
    group.line = site == nullptr ? 0 : lineNumber_;
    group.column = site == nullptr ? 0 : columnOf(site);
  }
  template <class OtherGroup>
  void noteSite(OtherGroup&, const CharT*) {}

  // --- text ---

  void emit(int character, bool texFontGlyph) {
    Group* group = groups_.top();
    if (group == nullptr) return;
    int advance = 0;
    if (sink_.character(*group, character, texFontGlyph, &advance)) moveBy(*group, advance);
  }

  void flushRun() {
    Group* group = groups_.top();
    if (group == nullptr) return;
    int advance = 0;
    if (sink_.flush(*group, &advance)) moveBy(*group, advance);
  }

  static void moveBy(LayoutGroup& group, int width) { advancePen(group, width); }
  template <class SyntaxGroup>
  static void moveBy(SyntaxGroup&, int) {}

  void symbol(const Token& token) {
    const TexSymbolGlyph<CharT> glyph =
        chooseSymbolGlyph<CharT>(token.character, token.command->unicodeCode,
                                 token.command->texFontCode, settings_.unicodeSymbols,
                                 settings_.texFontSymbols);
    if (glyph.fontName == nullptr) {
      emit(glyph.character, false);
    } else {
      // A one-symbol group: only the font name changes, so the symbol keeps the size, weight,
      // angle and colour of the text around it.
      Group& group = pushGroup(TexGroupImplicit, TexPlacementInline, token.begin);
      setFontName(group, glyph.fontName);
      emit(glyph.character, glyph.texFontGlyph);
      popGroup();
    }
    // A script waiting for its argument takes the symbol as its whole argument.
    if (waitingForArgument()) popGroup();
  }

  const Settings& settings_;
  Warner* warner_;
  Sink& sink_;
  TexTokenizer<CharT, String> tokenizer_;
  TexGroupStack<Group> groups_;
  int lineStartX_ = 0;
  // The line being read, for columns.
  int lineNumber_ = 0;
  const CharT* lineText_ = nullptr;
  const CharT* countedTo_ = nullptr;
  int countedColumns_ = 0;
  TexMarkupFailure failure_;
};

}  // namespace zortex

#endif
