/*
 * Tests LaTeXParser::getExtents, which finds "bounds:" specials in a DVI and turns their three
 * point values (width, height, depth) into a box in scaled points, 65536 to the point. In that box
 * top is minus the height, left is 0, bottom is the depth and right is the width. DviBytes builds
 * each DVI and a fresh parser measures it. The cases cover rounding, saturation, unreadable
 * numbers, which special counts, the special's own length, the host locale and a typeset label.
 */
#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include "latex/support/dvi_bytes.h"
#include "latex/support/parse_helpers.h"
#include "latex/support/scripted_engine.h"
#include "support/private_locale.h"
#include "zorlatex/dvi.h"
#include "zorlatex/latex_parser.h"

namespace {

using latex_test::DviBytes;
using zorlatex::DVI;
using zorlatex::Extents;

// A comparable copy of Extents' four fields, with operator<< so that gtest can print a mismatch.
struct Box {
  int top, left, bottom, right;
  bool operator==(const Box& o) const {
    return top == o.top && left == o.left && bottom == o.bottom && right == o.right;
  }
};

std::ostream& operator<<(std::ostream& os, const Box& b) {
  return os << "{" << b.top << ", " << b.left << ", " << b.bottom << ", " << b.right << "}";
}

Box extentsOf(std::vector<unsigned char> bytes) {
  DVI dvi(bytes.data(), bytes.size());
  zorlatex::LaTeXParser parser;
  const Extents e = parser.getExtents(dvi);
  return Box{e.top, e.left, e.bottom, e.right};
}

Box extentsOfSpecial(const std::string& special) {
  return extentsOf(DviBytes().special(special).finish());
}

struct SpecialCase {
  const char* special;
  Box expected;
};

TEST(ExtentsTest, BoundsSpecialIsConvertedToScaledPoints) {
  // First case: right = 10 × 65536 = 655360, top = −7.5 × 65536 = −491520, bottom = 2.5 × 65536 =
  // 163840. 0.00001pt is 0.655 sp, which rounds to 1. Whenever the width comes to under two scaled
  // points (0, 0.00002pt ≈ 1.3 sp, or a negative width), right is expected to be 2.
  const SpecialCase cases[] = {
      {"bounds: 10.0pt 7.5pt 2.5pt", {-491520, 0, 163840, 655360}},
      {"bounds: 12.34567pt 6.83331pt 1.94444pt", {-447828, 0, 127431, 809086}},
      {"bounds: 0.0pt 0.0pt 0.0pt", {0, 0, 0, 2}},
      {"bounds: -3.0pt 1.0pt 0.0pt", {-65536, 0, 0, 2}},
      {"bounds: 0.00002pt 0.0pt 0.0pt", {0, 0, 0, 2}},
      {"bounds: 100.0pt 0.00001pt 0.00001pt", {-1, 0, 1, 6553600}},
      // Exactly half a scaled point, and two and a half: halves go away from zero.
      {"bounds: 1.0pt 0.00000762939453125pt -0.00000762939453125pt", {-1, 0, -1, 65536}},
      {"bounds: 1.0pt 0.00003814697265625pt -0.00003814697265625pt", {-3, 0, -3, 65536}},
      {"bounds: 1.0pt -2.0pt 0.0pt", {131072, 0, 0, 65536}},
  };
  for (const SpecialCase& c : cases) {
    SCOPED_TRACE(c.special);
    EXPECT_EQ(c.expected, extentsOfSpecial(c.special));
  }
}

TEST(ExtentsTest, ValuesBeyondTheIntRangeSaturate) {
  // A height of −40000pt gives +2621440000, above INT_MAX, so top saturates at INT_MAX. A height
  // of 40000pt gives −INT_MAX rather than INT_MIN, while a depth of −40000pt reaches INT_MIN.
  // Infinities saturate the same way, and a NaN counts as 0.
  const SpecialCase cases[] = {
      {"bounds: 40000.0pt 40000.0pt -40000.0pt", {-INT_MAX, 0, INT_MIN, INT_MAX}},
      {"bounds: 1.0pt -40000.0pt 1e300pt", {INT_MAX, 0, INT_MAX, 65536}},
      {"bounds: infpt -infpt nanpt", {INT_MAX, 0, 0, INT_MAX}},
      {"bounds: nanpt nanpt 1.0pt", {0, 0, 65536, 2}},
  };
  for (const SpecialCase& c : cases) {
    SCOPED_TRACE(c.special);
    EXPECT_EQ(c.expected, extentsOfSpecial(c.special));
  }
}

TEST(ExtentsTest, MalformedOrShortBoundsSpecialsCountUnreadNumbersAsZero) {
  // A number that cannot be read counts as 0, yet later ones are still read: "?pt 2.0pt 3.0pt"
  // keeps height 2 and depth 3. A missing "pt" is accepted, and any run of spaces or tabs
  // separates the numbers.
  const SpecialCase cases[] = {
      {"bounds: 5.0pt", {0, 0, 0, 327680}},
      {"bounds: 5.0pt 3.0", {-196608, 0, 0, 327680}},
      {"bounds: 5.0", {0, 0, 0, 327680}},
      {"bounds: 5.0pt 3.0pt", {-196608, 0, 0, 327680}},
      {"bounds: ", {0, 0, 0, 2}},
      {"bounds:", {0, 0, 0, 2}},
      {"bounds: ?pt 2.0pt 3.0pt", {-131072, 0, 196608, 2}},
      // The byte after the tag is skipped whatever it is.
      {"bounds:x1.0pt 2.0pt 3.0pt", {-131072, 0, 196608, 65536}},
      {"bounds:   1.0pt    2.0pt\t3.0pt", {-131072, 0, 196608, 65536}},
  };
  for (const SpecialCase& c : cases) {
    SCOPED_TRACE(c.special);
    EXPECT_EQ(c.expected, extentsOfSpecial(c.special));
  }
}

TEST(ExtentsTest, OtherSpecialsAndDvisWithoutOneGiveAllZero) {
  const Box zero{0, 0, 0, 0};
  EXPECT_EQ(zero, extentsOf(DviBytes().characters("Hello").rule(10, 20).finish()));
  EXPECT_EQ(zero, extentsOfSpecial("color push Black"));
  // Without a bounds special even right stays 0, so the minimum of 2 applies only after a bounds
  // special is read. The tag is matched case-sensitively, with its colon, at the special's very
  // start.
  EXPECT_EQ(zero, extentsOfSpecial("bounds"));
  EXPECT_EQ(zero, extentsOfSpecial("Bounds: 1.0pt 2.0pt 3.0pt"));
  EXPECT_EQ(zero, extentsOfSpecial(" bounds: 1.0pt 2.0pt 3.0pt"));
  EXPECT_EQ(zero, extentsOfSpecial(""));

  zorlatex::LaTeXParser parser;
  DVI empty;
  const Extents e = parser.getExtents(empty);
  EXPECT_EQ(zero, (Box{e.top, e.left, e.bottom, e.right}));
  unsigned char none = 0;
  DVI zeroLength(&none, 0);
  const Extents z = parser.getExtents(zeroLength);
  EXPECT_EQ(zero, (Box{z.top, z.left, z.bottom, z.right}));
}

TEST(ExtentsTest, LastBoundsSpecialWins) {
  // The later special decides: right 2pt = 131072, top −3pt = −196608, bottom 4pt = 262144.
  // Specials of other kinds between them change nothing.
  EXPECT_EQ((Box{-196608, 0, 262144, 131072}),
            extentsOf(DviBytes()
                          .special("bounds: 1.0pt 1.0pt 1.0pt")
                          .special("color pop")
                          .special("bounds: 2.0pt 3.0pt 4.0pt")
                          .special("papersize=1pt,1pt")
                          .finish()));
  // A later bounds special replaces every field, also with zeros it could not read.
  EXPECT_EQ((Box{0, 0, 0, 327680}),
            extentsOf(DviBytes()
                          .special("bounds: 1.0pt 1.0pt 1.0pt")
                          .special("bounds: 5.0pt")
                          .finish()));
}

TEST(ExtentsTest, NumbersAreReadOnlyFromTheSpecialsOwnBytes) {
  // set_char commands for '4', '5', 't' and '9' follow the special directly in the DVI: read
  // past its length, they would extend the depth to 345 and give a height of 9.
  EXPECT_EQ((Box{-131072, 0, 196608, 65536}),
            extentsOf(DviBytes().special("bounds: 1.0pt 2.0pt 3").characters("45pt").finish()));
  // The special ends in "1.0p": width 1.0 is still read from it, while the "t 9.0pt 9.0pt" set as
  // characters after it is not.
  EXPECT_EQ((Box{0, 0, 0, 65536}),
            extentsOf(DviBytes().special("bounds: 1.0p").characters("t 9.0pt 9.0pt").finish()));
  // The tag itself must fit in the special.
  EXPECT_EQ((Box{0, 0, 0, 0}),
            extentsOf(DviBytes().special("bound").characters("s: 1.0pt 1.0pt 1.0pt").finish()));
}

TEST(ExtentsTest, NumbersAreReadTheSameInAnyHostLocale) {
  // A host may switch to a locale whose decimal separator is a comma; TeX still writes points.
  zor_test::PrivateLocale german("de_DE", "UTF-8", "de_DE.UTF-8");
  // Skips when the locale cannot be built or set, since the test could then show nothing about a
  // decimal comma.
  if (!german.built() || std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr) {
    GTEST_SKIP() << "localedef could not build a locale with a decimal comma here";
  }
  char formatted[16];
  // Formatting 0.5 under the locale in force proves that it uses a comma; the check waits until C
  // is restored right after the measurement.
  std::snprintf(formatted, sizeof formatted, "%.1f", 0.5);
  const Box box = extentsOfSpecial("bounds: 10.5pt 7.25pt 2.75pt");
  std::setlocale(LC_NUMERIC, "C");
  EXPECT_STREQ("0,5", formatted) << "the locale in force did not use a decimal comma";
  // 10.5pt → 688128, 7.25pt → −475136, 2.75pt → 180224: the numbers are read with a decimal point
  // despite the comma locale.
  EXPECT_EQ((Box{-475136, 0, 180224, 688128}), box);
}

TEST(ExtentsTest, TypesetLabelIsMeasuredFromItsOwnDvi) {
  scripted_engine::reset();
  // The scripted engine writes only the DVI given below instead of its default outputs.
  scripted_engine::script().useDefaultOutputs = false;
  const std::vector<unsigned char> bytes = DviBytes()
                                               .characters("x")
                                               .special("bounds: 5.71527pt 4.30554pt 0.0pt")
                                               .finish();
  scripted_engine::script().outputs = {scripted_engine::Output{
      "zorarticle.dvi", scripted_engine::StreamKind::Content,
      std::string(bytes.begin(), bytes.end()), 0}};
  latex_test::ParseResult r = latex_test::typeset({"$x$"});
  ASSERT_TRUE(r.ok);
  zorlatex::LaTeXParser parser;
  const Extents e = parser.getExtents(*r.dvi);
  // r.dvi must be that scripted DVI, measured from its special: width 5.71527pt → 374556, height
  // 4.30554pt → −282168.
  EXPECT_EQ((Box{-282168, 0, 0, 374556}), (Box{e.top, e.left, e.bottom, e.right}));
}

}  // namespace
