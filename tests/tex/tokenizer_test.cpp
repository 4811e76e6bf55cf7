// The tokenizer on both character widths: token classes, escapes, the readers of the
// \fontsize, \fontname and \color arguments, double-byte characters and 16-bit units.

#include "tex/tokenizer.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "platform/host_utils.h"
#include "support/fakes.h"
#include "tex/parser.h"

namespace zortex {
namespace {

using testing::FakeStrUtil;
using testing::widen;

template <class CharT>
using StringOf = std::basic_string<CharT>;

template <class CharT>
struct StrUtilFor {
  using type = FakeStrUtil<CharT, StringOf<CharT>>;
};

// One tokenizer with its string utility, fed a whole line, and the argument readers it uses.
template <class CharT>
struct Harness {
  typename StrUtilFor<CharT>::type strUtil;
  TexTokenizer<CharT, StringOf<CharT>> tokenizer{&strUtil};
  std::vector<TexToken<CharT>> values;  // every token of the last line, as handed out

  // What the argument readers read.
  int fontSize = 0;
  CharT fontName[81] = {};
  double color[3] = {0.0, 0.0, 0.0};

  struct Token {
    TexTokenType type;
    int character;     // the token's character
    std::size_t next;  // offset of the position after the token
  };

  std::vector<Token> tokenize(const StringOf<CharT>& line) {
    std::vector<Token> tokens;
    values.clear();
    const CharT* position = line.c_str();
    tokenizer.startLine();  // as the walker does for every line
    for (std::size_t guard = 0; guard <= line.size() + 1; ++guard) {
      const TexToken<CharT> token = tokenizer.next(position);
      values.push_back(token);
      EXPECT_EQ(token.begin, position);
      tokens.push_back({token.type, token.character, static_cast<std::size_t>(token.next - line.c_str())});
      if (token.type == TexTokenEnd || token.type == TexTokenError) break;
      position = token.next;
    }
    return tokens;
  }

  // Offset of the position after the argument, or -1 when the reader fails.
  long offset(const StringOf<CharT>& text, const CharT* after) const {
    return after == nullptr ? -1 : static_cast<long>(after - text.c_str());
  }
  long readFontSize(const StringOf<CharT>& text) {
    return offset(text, readFontSizeArgument(&strUtil, text.c_str(), &fontSize));
  }
  long readFontName(const StringOf<CharT>& text) {
    return offset(text, readFontNameArgument(&strUtil, text.c_str(), fontName));
  }
  long readColor(const StringOf<CharT>& text) {
    return offset(text, readColorArgument(&strUtil, text.c_str(), color));
  }
};

std::vector<TexTokenType> typesOf(const std::vector<Harness<char>::Token>& tokens) {
  std::vector<TexTokenType> types;
  for (const auto& t : tokens) types.push_back(t.type);
  return types;
}
std::vector<TexTokenType> typesOf(const std::vector<Harness<char16_t>::Token>& tokens) {
  std::vector<TexTokenType> types;
  for (const auto& t : tokens) types.push_back(t.type);
  return types;
}

// ---------------------------------------------------------------------------------------------
// Token classes

struct TokenCase {
  const char* line;
  std::vector<TexTokenType> types;
  std::vector<int> characters;  // currentChar after each TexTokenChar, in order
};

const TokenCase kTokenCases[] = {
    {"a_b", {TexTokenChar, TexTokenSubscript, TexTokenChar, TexTokenEnd}, {'a', 'b'}},
    {"x^{2}",
     {TexTokenChar, TexTokenSuperscript, TexTokenOpenBrace, TexTokenChar, TexTokenCloseBrace,
      TexTokenEnd},
     {'x', '2'}},
    {"\\\\", {TexTokenChar, TexTokenEnd}, {'\\'}},
    {"\\{\\}", {TexTokenChar, TexTokenChar, TexTokenEnd}, {'{', '}'}},
    {"\\^\\_", {TexTokenChar, TexTokenChar, TexTokenEnd}, {'^', '_'}},
    {"\\alpha", {TexTokenSymbol, TexTokenEnd}, {}},
    {"\\bf x", {TexTokenCommand, TexTokenChar, TexTokenChar, TexTokenEnd}, {' ', 'x'}},
    {"\\rmx", {TexTokenCommand, TexTokenChar, TexTokenEnd}, {'x'}},
    {"\\newline", {TexTokenCommand, TexTokenEnd}, {}},
    {"a\nb", {TexTokenChar, TexTokenNewline, TexTokenChar, TexTokenEnd}, {'a', 'b'}},
    // Only the line feed ends a line; a carriage return or a tab is text.
    {"\r\t", {TexTokenChar, TexTokenChar, TexTokenEnd}, {'\r', '\t'}},
    {"a\\foo", {TexTokenChar, TexTokenError}, {'a'}},
    {"a\\", {TexTokenChar, TexTokenError}, {'a'}},
    {"\\ alpha", {TexTokenError}, {}},
    {"\\Alpha", {TexTokenError}, {}},
    {"\\fontsize{12}x", {TexTokenCommand, TexTokenChar, TexTokenEnd}, {'x'}},
    {"\\fontsize{}x", {TexTokenError}, {}},
};

template <class CharT>
void checkTokenCases() {
  for (const TokenCase& c : kTokenCases) {
    SCOPED_TRACE(c.line);
    Harness<CharT> h;
    const StringOf<CharT> line = widen<CharT>(c.line);
    const auto tokens = h.tokenize(line);
    EXPECT_EQ(typesOf(tokens), c.types);
    std::vector<int> characters;
    for (const auto& t : tokens) {
      if (t.type == TexTokenChar) characters.push_back(t.character);
    }
    EXPECT_EQ(characters, c.characters);
    // An error leaves the position at the backslash that started it.
    if (tokens.back().type == TexTokenError) {
      EXPECT_EQ(line[tokens.back().next], CharT('\\'));
    }
  }
}

TEST(TokenizerTokens, NarrowSequences) { checkTokenCases<char>(); }
TEST(TokenizerTokens, WideSequences) { checkTokenCases<char16_t>(); }

TEST(TokenizerTokens, CommandTokenCarriesItsRow) {
  Harness<char> h;
  const std::string line = "\\0";
  const auto tokens = h.tokenize(line);
  ASSERT_EQ(tokens.front().type, TexTokenSymbol);
  EXPECT_EQ(tokens.front().next, 2u);
  ASSERT_NE(h.values[0].command, nullptr);
  EXPECT_EQ(h.values[0].command->kind, TexCmdSymbol);
  EXPECT_EQ(h.values[0].character, 198);
  EXPECT_EQ(h.values[0].command->unicodeCode, 0x00D8);
  EXPECT_EQ(h.values[0].command->texFontCode, 2 * 256 + 59);
}

// An error token says whether no command matched or a command's argument could not be read.
TEST(TokenizerTokens, ErrorTokenTellsUnknownFromUnreadable) {
  Harness<char> h;
  h.tokenize("a\\foo");
  ASSERT_EQ(h.values.back().type, TexTokenError);
  EXPECT_EQ(h.values.back().command, nullptr);
  h.tokenize("a\\fontsize{x}");
  ASSERT_EQ(h.values.back().type, TexTokenError);
  ASSERT_NE(h.values.back().command, nullptr);
  EXPECT_EQ(h.values.back().command->kind, TexCmdFontSize);
}

TEST(TokenizerTokens, NarrowBytesAboveAsciiAreUnsignedCharacters) {
  Harness<char> h;
  const auto tokens = h.tokenize("\xE9\xFF");
  ASSERT_EQ(typesOf(tokens), (std::vector<TexTokenType>{TexTokenChar, TexTokenChar, TexTokenEnd}));
  EXPECT_EQ(tokens[0].character, 0xE9);
  EXPECT_EQ(tokens[1].character, 0xFF);
}

// A unit above U+00FF is one character; the unit after it is read on its own even when it is
// markup, and a surrogate pair is two characters.
TEST(TokenizerTokens, WideUnitsAreOneCharacterEach) {
  Harness<char16_t> h;
  const auto tokens = h.tokenize(u"\u4E2D\\alpha\u4E2D{\U0001D400");
  ASSERT_EQ(typesOf(tokens),
            (std::vector<TexTokenType>{TexTokenChar, TexTokenSymbol, TexTokenChar, TexTokenOpenBrace,
                                       TexTokenChar, TexTokenChar, TexTokenEnd}));
  EXPECT_EQ(tokens[0].character, 0x4E2D);
  EXPECT_EQ(tokens[0].next, 1u);
  EXPECT_EQ(tokens[2].character, 0x4E2D);
  EXPECT_EQ(tokens[4].character, 0xD835);
  EXPECT_EQ(tokens[5].character, 0xDC00);
}

// ---------------------------------------------------------------------------------------------
// Double-byte code sets (8-bit only)

class TokenizerMultiByte : public ::testing::Test {
 protected:
  void TearDown() override { utOverrideCodesetForTesting(nullptr); }
};

TEST_F(TokenizerMultiByte, TrailByteThatLooksLikeBackslashBelongsToTheCharacter) {
  utOverrideCodesetForTesting("SHIFT_JIS");
  Harness<char> h;
  const auto tokens = h.tokenize("\x81\x5C" "alpha");
  ASSERT_GE(tokens.size(), 2u);
  EXPECT_EQ(tokens[0].type, TexTokenChar);
  EXPECT_EQ(tokens[0].character, 0x5C81);
  EXPECT_EQ(tokens[0].next, 2u);
  EXPECT_EQ(tokens[1].type, TexTokenChar);
  EXPECT_EQ(tokens[1].character, 'a');
  EXPECT_EQ(typesOf(tokens).back(), TexTokenEnd);
  EXPECT_EQ(tokens.size(), 7u);
}

TEST_F(TokenizerMultiByte, SingleByteCodeSetTakesEveryByteAlone) {
  utOverrideCodesetForTesting("ISO-8859-1");
  Harness<char> h;
  const auto tokens = h.tokenize("\x81\x5C" "alpha");
  ASSERT_EQ(typesOf(tokens), (std::vector<TexTokenType>{TexTokenChar, TexTokenSymbol, TexTokenEnd}));
  EXPECT_EQ(tokens[0].character, 0x81);
}

TEST_F(TokenizerMultiByte, LeadByteBeforeTheEndIsTakenAlone) {
  utOverrideCodesetForTesting("GBK");
  Harness<char> h;
  const auto tokens = h.tokenize("a\x81");
  ASSERT_EQ(typesOf(tokens), (std::vector<TexTokenType>{TexTokenChar, TexTokenChar, TexTokenEnd}));
  EXPECT_EQ(tokens[1].character, 0x81);
  EXPECT_EQ(tokens[1].next, 2u);
}

// The code set is asked about for every line, so a change between two lines takes effect.
TEST_F(TokenizerMultiByte, CodeSetIsAskedForEveryLine) {
  Harness<char> h;
  utOverrideCodesetForTesting("BIG5");
  EXPECT_EQ(typesOf(h.tokenize("\xA4\x5C")), (std::vector<TexTokenType>{TexTokenChar, TexTokenEnd}));
  utOverrideCodesetForTesting("UTF-8");
  // 0xA4 alone, then a lone backslash.
  EXPECT_EQ(typesOf(h.tokenize("\xA4\x5C")), (std::vector<TexTokenType>{TexTokenChar, TexTokenError}));
}

// The interpreter asks afresh for each line it reads: a parser object follows a locale change
// between two calls. Under Shift_JIS 0x81 0x5C is one character; elsewhere the 0x5C is a lone
// backslash that ends the line, which is invalid markup.
TEST_F(TokenizerMultiByte, ParserFollowsTheCodeSetFromCallToCall) {
  FakeStrUtil<char, std::string> strUtil;
  testing::RecordingWarner<char> warner;
  ZorTexParserTemplate<char, std::string> parser(&strUtil, &warner, false);
  char line[] = "\x81\x5C";
  char* lines[] = {line};
  utOverrideCodesetForTesting("SHIFT_JIS");
  EXPECT_EQ(parser.ValidateStrings(lines, 1), 0);
  utOverrideCodesetForTesting("ISO-8859-1");
  EXPECT_EQ(parser.ValidateStrings(lines, 1), -1);
  utOverrideCodesetForTesting("CP932");
  EXPECT_EQ(parser.ValidateStrings(lines, 1), 0);
}

// ---------------------------------------------------------------------------------------------
// \fontsize

struct FontSizeCase {
  const char* argument;
  long end;   // offset after the argument, -1 for failure
  int value;  // when read
};

const FontSizeCase kFontSizeCases[] = {
    {"{12}", 4, 12},
    {" {12}", 5, 12},
    {"{ 12 }", 6, 12},
    {"\t{\n12\r}", 7, 12},
    {"{+12}", 5, 12},
    {"{-7}x", 4, -7},
    {"{0}", 3, 0},
    {"{12pt}", 6, 12},
    {"{12} }", 4, 12},
    {"{0000000000000000000000012}", 27, 12},
    {"{2147483647}", 12, INT_MAX},
    {"{-2147483648}", 13, INT_MIN},
    {"{2147483648}", 12, INT_MAX},
    {"{99999999999}", 13, INT_MAX},
    {"{-99999999999}", 14, INT_MIN},
    {"{999999999999999999999999999999}", 32, INT_MAX},
    {"12", -1, 0},
    {"{}", -1, 0},
    {"{ }", -1, 0},
    {"{12", -1, 0},
    {"{+}", -1, 0},
    {"{- 5}", -1, 0},
    {"{pt12}", -1, 0},
    {"x{12}", -1, 0},
    {"", -1, 0},
};

template <class CharT>
void checkFontSizeCases() {
  for (const FontSizeCase& c : kFontSizeCases) {
    SCOPED_TRACE(c.argument);
    Harness<CharT> h;
    h.fontSize = 4242;
    const long end = h.readFontSize(widen<CharT>(c.argument));
    EXPECT_EQ(end, c.end);
    if (c.end >= 0) {
      EXPECT_EQ(h.fontSize, c.value);
    }
  }
}

// The same reader serves both widths, so "\fontsize{12}" is accepted in 16-bit text too.
TEST(TokenizerFontSize, NarrowArguments) { checkFontSizeCases<char>(); }
TEST(TokenizerFontSize, WideArguments) { checkFontSizeCases<char16_t>(); }

TEST(TokenizerFontSize, HugeSizeThroughTheCommand) {
  Harness<char> h;
  const auto tokens = h.tokenize("\\fontsize{99999999999}a");
  ASSERT_EQ(typesOf(tokens), (std::vector<TexTokenType>{TexTokenCommand, TexTokenChar, TexTokenEnd}));
  EXPECT_EQ(h.values[0].command->kind, TexCmdFontSize);
  EXPECT_EQ(h.values[0].argument.fontSize, INT_MAX);
}

// ---------------------------------------------------------------------------------------------
// \fontname

struct FontNameCase {
  std::string argument;
  long end;
  std::string name;
};

std::vector<FontNameCase> fontNameCases() {
  const std::string name79(79, 'n');
  const std::string name80(80, 'n');
  return {
      {"{Courier New}", 13, "Courier New"},
      {"{  \tArial}", 10, "Arial"},
      {"{Arial  }", 9, "Arial  "},
      {"{}", 2, ""},
      {"{a}rest", 3, "a"},
      {" skipped {Arial}", 16, "Arial"},
      {"{" + name79 + "}", 81, name79},
      {"{   " + name79 + "}", 84, name79},
      {"{" + name80 + "}", -1, ""},
      {"Arial}", -1, ""},
      {"{Arial", -1, ""},
      {"{   ", -1, ""},
  };
}

template <class CharT>
void checkFontNameCases() {
  for (const FontNameCase& c : fontNameCases()) {
    SCOPED_TRACE(c.argument);
    Harness<CharT> h;
    const long end = h.readFontName(widen<CharT>(c.argument));
    EXPECT_EQ(end, c.end);
    if (c.end >= 0) {
      EXPECT_EQ(StringOf<CharT>(h.fontName), widen<CharT>(c.name));
    }
  }
}

TEST(TokenizerFontName, NarrowArguments) { checkFontNameCases<char>(); }
TEST(TokenizerFontName, WideArguments) { checkFontNameCases<char16_t>(); }

// The string utility decides what counts as white space; the 8-bit text hands it the character
// sign-extended, the 16-bit text the unit's value.
template <class CharT>
class RecordingSpaceUtil : public FakeStrUtil<CharT, StringOf<CharT>> {
 public:
  std::vector<int> asked;
  int isSpace(int ch) override {
    asked.push_back(ch);
    return ch == -96 || ch == 0xA0 || ch == ' ';
  }
};

TEST(TokenizerFontName, NarrowIsSpaceGetsSignExtendedCharacter) {
  RecordingSpaceUtil<char> util;
  char name[81] = {};
  const std::string text = "{\xA0 Arial}";
  ASSERT_NE(readFontNameArgument(&util, text.c_str(), name), nullptr);
  ASSERT_GE(util.asked.size(), 1u);
  EXPECT_EQ(util.asked.front(), -96);
  EXPECT_STREQ(name, "Arial");
}

TEST(TokenizerFontName, WideIsSpaceGetsUnitValue) {
  RecordingSpaceUtil<char16_t> util;
  char16_t name[81] = {};
  const std::u16string text = u"{\u00A0 Arial}";
  ASSERT_NE(readFontNameArgument(&util, text.c_str(), name), nullptr);
  ASSERT_GE(util.asked.size(), 1u);
  EXPECT_EQ(util.asked.front(), 0xA0);
  EXPECT_EQ(std::u16string(name), u"Arial");
}

// ---------------------------------------------------------------------------------------------
// \color

struct ColorCase {
  const char* argument;
  bool narrowReads;
  bool wideReads;
  double red, green, blue;
};

const ColorCase kColorCases[] = {
    {"{red}", true, true, 1, 0, 0},
    {"{RED}", true, true, 1, 0, 0},
    {"{Red}", true, true, 1, 0, 0},
    {"{ red}", true, true, 1, 0, 0},
    {"{redwood}", true, true, 1, 0, 0},
    {"{red }", true, true, 1, 0, 0},
    {"{lightblue}", true, true, 0.38, 0.74, 0.99},
    {"{DARKGREEN}", true, true, 0.42, 0.59, 0.24},
    {"{gray}", true, true, 0.5, 0.5, 0.5},
    {" x {orange}", true, true, 1, 0.5, 0},
    {"{grey}", false, false, 0, 0, 0},
    {"{}", false, false, 0, 0, 0},
    {"{ }", false, false, 0, 0, 0},
    {"{\tred}", false, false, 0, 0, 0},
    {"{red", false, false, 0, 0, 0},
    {"red}", false, false, 0, 0, 0},
    {"[rgb]{0.2 0.4 0.6}", true, true, 0.2, 0.4, 0.6},
    {"[rgb]{0.2,0.4,0.6}", true, true, 0.2, 0.4, 0.6},
    {"[rgb]{0.2, 0.4, 0.6}", true, true, 0.2, 0.4, 0.6},
    {"[rgb]{ 0.2 0.4 0.6 }", true, true, 0.2, 0.4, 0.6},
    {"[rgb]{0.5,0.5,0.5}", true, true, 0.5, 0.5, 0.5},
    {"[rgb]{0 0 1}", true, true, 0, 0, 1},
    {"[rgb]{1 1 1}tail", true, true, 1, 1, 1},
    // The wide scanner matches the comma literally: a blank before it stops the scan.
    {"[rgb]{0.2 , 0.4 , 0.6}", true, false, 0.2, 0.4, 0.6},
    {"[rgb]{1 0 2}", false, false, 0, 0, 0},
    {"[rgb]{-0.1 0 0}", false, false, 0, 0, 0},
    {"[rgb]{nan 0 0}", false, false, 0, 0, 0},
    {"[rgb]{0 NAN 0}", false, false, 0, 0, 0},
    {"[rgb]{inf 0 0}", false, false, 0, 0, 0},
    {"[RGB]{1 0 0}", false, false, 0, 0, 0},
    {" [rgb]{1 0 0}", false, false, 0, 0, 0},
    {"[rgb]{1 0}", false, false, 0, 0, 0},
    {"[rgb]{1 0 0", false, false, 0, 0, 0},
    {"[rgb]{1 0 2}{red}", false, false, 0, 0, 0},
};

template <class CharT>
void checkColorCases(bool ColorCase::*reads) {
  for (const ColorCase& c : kColorCases) {
    SCOPED_TRACE(c.argument);
    Harness<CharT> h;
    const StringOf<CharT> text = widen<CharT>(c.argument);
    const long end = h.readColor(text);
    if (!(c.*reads)) {
      EXPECT_EQ(end, -1);
      continue;
    }
    // The argument ends at the first '}'.
    EXPECT_EQ(end, static_cast<long>(text.find(CharT('}')) + 1));
    EXPECT_DOUBLE_EQ(h.color[0], c.red);
    EXPECT_DOUBLE_EQ(h.color[1], c.green);
    EXPECT_DOUBLE_EQ(h.color[2], c.blue);
  }
}

TEST(TokenizerColor, NarrowArguments) { checkColorCases<char>(&ColorCase::narrowReads); }
TEST(TokenizerColor, WideArguments) { checkColorCases<char16_t>(&ColorCase::wideReads); }

// A unit outside ASCII can be no part of a number.
TEST(TokenizerColor, WideForeignUnitInsideNumbersFails) {
  Harness<char16_t> h;
  EXPECT_EQ(h.readColor(u"[rgb]{0.5\u00A00.5 0.5}"), -1);
  EXPECT_EQ(h.readColor(u"[rgb]{\u0665 0.5 0.5}"), -1);
}

// Long padding inside the braces is read as scanf would read it (no length limit of its own).
template <class CharT>
void checkLongColorArgument() {
  Harness<CharT> h;
  const std::string padded = "[rgb]{" + std::string(1000, ' ') + "0.25 0.5 0.75}";
  EXPECT_EQ(h.readColor(widen<CharT>(padded)),
            static_cast<long>(padded.size()));
  EXPECT_DOUBLE_EQ(h.color[0], 0.25);
  EXPECT_DOUBLE_EQ(h.color[2], 0.75);
}

TEST(TokenizerColor, NarrowLongArgument) { checkLongColorArgument<char>(); }
TEST(TokenizerColor, WideLongArgument) { checkLongColorArgument<char16_t>(); }

TEST(TokenizerColor, CommandTokenCarriesTheColour) {
  Harness<char16_t> h;
  const auto tokens = h.tokenize(u"\\color[rgb]{0.5 0.5 0.5}x");
  ASSERT_EQ(typesOf(tokens), (std::vector<TexTokenType>{TexTokenCommand, TexTokenChar, TexTokenEnd}));
  EXPECT_EQ(h.values[0].command->kind, TexCmdColor);
  EXPECT_DOUBLE_EQ(h.values[0].argument.color[1], 0.5);
}

}  // namespace
}  // namespace zortex
