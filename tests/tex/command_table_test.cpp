// The command table and its lookup: the longest-name rule that the row order guarantees, and
// the glyph chosen for a symbol in each symbol mode.

#include "tex/command_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "support/fakes.h"
#include "tex/symbol_glyph.h"
#include "tex/tokenizer.h"

namespace zortex {
namespace {

using testing::narrow;
using testing::widen;

template <class CharT>
struct Lookup {
  testing::FakeStrUtil<CharT, std::basic_string<CharT>> strUtil;
  TexTokenizer<CharT, std::basic_string<CharT>> tokenizer{&strUtil};
  TexToken<CharT> token{};

  // Number of characters the command takes after the backslash, -1 when nothing matches.
  long consumed(const std::string& text) {
    const std::basic_string<CharT> wide = widen<CharT>(text);
    const CharT* after = tokenizer.lookupCommand(wide.c_str(), token);
    return after == nullptr ? -1 : static_cast<long>(after - wide.c_str());
  }
};

const TexCommandEntry& terminator() { return texCommandTable[kTexCommandCount]; }

// ---------------------------------------------------------------------------------------------
// Structure

TEST(CommandTableStructure, TerminatorEndsTheRows) {
  EXPECT_EQ(terminator().symbolCode, 255);
  EXPECT_STREQ(terminator().name, "");
  EXPECT_EQ(terminator().kind, TexCmdSymbol);
  EXPECT_EQ(terminator().unicodeCode, 0);
  EXPECT_EQ(terminator().texFontCode, 0);
  int symbols = 0;
  std::set<std::string> names;
  for (int i = 0; i < kTexCommandCount; ++i) {
    const TexCommandEntry& row = texCommandTable[i];
    SCOPED_TRACE(i);
    ASSERT_NE(row.name, nullptr);
    EXPECT_GT(std::strlen(row.name), 0u);
    EXPECT_NE(row.symbolCode, 255);
    EXPECT_TRUE(names.insert(row.name).second) << "duplicate " << row.name;
    if (row.kind == TexCmdSymbol) {
      ++symbols;
      EXPECT_GT(row.unicodeCode, 0);
      EXPECT_LE(row.unicodeCode, 0xFFFF);  // one 16-bit unit each
      EXPECT_GT(row.symbolCode, 0);
      EXPECT_LT(row.symbolCode, 256);
    } else {
      EXPECT_EQ(row.unicodeCode, 0);
      EXPECT_EQ(row.texFontCode, 0);
    }
  }
  EXPECT_EQ(symbols, 105);
}

// First match wins, so a name standing after a shorter name that begins it could never be
// found; this is the property that makes the first match the longest one.
TEST(CommandTableStructure, NoNameStandsAfterAShorterPrefixOfItself) {
  for (int later = 0; later < kTexCommandCount; ++later) {
    const std::string name = texCommandTable[later].name;
    for (int earlier = 0; earlier < later; ++earlier) {
      const std::string prefix = texCommandTable[earlier].name;
      EXPECT_FALSE(name.compare(0, prefix.size(), prefix) == 0)
          << "'" << name << "' (row " << later << ") is shadowed by '" << prefix << "' (row "
          << earlier << ")";
    }
  }
}

// Every row is reachable by its own name, with its own values, in both widths.
template <class CharT>
void checkEveryRowFindsItself() {
  for (int i = 0; i < kTexCommandCount; ++i) {
    const TexCommandEntry& row = texCommandTable[i];
    SCOPED_TRACE(row.name);
    std::string argument;
    if (row.kind == TexCmdFontSize) argument = "{12}";
    if (row.kind == TexCmdFontName) argument = "{Arial}";
    if (row.kind == TexCmdColor) argument = "{red}";
    Lookup<CharT> lookup;
    EXPECT_EQ(lookup.consumed(std::string(row.name) + argument),
              static_cast<long>(std::strlen(row.name) + argument.size()));
    EXPECT_EQ(lookup.token.command, &row);
    EXPECT_EQ(lookup.token.character, row.symbolCode);
  }
}

TEST(CommandTableStructure, NarrowEveryRowFindsItself) { checkEveryRowFindsItself<char>(); }
TEST(CommandTableStructure, WideEveryRowFindsItself) { checkEveryRowFindsItself<char16_t>(); }

// ---------------------------------------------------------------------------------------------
// Longest-name rule

struct LookupCase {
  const char* text;  // after the backslash
  long consumed;     // -1: no command
  int kind;
  int unicodeCode;
};

const LookupCase kLookupCases[] = {
    {"alphabet", 5, TexCmdSymbol, 0x03B1},
    {"rmx", 2, TexCmdRoman, 0},
    {"int", 3, TexCmdSymbol, 0x222B},
    {"in", 2, TexCmdSymbol, 0x2208},
    {"inf", 2, TexCmdSymbol, 0x2208},
    {"infty", 5, TexCmdSymbol, 0x221E},
    {"integral", 3, TexCmdSymbol, 0x222B},
    {"subseteq", 8, TexCmdSymbol, 0x2286},
    {"subset", 6, TexCmdSymbol, 0x2282},
    {"subsetx", 6, TexCmdSymbol, 0x2282},
    {"supseteq", 8, TexCmdSymbol, 0x2287},
    {"supset", 6, TexCmdSymbol, 0x2283},
    {"odot", 1, TexCmdSymbol, 0x00F8},
    {"omega", 5, TexCmdSymbol, 0x03C9},
    {"otimes", 6, TexCmdSymbol, 0x2297},
    {"o", 1, TexCmdSymbol, 0x00F8},
    {"0", 1, TexCmdSymbol, 0x00D8},
    {"Omega", 5, TexCmdSymbol, 0x03A9},
    {"leftarrow", 9, TexCmdSymbol, 0x2190},
    {"Leftarrow", 9, TexCmdSymbol, 0x21D0},
    {"leftrightarrow", 14, TexCmdSymbol, 0x2194},
    {"\\", 1, TexCmdBackslash, 0},
    {"{", 1, TexCmdOpenBrace, 0},
    {"newlinex", 7, TexCmdNewline, 0},
    {"Alpha", -1, 0, 0},
    {"ALPHA", -1, 0, 0},
    {"foo", -1, 0, 0},
    {" alpha", -1, 0, 0},
    {"", -1, 0, 0},
    {"fontsize", -1, 0, 0},  // a command whose argument cannot be read fails as a whole
};

template <class CharT>
void checkLookupCases() {
  for (const LookupCase& c : kLookupCases) {
    SCOPED_TRACE(c.text);
    Lookup<CharT> lookup;
    EXPECT_EQ(lookup.consumed(c.text), c.consumed);
    if (c.consumed < 0) continue;
    ASSERT_NE(lookup.token.command, nullptr);
    EXPECT_EQ(lookup.token.command->kind, c.kind);
    EXPECT_EQ(lookup.token.command->unicodeCode, c.unicodeCode);
  }
}

TEST(CommandLookup, NarrowLongestName) { checkLookupCases<char>(); }
TEST(CommandLookup, WideLongestName) { checkLookupCases<char16_t>(); }

// ---------------------------------------------------------------------------------------------
// The index against the row-by-row scan it replaced

// The lookup as the table alone defines it: rows in stored order, the first whose whole name
// begins the text wins, the terminator ends the walk.
template <class CharT>
const TexCommandEntry* scanRows(const CharT* text, std::size_t* length) {
  for (int row = 0;; ++row) {
    const TexCommandEntry& entry = texCommandTable[row];
    if (entry.symbolCode == 255) return nullptr;
    const std::size_t n = std::strlen(entry.name);
    std::size_t i = 0;
    while (i < n && text[i] == static_cast<CharT>(static_cast<unsigned char>(entry.name[i]))) ++i;
    if (i == n) {
      *length = n;
      return &entry;
    }
  }
}

// Every name, every prefix of every name, each with and without a following character that
// could extend it, and texts no name begins.
std::vector<std::string> lookupTexts() {
  std::set<std::string> texts = {"", " ", "Alpha", "ALPHA", "zz", "\x7f", "\x80", "\xff",
                                 "alpha\xff", "\\\\", "{}", "in\n"};
  for (int row = 0; row < kTexCommandCount; ++row) {
    const std::string name = texCommandTable[row].name;
    for (std::size_t n = 1; n <= name.size(); ++n) {
      const std::string prefix = name.substr(0, n);
      texts.insert(prefix);
      for (const char* tail : {"x", "t", "e", "a", "q", "{", " ", "0"}) texts.insert(prefix + tail);
    }
  }
  return {texts.begin(), texts.end()};
}

template <class CharT>
void checkIndexAgreesWithScan() {
  int found = 0;
  for (const std::string& text : lookupTexts()) {
    const std::basic_string<CharT> units = widen<CharT>(text);
    std::size_t indexLength = 0;
    std::size_t scanLength = 0;
    const TexCommandEntry* byIndex = findTexCommand(units.c_str(), &indexLength);
    const TexCommandEntry* byScan = scanRows(units.c_str(), &scanLength);
    ASSERT_EQ(byIndex, byScan) << "'" << text << "'";
    if (byScan == nullptr) continue;
    ++found;
    EXPECT_EQ(indexLength, scanLength) << "'" << text << "'";
  }
  EXPECT_GT(found, 400);  // the texts are mostly commands, not mostly misses
}

TEST(CommandIndex, NarrowAgreesWithRowScan) { checkIndexAgreesWithScan<char>(); }
TEST(CommandIndex, WideAgreesWithRowScan) { checkIndexAgreesWithScan<char16_t>(); }

// 16-bit units whose low byte is a name's first byte must not be taken for it.
TEST(CommandIndex, WideUnitsAboveAsciiMatchNothing) {
  for (char16_t lead : {u'\u0161', u'\u0100', u'\uff61', u'\u0080'}) {
    const std::u16string text = std::u16string(1, lead) + u"lpha";
    std::size_t length = 0;
    EXPECT_EQ(findTexCommand(text.c_str(), &length), nullptr) << static_cast<int>(lead);
  }
}

TEST(CommandLookup, EmptySetSignCodes) {
  Lookup<char> lookup;
  ASSERT_EQ(lookup.consumed("0"), 1);
  EXPECT_EQ(lookup.token.character, 198);
  EXPECT_EQ(lookup.token.command->unicodeCode, 0x00D8);
  EXPECT_EQ(lookup.token.command->texFontCode, 2 * 256 + 59);
}

// ---------------------------------------------------------------------------------------------
// Glyph choice

template <class CharT>
TexSymbolGlyph<CharT> glyphOf(const char* name, bool unicodeSymbols, bool texFontSymbols) {
  Lookup<CharT> lookup;
  EXPECT_EQ(lookup.consumed(name), static_cast<long>(std::strlen(name))) << name;
  EXPECT_EQ(lookup.token.command->kind, TexCmdSymbol) << name;
  return chooseSymbolGlyph<CharT>(lookup.token.character, lookup.token.command->unicodeCode,
                                  lookup.token.command->texFontCode, unicodeSymbols, texFontSymbols);
}

template <class CharT>
std::string fontOf(const TexSymbolGlyph<CharT>& glyph) {
  return glyph.fontName == nullptr ? "<current>" : narrow(std::basic_string<CharT>(glyph.fontName));
}

struct TexGlyphCase {
  const char* name;
  int character;
  const char* font;
};

// Positions 0..32 and 127 come from the shifted fonts, moved to 33..65 and 66.
const TexGlyphCase kTexGlyphCases[] = {
    {"alpha", 44, "zorb_cmmi10"},   {"omega", 33, "zora_cmmi10"},
    {"psi", 65, "zorb_cmmi10"},     {"Gamma", 33, "zorb_cmr10"},
    {"Omega", 43, "zorb_cmr10"},    {"spadesuit", 66, "zorb_cmsy10"},
    {"heartsuit", 126, "zora_cmsy10"}, {"nabla", 114, "zora_cmsy10"},
    {"leftarrow", 65, "zorb_cmsy10"}, {"rightarrow", 33, "zora_cmsy10"},
    {"cdot", 34, "zorb_cmsy10"},    {"partial", 64, "zora_cmmi10"},
    {"0", 59, "zora_cmsy10"},
};

template <class CharT>
void checkTexGlyphs() {
  for (const TexGlyphCase& c : kTexGlyphCases) {
    SCOPED_TRACE(c.name);
    const TexSymbolGlyph<CharT> glyph = glyphOf<CharT>(c.name, false, true);
    EXPECT_EQ(glyph.character, c.character);
    EXPECT_EQ(fontOf(glyph), c.font);
    EXPECT_TRUE(glyph.texFontGlyph);
  }
}

TEST(SymbolGlyph, NarrowTexFontGlyphs) { checkTexGlyphs<char>(); }
TEST(SymbolGlyph, WideTexFontGlyphs) { checkTexGlyphs<char16_t>(); }

TEST(SymbolGlyph, NarrowSymbolFontByDefault) {
  for (const auto& c : {std::make_pair("alpha", 97), std::make_pair("leq", 163),
                        std::make_pair("Upsilon", 161), std::make_pair("int", 242)}) {
    const TexSymbolGlyph<char> glyph = glyphOf<char>(c.first, false, false);
    EXPECT_EQ(glyph.character, c.second) << c.first;
    EXPECT_EQ(fontOf(glyph), "Symbol") << c.first;
    EXPECT_FALSE(glyph.texFontGlyph);
  }
}

// Unicode mode draws in the current font, and wins over TeX-font mode.
template <class CharT>
void checkUnicodeMode() {
  for (const auto& c : {std::make_pair("alpha", 0x03B1), std::make_pair("leq", 0x2264),
                        std::make_pair("neq", 0x2260)}) {
    for (bool texFonts : {false, true}) {
      const TexSymbolGlyph<CharT> glyph = glyphOf<CharT>(c.first, true, texFonts);
      EXPECT_EQ(glyph.character, c.second) << c.first;
      EXPECT_EQ(glyph.fontName, nullptr) << c.first;
      EXPECT_FALSE(glyph.texFontGlyph);
    }
  }
}

TEST(SymbolGlyph, NarrowUnicodeMode) { checkUnicodeMode<char>(); }
TEST(SymbolGlyph, WideUnicodeMode) { checkUnicodeMode<char16_t>(); }

// The rows without a TeX glyph, in TeX-font mode. 8-bit text draws them from "Symbol" by their
// Symbol-font code (the only code that is a position in that font); 16-bit text draws the
// Unicode character in "serif".
struct NoTexGlyphCase {
  const char* name;
  int symbolCode;
  int unicodeCode;
};

const NoTexGlyphCase kNoTexGlyphRows[] = {
    {"cong", 64, 0x2245},       {"circ", 176, 0x00B0}, {"neq", 185, 0x2260},
    {"o", 111, 0x00F8},         {"copyright", 211, 0x00A9}, {"ldots", 188, 0x2026},
    {"surd", 214, 0x221A},      {"angle", 208, 0x2220},
};

TEST(SymbolGlyph, RowsWithoutTexGlyphAreExactlyTheEight) {
  std::set<std::string> expected;
  for (const auto& c : kNoTexGlyphRows) expected.insert(c.name);
  std::set<std::string> found;
  for (int i = 0; i < kTexCommandCount; ++i) {
    const TexCommandEntry& row = texCommandTable[i];
    if (row.kind == TexCmdSymbol && row.texFontCode == 0) found.insert(row.name);
  }
  EXPECT_EQ(found, expected);
}

TEST(SymbolGlyph, NarrowRowsWithoutTexGlyphUseSymbolCodeInSymbolFont) {
  for (const NoTexGlyphCase& c : kNoTexGlyphRows) {
    const TexSymbolGlyph<char> glyph = glyphOf<char>(c.name, false, true);
    EXPECT_EQ(glyph.character, c.symbolCode) << c.name;
    EXPECT_EQ(fontOf(glyph), "Symbol") << c.name;
    EXPECT_FALSE(glyph.texFontGlyph) << c.name;
  }
}

TEST(SymbolGlyph, WideRowsWithoutTexGlyphUseUnicodeInSerif) {
  for (const NoTexGlyphCase& c : kNoTexGlyphRows) {
    const TexSymbolGlyph<char16_t> glyph = glyphOf<char16_t>(c.name, false, true);
    EXPECT_EQ(glyph.character, c.unicodeCode) << c.name;
    EXPECT_EQ(fontOf(glyph), "serif") << c.name;
    EXPECT_FALSE(glyph.texFontGlyph) << c.name;
  }
}

TEST(SymbolGlyph, WideNeverSelectsSymbolFont) {
  for (int i = 0; i < kTexCommandCount; ++i) {
    const TexCommandEntry& row = texCommandTable[i];
    if (row.kind != TexCmdSymbol) continue;
    for (bool texFonts : {false, true}) {
      const TexSymbolGlyph<char16_t> glyph = chooseSymbolGlyph<char16_t>(
          row.symbolCode, row.unicodeCode, row.texFontCode, !texFonts, texFonts);
      EXPECT_NE(fontOf(glyph), "Symbol") << row.name;
    }
  }
}

// Font names are handed out as pointers to static storage: the same pointer every time, still
// readable after the call returned.
template <class CharT>
void checkNamesAreStatic() {
  const TexSymbolGlyph<CharT> first = glyphOf<CharT>("alpha", false, true);
  const TexSymbolGlyph<CharT> second = glyphOf<CharT>("beta", false, true);
  EXPECT_EQ(first.fontName, second.fontName);
  EXPECT_EQ(fontOf(first), "zorb_cmmi10");
}

TEST(SymbolGlyph, NarrowNamesAreStatic) { checkNamesAreStatic<char>(); }
TEST(SymbolGlyph, WideNamesAreStatic) { checkNamesAreStatic<char16_t>(); }

}  // namespace
}  // namespace zortex
