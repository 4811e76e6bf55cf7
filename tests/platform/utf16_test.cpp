// The 16-bit string functions: C-library semantics on char16_t units.

#include <gtest/gtest.h>

#include <string>

#include "platform/host_utils.h"

namespace {

int sign(int v) { return (v > 0) - (v < 0); }

TEST(Utf16Length, CountsUnitsBeforeTheTerminator) {
  EXPECT_EQ(utf16_strlen(u""), 0);
  EXPECT_EQ(utf16_strlen(u"abc"), 3);
  EXPECT_EQ(utf16_strlen(u"\u4E2D\U0001D400"), 3);  // a surrogate pair is two units
  const char16_t embedded[] = {u'a', 0, u'b', 0};
  EXPECT_EQ(utf16_strlen(embedded), 1);
}

struct CompareCase {
  const char16_t* a;
  const char16_t* b;
  int expected;  // sign
};

TEST(Utf16Compare, OrdersAsUnsignedUnits) {
  const CompareCase cases[] = {
      {u"", u"", 0},           {u"abc", u"abc", 0},       {u"abc", u"abd", -1},
      {u"abd", u"abc", 1},     {u"ab", u"abc", -1},       {u"abc", u"ab", 1},
      {u"\uFFFF", u"a", 1},    {u"a", u"\u8000", -1},     {u"zora", u"zorb", -1},
  };
  for (const CompareCase& c : cases) {
    EXPECT_EQ(sign(utf16_strcmp(c.a, c.b)), c.expected)
        << std::u16string(c.a).size() << " " << std::u16string(c.b).size();
  }
}

TEST(Utf16Copy, CopiesWithTerminator) {
  char16_t buffer[8];
  for (auto& u : buffer) u = u'#';
  EXPECT_EQ(utf16_strcpy(buffer, u"abc"), buffer);
  EXPECT_EQ(std::u16string(buffer), u"abc");
  EXPECT_EQ(buffer[4], u'#');
}

// strncpy rules: pad with zeros up to n; a source of n or more units leaves no terminator.
TEST(Utf16CopyN, PadsShortSourcesAndCutsLongOnes) {
  char16_t buffer[8];
  for (auto& u : buffer) u = u'#';
  utf16_strncpy(buffer, u"ab", 6);
  EXPECT_EQ(std::u16string(buffer, 8), std::u16string(u"ab\0\0\0\0##", 8));

  for (auto& u : buffer) u = u'#';
  utf16_strncpy(buffer, u"abcdef", 4);
  EXPECT_EQ(std::u16string(buffer, 8), u"abcd####");

  for (auto& u : buffer) u = u'#';
  EXPECT_EQ(utf16_strncpy(buffer, u"abc", 0), buffer);
  EXPECT_EQ(buffer[0], u'#');
}

TEST(Utf16AppendN, AppendsAtMostNUnitsAndATerminator) {
  char16_t buffer[16] = u"ab";
  utf16_strncat(buffer, u"cdef", 2);
  EXPECT_EQ(std::u16string(buffer), u"abcd");
  utf16_strncat(buffer, u"x", 5);
  EXPECT_EQ(std::u16string(buffer), u"abcdx");
  utf16_strncat(buffer, u"yz", 0);
  EXPECT_EQ(std::u16string(buffer), u"abcdx");
}

struct CompareNCase {
  const char16_t* a;
  const char16_t* b;
  std::size_t n;
  int exact;   // sign of utf16_strncmp
  int folded;  // sign of utf16_strnicmp
};

TEST(Utf16CompareN, ComparesTheFirstNUnitsAndStopsAtTheTerminator) {
  const CompareNCase cases[] = {
      {u"alphabet", u"alpha", 5, 0, 0},
      {u"alp", u"alpha", 5, -1, -1},
      {u"ab", u"ab", 10, 0, 0},  // equal up to both terminators
      {u"abc", u"abd", 2, 0, 0},
      {u"x", u"y", 0, 0, 0},
      {u"RED", u"red", 3, -1, 0},
      {u"LightBlue", u"lightBLUE", 9, -1, 0},
      {u"[", u"{", 1, -1, -1},  // only letters fold
      {u"@", u"`", 1, -1, -1},
      {u"\u00C9", u"\u00E9", 1, -1, -1},  // ASCII folding only
      {u"b", u"A", 1, 1, 1},
      {u"a", u"B", 1, 1, -1},
  };
  for (const CompareNCase& c : cases) {
    SCOPED_TRACE(std::string(c.a, c.a + std::u16string(c.a).size()));
    EXPECT_EQ(sign(utf16_strncmp(c.a, c.b, c.n)), c.exact);
    EXPECT_EQ(sign(utf16_strnicmp(c.a, c.b, c.n, 0)), c.folded);
  }
}

TEST(Utf16Scan, AppliesAnEightBitFormatToAsciiText) {
  int size = 0;
  EXPECT_EQ(utf16_sscanf(u" { 12 }", " { %d }", &size), 1);
  EXPECT_EQ(size, 12);
  double r = 0, g = 0, b = 0;
  EXPECT_EQ(utf16_sscanf(u"[rgb]{0.25,0.5,1}", "[rgb]{%lf,%lf,%lf}", &r, &g, &b), 3);
  EXPECT_DOUBLE_EQ(r, 0.25);
  EXPECT_DOUBLE_EQ(g, 0.5);
  EXPECT_DOUBLE_EQ(b, 1.0);
  EXPECT_EQ(utf16_sscanf(u"[rgb]{0.25 ,0.5,1}", "[rgb]{%lf,%lf,%lf}", &r, &g, &b), 1);
  // "%*[ ]" needs at least one blank.
  EXPECT_EQ(utf16_sscanf(u"{12}", "%*[ ]{%d}", &size), 0);
  EXPECT_EQ(utf16_sscanf(u"", "%d", &size), -1);
}

// A unit outside ASCII matches nothing an 8-bit format can ask for: no literal, no white space,
// no digit; it still counts as a non-blank character for a string conversion.
TEST(Utf16Scan, UnitsOutsideAsciiMatchNothing) {
  int value = 0;
  EXPECT_EQ(utf16_sscanf(u"\u0661", "%d", &value), 0);       // ARABIC-INDIC DIGIT ONE
  EXPECT_EQ(utf16_sscanf(u"\u00A0" u"5", " %d", &value), 0);  // no-break space
  EXPECT_EQ(utf16_sscanf(u"\u2003" u"5", " %d", &value), 0);  // em space
  EXPECT_EQ(utf16_sscanf(u"\u0100" u"5", "\x80%d", &value), 0);
  EXPECT_EQ(utf16_sscanf(u"\u017B" u"5", "{%d", &value), 0);  // low byte is '{'
  char word[8] = {};
  EXPECT_EQ(utf16_sscanf(u"a\u4E2Db c", "%7s", word), 1);
  EXPECT_EQ(std::string(word).size(), 3u);
  EXPECT_EQ(word[0], 'a');
  EXPECT_EQ(word[2], 'b');
}

TEST(Utf16Scan, LongTextIsScannedWhole) {
  std::u16string text(5000, u' ');
  text += u"42";
  int value = 0;
  EXPECT_EQ(utf16_sscanf(text.c_str(), " %d", &value), 1);
  EXPECT_EQ(value, 42);
}

TEST(Utf16FromCodePage, AsciiBytesBecomeUnitsOfTheSameValue) {
  const std::string source = "fontsize\n\x7F";
  char16_t out[16];
  for (auto& u : out) u = u'#';
  int n = static_cast<int>(source.size());
  EXPECT_EQ(lcp_to_utf16_n(out, &n, source.data(), static_cast<int>(source.size())), 10);
  EXPECT_EQ(n, 10);
  EXPECT_EQ(std::u16string(out, 10), u"fontsize\n\x7F");
  EXPECT_EQ(out[10], u'#');  // the caller terminates
}

TEST(Utf16FromCodePage, StaysWithinTheDestination) {
  char16_t out[4];
  for (auto& u : out) u = u'#';
  int n = 2;
  EXPECT_EQ(lcp_to_utf16_n(out, &n, "abcdef", 6), 2);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(out[0], u'a');
  EXPECT_EQ(out[1], u'b');
  EXPECT_EQ(out[2], u'#');
}

TEST(Utf16FromCodePage, BytesThatDoNotDecodeBecomeReplacementCharacters) {
  // The "C" locale has no characters above 0x7F.
  char16_t out[4];
  int n = 4;
  EXPECT_EQ(lcp_to_utf16_n(out, &n, "a\xFF" "b", 3), 3);
  EXPECT_EQ(out[0], u'a');
  EXPECT_EQ(out[1], u'\uFFFD');
  EXPECT_EQ(out[2], u'b');
}

TEST(Utf16FromCodePage, RejectsBadArguments) {
  char16_t out[4];
  int n = -1;
  EXPECT_EQ(lcp_to_utf16_n(out, &n, "ab", 2), -1);
  n = 4;
  EXPECT_EQ(lcp_to_utf16_n(out, &n, nullptr, 2), -1);
  EXPECT_EQ(n, 0);
}

}  // namespace
