/*
 * Interprets one line of markup at a time: each token from the tokenizer goes to a handler that
 * emits characters, opens or closes groups, or changes the current group's font and colour. A
 * script or a font symbol opens an implicit group that closes after one character, so a single
 * character forms its whole argument. Groups left open at the end of a line carry over to the
 * next. ValidateStrings runs the same loop with no metrics and with validating set, which turns
 * font changes into no-ops, and so only checks tokens and brace balance.
 */
#ifndef ZOR_TEX_LEGACY_PARSE_LINE_H
#define ZOR_TEX_LEGACY_PARSE_LINE_H

#include "tex/legacy/prelude.h"

// Interpreting markup: the token loop of one line, the commands, symbols, and the validation
// pass. Groups open and close here; what they do to positions is in group_geometry.h.

#include "tex/legacy/character_emission.h"
#include "tex/legacy/command_table.h"
#include "tex/legacy/group_geometry.h"
#include "tex/legacy/group_stack.h"
#include "tex/legacy/interpreter.h"
#include "tex/legacy/layout_arithmetic.h"
#include "tex/legacy/symbol_glyph.h"
#include "tex/legacy/text_ops.h"

namespace zortex_legacy {

// Returns 0 at the end of the line, -1 on a token error or a misplaced script, and closeBrace's
// result when that is not 1.
template <class CharT, class String>
int TexInterpreter<CharT, String>::parseLine(Metrics* metrics, const CharT* line) {
  // A missing line is an empty one.
  if (line == nullptr) return 0;
  // Tokens come from the prepared text, while the warning below quotes the caller's original line.
  const CharT* text = strUtil->prepareString(line);
  if (text == nullptr) return 0;
  tokenizer.startLine();
  for (;;) {
    const CharT* next = text;
    // nextToken reads from text and reports through next where the following token starts.
    const TexTokenType type = tokenizer.nextToken(strUtil, text, &next);
    text = next;
    // A script still waiting for its argument cannot take another script, a command or a '}'.
    if ((type == TexTokenSubscript || type == TexTokenSuperscript || type == TexTokenCommand ||
         type == TexTokenCloseBrace) &&
        currentGroup != nullptr && currentGroup->kind == TexGroupImplicit) {
      // For example, in "x^^2" the second '^' arrives while the first script is still open, so the
      // line fails.
      return -1;
    }
    switch (type) {
      case TexTokenChar:
        emitCharacter(metrics);
        // Only one character is taken, so in "x^23" only the 2 is raised and the 3 goes back to
        // the enclosing group.
        if (currentGroup != nullptr && currentGroup->kind == TexGroupImplicit) popGroup(metrics);
        break;
      case TexTokenSubscript:
        enterScript(metrics, TexPlacementSubscript);
        break;
      case TexTokenSuperscript:
        enterScript(metrics, TexPlacementSuperscript);
        break;
      case TexTokenNewline:
        startNewLine(metrics);
        break;
      case TexTokenCommand:
        executeCommand(metrics);
        break;
      case TexTokenOpenBrace:
        openBrace(metrics);
        break;
      case TexTokenCloseBrace: {
        const int result = closeBrace(metrics);
        // With 1 the brace is accepted and parsing goes on; anything else ends the line at once.
        if (result != 1) return result;
        break;
      }
      case TexTokenSymbol:
        drawSymbol(metrics);
        break;
      case TexTokenEnd:
        // Characters still waiting in the run are emitted, while the open groups stay open for the
        // next line.
        flushRun(metrics);
        return 0;
      case TexTokenError:
      default:
        if (warner != nullptr) warner->warnWithText("Unable to interpret TeX string \"%s\"", line);
        return -1;
    }
  }
}

template <class CharT, class String>
void TexInterpreter<CharT, String>::drawSymbol(Metrics* metrics) {
  // The tokenizer leaves the row's Symbol-font code in currentChar.
  const TexSymbolGlyph<CharT> glyph = chooseSymbolGlyph<CharT>(
      scratch.currentChar, scratch.unicodeCode, scratch.texFontCode, unicodeSymbols,
      texFontSymbols);
  // The chosen glyph's character replaces the tokenizer's code, so emitCharacter draws the chosen
  // glyph.
  scratch.currentChar = glyph.character;
  // With no font name, the symbol is drawn in the current font like any other character.
  if (glyph.fontName == nullptr) {
    emitCharacter(metrics);
  } else {
    // A one-symbol group: only the font name changes, so the symbol keeps the size, weight,
    // angle and colour of the text around it.
    pushGroup(metrics, TexGroupImplicit, TexPlacementInline);
    setFontName(glyph.fontName);
    // The flag is restored before the group closes, so the glyph's setting applies to this one
    // character only.
    const bool savedTexFontGlyph = texFontGlyph;
    texFontGlyph = glyph.texFontGlyph;
    emitCharacter(metrics);
    texFontGlyph = savedTexFontGlyph;
    popGroup(metrics);
  }
  // A script waiting for its argument takes the symbol as its whole argument.
  if (currentGroup != nullptr && currentGroup->kind == TexGroupImplicit) popGroup(metrics);
}

template <class CharT, class String>
void TexInterpreter<CharT, String>::executeCommand(Metrics* metrics) {
  // Characters read before the command are flushed first, so they keep the font and colour they
  // were read with.
  flushRun(metrics);
  if (currentGroup == nullptr) return;
  Group& group = *currentGroup;
  switch (scratch.commandKind) {
    case TexCmdRoman:
      group.weight = TexFontWeightNormal;
      group.angle = TexFontAngleNormal;
      // Roman clears both weight and angle, and fontDirty marks the font for reapplication.
      fontDirty = true;
      break;
    case TexCmdBold:
      group.weight = TexFontWeightBold;
      fontDirty = true;
      break;
    case TexCmdItalic:
      group.angle = TexFontAngleItalic;
      fontDirty = true;
      break;
    case TexCmdSlanted:
      group.angle = TexFontAngleSlanted;
      fontDirty = true;
      break;
    case TexCmdFontName:
      setFontName(scratch.fontNameArg);
      break;
    case TexCmdFontSize:
      // Multiplication is clamped: with a multiplier of 20, a size of 12 becomes 240.
      setPointSize(layout::mul(scratch.fontSizeArg, hintMultiplier));
      break;
    case TexCmdNewline:
      startNewLine(metrics);
      break;
    case TexCmdColor:
      // Colour only matters for drawn items, so a measuring pass leaves the group's colour
      // untouched.
      if (!measuring) {
        group.red = scratch.colorArg[0];
        group.green = scratch.colorArg[1];
        group.blue = scratch.colorArg[2];
        group.hasColor = true;
      }
      break;
    // Any other command kind changes nothing here.
    default:
      break;
  }
}

template <class CharT, class String>
void TexInterpreter<CharT, String>::setPointSize(int pointSize) {
  // While validating, no font state changes, and with no open group there is nothing to change.
  if (validating || currentGroup == nullptr) return;
  // Repeating the current size leaves fontDirty as it was.
  if (pointSize != currentGroup->pointSize) {
    currentGroup->pointSize = pointSize;
    fontDirty = true;
  }
}

template <class CharT, class String>
void TexInterpreter<CharT, String>::setFontName(const CharT* name) {
  if (validating || currentGroup == nullptr) return;
  Group& group = *currentGroup;
  // A longer name is cut short, and the last slot always holds the terminator, whatever copyN
  // wrote.
  if (TexTextOps<CharT>::compare(name, group.fontName) != 0) {
    TexTextOps<CharT>::copyN(group.fontName, name, Group::kFontNameSize - 1);
    group.fontName[Group::kFontNameSize - 1] = CharT(0);
    fontDirty = true;
  }
}

template <class CharT, class String>
int TexInterpreter<CharT, String>::ValidateStrings(CharT** strings, int count) {
  if (strings == nullptr || count < 0) count = 0;
  discardGroups();
  validating = true;
  firstItem = lastItem = nullptr;
  runLength = 0;
  // The root group must be the last one closed for the braces to balance.
  pushGroup(nullptr, TexGroupBraced, TexPlacementInline);

  int result = 0;
  for (int i = 0; i < count; ++i) {
    // A '}' in an earlier line closed the root group, so this line has no group to parse into.
    if (i > 0 && groupDepth == 0) {
      validating = false;
      return -1;
    }
    result = parseLine(nullptr, strings[i]);
    // Only -1 stops the loop; any other result lets the later lines be checked.
    if (result == -1) break;
  }

  // A '}' in the last line emptied the stack.
  if (groupDepth == 0) {
    validating = false;
    return -1;
  }
  popGroup(nullptr);
  // Exactly one group was left, so the braces balanced, and the last line's result is returned.
  if (groupDepth == 0) {
    validating = false;
    return result;
  }
  while (groupDepth > 0) popGroup(nullptr);
  validating = false;
  return -1;
}

}  // namespace zortex_legacy

#endif
