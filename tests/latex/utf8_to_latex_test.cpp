// The UTF-8 conversion as text: what each kind of character becomes, how a replacement is kept
// apart from what follows it, and the refusals with their offsets. Whether the result typesets
// as latex typesets the UTF-8 itself is held against TeX Live in tests/latex/real.

#include <gtest/gtest.h>

#include <string>

#include "latex/utf8_table.h"
#include "zorlatex/utf8_to_latex.h"

namespace {

std::string converted(const std::string& utf8) {
  // Preset to a marker, so a conversion that reports success without writing shows "<untouched>";
  // the error text is printed with any failure.
  std::string latex = "<untouched>";
  std::string error;
  EXPECT_TRUE(zorlatex::utf8ToLatex(utf8, &latex, &error)) << error;
  return latex;
}

std::string refusal(const std::string& utf8) {
  // A refusal must leave the output string as it was; the error text is returned for comparison.
  std::string latex = "<untouched>";
  std::string error;
  EXPECT_FALSE(zorlatex::utf8ToLatex(utf8, &latex, &error)) << utf8;
  EXPECT_EQ("<untouched>", latex);
  return error;
}

TEST(Utf8ToLatexTest, CharactersBecomeTheirCommandsKeptApartFromWhatFollows) {
  struct Case {
    const char* label;
    std::string utf8;
    std::string latex;
  };
  // A replacement ending in a control word is kept apart from what follows: before a letter by a
  // plain space, before a blank, tab or newline by \space (TeX skips spaces after a control word),
  // and by nothing before a digit, a backslash or the end. User text is copied byte for byte, yet
  // a ligature after the user's \alpha still gets its separating space.
  const Case cases[] = {
      {"ASCII unchanged", "x^2 \\alpha $a$ % c\n\t\\\\", "x^2 \\alpha $a$ % c\n\t\\\\"},
      {"accent", "caf\xC3\xA9", "caf\\'e"},
      {"accent on dotless i", "\xC3\xAE", "\\^\\i"},
      {"control word then a letter", "\xC3\x9F" "a", "\\ss a"},
      {"control word then a blank", "\xC3\x9F b", "\\ss\\space b"},
      {"control word then a tab", "\xC3\x9F\tb", "\\ss\\space\tb"},
      {"control word then a newline", "\xC3\x9F\nb", "\\ss\\space\nb"},
      {"control word then a digit", "\xC3\x9F" "5", "\\ss5"},
      {"control word at the end", "x\xC3\x9F", "x\\ss"},
      {"two in a row", "\xC3\x9F\xC3\x9F", "\\ss\\ss"},
      {"text or math sign", "20\xC2\xB0" "C", "20\\TextOrMath{\\textdegree}{^\\circ}C"},
      {"micro", "5 \xC2\xB5m", "5 \\TextOrMath{\\textmu}{\\mu}m"},
      {"Greek", "\xCE\xB1 = 0.05", "\\ensuremath{\\alpha} = 0.05"},
      {"minus sign", "\xE2\x88\x92" "5", "\\ensuremath{-}5"},
      {"letters after the user's control word", "\\alpha\xEF\xAC\x80", "\\alpha ff"},
      {"control space ends a cedilla", "\xC2\xB8x", "\\c\\ x"},
      {"control space then a blank", "\xC2\xB8 x", "\\c\\ \\space x"},
      {"ring", "\xC3\x85", "\\r A"},
      {"text symbol of three bytes", "\xE2\x82\xAC", "\\texteuro"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(c.latex, converted(c.utf8));
  }
}

TEST(Utf8ToLatexTest, RefusalsNameTheOffsetOrTheCharacter) {
  struct Case {
    const char* label;
    std::string utf8;
    std::string error;
  };
  // Malformed input names the first byte of the bad sequence in hex with its byte offset; e.g.
  // "\xC3\xA9\xC3" fails at offset 2, since the accented e fills offsets 0 and 1. Well-formed
  // characters without a mapping are named as U+ with at least four hex digits; a backslash
  // directly before a non-ASCII character is refused at the character's offset.
  const Case cases[] = {
      {"stray continuation byte", "ab\x80", "invalid UTF-8: byte 0x80 at offset 2 does not begin a well-formed character"},
      {"lead byte cut short at the end", "caf\xC3", "invalid UTF-8: byte 0xC3 at offset 3 does not begin a well-formed character"},
      {"lead byte before ASCII", "x\xC3" "A", "invalid UTF-8: byte 0xC3 at offset 1 does not begin a well-formed character"},
      {"overlong slash", "\xC0\xAF", "invalid UTF-8: byte 0xC0 at offset 0 does not begin a well-formed character"},
      {"overlong of three bytes", "ok\xE0\x80\xAF", "invalid UTF-8: byte 0xE0 at offset 2 does not begin a well-formed character"},
      {"surrogate", "\xED\xA0\x80", "invalid UTF-8: byte 0xED at offset 0 does not begin a well-formed character"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", "invalid UTF-8: byte 0xF4 at offset 0 does not begin a well-formed character"},
      {"byte 0xFF", "\xC3\xA9\xFF", "invalid UTF-8: byte 0xFF at offset 2 does not begin a well-formed character"},
      {"after a good character", "\xC3\xA9\xC3", "invalid UTF-8: byte 0xC3 at offset 2 does not begin a well-formed character"},
      {"CJK", "a\xE4\xB8\xAD", "U+4E2D at offset 1 has no LaTeX equivalent"},
      {"four digits at least", "\xC2\x80", "U+0080 at offset 0 has no LaTeX equivalent"},
      {"beyond the plane", "\xF0\x9F\x98\x80", "U+1F600 at offset 0 has no LaTeX equivalent"},
      {"backslash before a character", "\\\xC3\xA9", "a backslash stands directly before U+00E9 at offset 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(c.error, refusal(c.utf8));
  }
}

TEST(Utf8ToLatexTest, TablesAreOrderedAndEveryEntryIsAscii) {
  // which 0 checks latex's own input table and which 1 the math-sign table.
  for (int which = 0; which < 2; ++which) {
    std::size_t count = 0;
    const zorlatex::Utf8Mapping* table =
        which == 0 ? zorlatex::latexInputTable(&count) : zorlatex::mathSignTable(&count);
    ASSERT_GT(count, 0u);
    for (std::size_t i = 0; i < count; ++i) {
      if (i > 0) {
        // Strictly increasing, so no code appears twice in a table.
        EXPECT_LT(table[i - 1].code, table[i].code) << "entry " << i;
      }
      EXPECT_GE(table[i].code, 0x80u);
      const std::string latex = table[i].latex;
      EXPECT_FALSE(latex.empty());
      // Each byte is below 0x7F, which also rules out DEL.
      for (char c : latex) EXPECT_LT(static_cast<unsigned char>(c), 0x7F) << latex;
      // A math sign stands in front of latex's own entry for the same character.
      const char* used = zorlatex::latexForCharacter(table[i].code);
      ASSERT_NE(nullptr, used);
      // Only the math-sign entries must equal the resolved text; a latex entry for the same code
      // may differ.
      if (which == 1) {
        EXPECT_EQ(latex, used);
      }
    }
  }
  // latex's own UTF-8 input knows 349 characters with this format.
  std::size_t count = 0;
  zorlatex::latexInputTable(&count);
  // The size of latex's own table is pinned exactly.
  EXPECT_EQ(349u, count);
}

}  // namespace
