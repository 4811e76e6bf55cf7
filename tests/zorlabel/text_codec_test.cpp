// Command-line UTF-8 into the interpreter's two character types and back.

#include <gtest/gtest.h>

#include "text_codec.h"

using namespace zorlabel;

namespace {

TEST(TextCodec, Latin1TakesOnlyCharactersUpToFF) {
  std::string out;
  std::string error;
  // Each two-byte UTF-8 sequence here (U+00E9, U+00B1) must come out as one ISO-8859-1 byte, and
  // toUtf8 must turn those bytes back into the same input.
  ASSERT_TRUE(utf8ToLatin1("caf\xc3\xa9 \xc2\xb1", out, error)) << error;
  EXPECT_EQ(out, "caf\xe9 \xb1");
  EXPECT_EQ(toUtf8(out), "caf\xc3\xa9 \xc2\xb1");
  // U+03B1 lies above 0xFF, so the Latin-1 conversion refuses it, and the error has to name the
  // code point.
  EXPECT_FALSE(utf8ToLatin1("\xce\xb1", out, error));  // U+03B1
  EXPECT_NE(error.find("U+03B1"), std::string::npos) << error;
}

TEST(TextCodec, Utf16TakesTheBasicMultilingualPlane) {
  std::u16string out;
  std::string error;
  ASSERT_TRUE(utf8ToUtf16("a\xce\xb1\xe4\xb8\xad\xef\xbf\xbd", out, error)) << error;
  // Each multi-byte sequence becomes one 16-bit unit, and U+FFFD is taken as an ordinary
  // character, not as a decoding error.
  EXPECT_EQ(out, (std::u16string{u'a', 0x3B1, 0x4E2D, 0xFFFD}));
  EXPECT_EQ(toUtf8(out), "a\xce\xb1\xe4\xb8\xad\xef\xbf\xbd");
  // U+1F600 would need a surrogate pair, so it is rejected rather than split into two units.
  EXPECT_FALSE(utf8ToUtf16("\xf0\x9f\x98\x80", out, error));  // U+1F600
  EXPECT_NE(error.find("U+1F600"), std::string::npos) << error;
}

TEST(TextCodec, MalformedUtf8IsRejected) {
  const char* const bad[] = {
      "\x80",              // continuation without a lead
      "\xc3",              // truncated
      "\xc0\xaf",          // overlong '/'
      "\xe0\x80\xaf",      // overlong
      "\xed\xa0\x80",      // surrogate D800
      "\xf4\x90\x80\x80",  // above U+10FFFF
      "\xe4\xb8",          // truncated three-byte form
      "\xe4\x41\x41",      // bad continuation
      "\xff",
  };
  for (const char* text : bad) {
    std::vector<char32_t> cps;
    std::string error;
    // Every entry must be refused, each with a non-empty reason.
    EXPECT_FALSE(decodeUtf8(text, cps, error)) << "accepted " << ::testing::PrintToString(text);
    EXPECT_FALSE(error.empty());
  }
}

TEST(TextCodec, LoneSurrogateUnitsPrintAsReplacement) {
  std::u16string units{u'x', char16_t{0xD800}, u'y'};
  // An unpaired surrogate prints as U+FFFD (EF BF BD), but codePoints keeps 0xD800 as it is.
  EXPECT_EQ(toUtf8(units), "x\xef\xbf\xbdy");
  EXPECT_EQ(codePoints(units), (std::vector<char32_t>{U'x', 0xD800, U'y'}));
  // The std::string overload reads bytes as Latin-1, so byte A3 is U+00A3.
  EXPECT_EQ(codePoints(std::string("\xa3")), (std::vector<char32_t>{0xA3}));
}

}  // namespace
