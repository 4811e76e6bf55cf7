#ifndef ZOR_TEX_LEGACY_INTERPRETER_H
#define ZOR_TEX_LEGACY_INTERPRETER_H

#include "tex/legacy/prelude.h"

// The working state of a markup parser object and the operations over it. Interpretation and
// layout happen in one pass over a stack of open groups; the same loop serves a measuring pass,
// a drawing pass and a validation pass, told apart by `measuring` and `validating`.
//
// The member functions are defined by concern in group_stack.h, character_emission.h,
// parse_line.h, group_geometry.h, layout_pass.h, alignment.h, extent.h and package_builder.h;
// tex/parser.h pulls them together for the two instantiations.

#include <cstddef>

#include "tex/legacy/line_table.h"
#include "tex/legacy/token.h"
#include "tex/legacy/tokenizer.h"
#include "zortex/collaborators.h"
#include "zortex/package.h"
#include "zortex/types.h"

namespace zortex_legacy {

// How a group was opened: an implicit group is a script still waiting for its argument, or the
// one-symbol group of a symbol drawn in another font.
enum TexGroupKind { TexGroupImplicit = 0, TexGroupBraced = 1 };

// How a group sits in its parent.
enum TexGroupPlacement { TexPlacementSubscript = 0, TexPlacementSuperscript = 1, TexPlacementInline = 2 };

template <class CharT>
struct TexGroupState {
  static constexpr int kFontNameSize = 80;  // at most 79 characters and the terminator

  int kind;
  int scriptLevel;
  int subscriptX;
  int superscriptX;
  int penX;
  int subscriptBaseline;
  int superscriptBaseline;
  int baseline;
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

// What differs between the 8-bit and the 16-bit parser at construction.
template <class CharT>
struct TexInstanceSettings;

template <>
struct TexInstanceSettings<char> {
  static constexpr bool firstLineCorrection = true;
  static constexpr bool unicodeSymbols(bool /*useTexFonts*/) { return false; }
};

// Wide text always has a symbol mode of its own: Unicode code points, or the TeX fonts.
template <>
struct TexInstanceSettings<char16_t> {
  static constexpr bool firstLineCorrection = false;
  static constexpr bool unicodeSymbols(bool useTexFonts) { return !useTexFonts; }
};

template <class CharT, class String>
class TexInterpreter {
 public:
  using Metrics = AbstractFontMetricsTemplate<CharT, String>;
  using FontInfo = FontInfoTemplate<CharT, String>;
  using Package = TexPackageTemplate<CharT, String>;
  using StrUtil = TexStrUtilTemplate<CharT, String>;
  using Warner = WarnerTemplate<CharT>;
  using Group = TexGroupState<CharT>;

  static constexpr int kInlineGroups = 5;
  static constexpr int kRunBufferSize = 136;
  // A run is handed over before a character is appended to a run longer than this, so a run
  // holds at most 128 units (125 one-byte characters in 8-bit text).
  static constexpr int kRunFlushLength = 124;
  // Units of one emitted character (a character code's bytes in 8-bit text).
  static constexpr int kMaxCharacterUnits = 4 / static_cast<int>(sizeof(CharT));
  static constexpr int kWarningTextBudget = 200;

  TexInterpreter(StrUtil* strUtil, Warner* warner, bool useTexFonts);
  ~TexInterpreter();
  TexInterpreter(const TexInterpreter&) = delete;
  TexInterpreter& operator=(const TexInterpreter&) = delete;

  // --- settings ---
  StrUtil* strUtil;
  Warner* warner;
  bool texFontSymbols;
  bool unicodeSymbols;
  bool firstLineCorrection;
  bool texFontGlyph = false;
  int hintMultiplier = 1;

  // --- group stack (group_stack.h) ---
  Group groupStorage[kInlineGroups] = {};
  int groupDepth = 0;
  Group* currentGroup = nullptr;
  bool fontDirty = false;

  // The font handed to setFont. It lives as long as the parser (with room for the longest
  // group font name reserved once) instead of being created per pass, so a pass allocates
  // nothing for it; it is only handed out while a pass runs.
  FontInfo currentFontStorage;
  FontInfo* currentFont = nullptr;

  // --- tokenizer and its scratch: the last command and its argument ---
  TexCommandScratch<CharT> scratch;
  TexTokenizer<CharT, String> tokenizer{scratch};

  // --- pass selection ---
  bool measuring = false;
  bool validating = false;

  // --- the text run of the drawing pass ---
  CharT runBuffer[kRunBufferSize] = {};
  int runLength = 0;

  // --- layout (layout_pass.h) ---
  int lineTop = 0;
  int lineCapTop = 0;
  int lineBottom = 0;
  int lineWidth = 0;
  int lineAdvance = 0;
  int blockWidth = 0;
  int totalHeight = 0;
  int firstLineTop = 0;
  int firstLineAdjust = 0;
  int blockCapTop = 0;
  TexLineTable lineTable;
  int lineStartX = 0;

  // --- drawing package (package_builder.h) ---
  float sinAngle = 0.0f;
  float cosAngle = 1.0f;
  int originX = 0;
  int originY = 0;
  Package* firstItem = nullptr;
  Package* lastItem = nullptr;

  // Strings handed to the metrics object and to font descriptions. Reused with their capacity
  // reserved at construction, so measuring a run or a character and switching fonts do not
  // allocate.
  String measureText;
  String fontNameText;

  // --- group stack ---
  void pushGroup(Metrics* metrics, int kind, int placement);
  void popGroup(Metrics* metrics);
  void openBrace(Metrics* metrics);
  int closeBrace(Metrics* metrics);
  void enterScript(Metrics* metrics, int placement);
  // Frees what a pass interrupted by an exception left on the stack.
  void discardGroups();

  // --- characters and runs ---
  void applyFont(Metrics* metrics);
  void emitCharacter(Metrics* metrics);
  void measureCharacter(Metrics* metrics);
  void flushRun(Metrics* metrics);
  // The units of `currentChar`, lowest first; returns how many.
  int characterUnits(CharT* units) const;

  // --- interpretation ---
  int parseLine(Metrics* metrics, const CharT* line);
  void drawSymbol(Metrics* metrics);
  void executeCommand(Metrics* metrics);
  void startNewLine(Metrics* metrics);
  void setPointSize(int pointSize);
  void setFontName(const CharT* name);
  int ValidateStrings(CharT** strings, int count);

  // --- geometry of groups ---
  int halfOf(Metrics* metrics, int pointSize) const;
  void openGroupGeometry(Metrics* metrics, Group& child, const Group& parent);
  void closeGroupGeometry(Group& parent, const Group& child);
  void reduceScriptSize(Group& group);
  void placePen(Metrics* metrics, Group& group, int x, int baseline);
  static void placePenWithHalf(Group& group, int x, int baseline, int half);
  void advancePen(Group& group, int width);

  // --- layout passes ---
  int runLayoutPass(Metrics* metrics, CharT** strings, int count, bool interpret, FontInfo* font,
                    TexTextHorzAlign horzAlign, bool* failed);
  void openRootGroup(Metrics* metrics, FontInfo* font);
  void resetBlockMetrics();
  int measureInterpretedLines(Metrics* metrics, CharT** strings, int count);
  int measureLiteralLines(Metrics* metrics, CharT** strings, int count);
  int placeLine(Metrics* metrics, const CharT* line, int index, bool literal,
                TexTextHorzAlign horzAlign);
  void warnUninterpretable(const char* reason, CharT** strings, int count);
  void computeAlignmentOffsets(Metrics* metrics, CharT** strings, int count, bool interpret,
                               FontInfo* font, TexTextHorzAlign horzAlign,
                               TexTextVertAlign vertAlign, bool* failed, int* dx, int* dy);

  // --- drawing package ---
  // The one place where text becomes a package item: runs and literal lines alike.
  void appendPackageItem(const Group& group, const CharT* text, std::size_t length, bool copyText);
  void discardWorkingItems();
  int createPackage(CharT** strings, int count, bool interpret, Metrics* metrics, FontInfo* font,
                    TexTextHorzAlign horzAlign, TexTextVertAlign vertAlign, bool* failed,
                    double angle, const TexReal_point3* anchor, Package** package);
};

template <class CharT, class String>
TexInterpreter<CharT, String>::TexInterpreter(StrUtil* strUtilArg, Warner* warnerArg,
                                              bool useTexFonts)
    : strUtil(strUtilArg),
      warner(warnerArg),
      texFontSymbols(useTexFonts),
      unicodeSymbols(TexInstanceSettings<CharT>::unicodeSymbols(useTexFonts)),
      firstLineCorrection(TexInstanceSettings<CharT>::firstLineCorrection) {
  measureText.reserve(kRunBufferSize);
  fontNameText.reserve(Group::kFontNameSize);
  // Give the reusable font description room for any group font name; assigning a shorter name
  // later keeps that room.
  currentFontStorage.setName(String(Group::kFontNameSize, CharT(' ')));
  currentFontStorage.setName(String());
}

template <class CharT, class String>
TexInterpreter<CharT, String>::~TexInterpreter() {
  discardGroups();
}

}  // namespace zortex_legacy

#endif
