// UTF-8 labels converted by utf8ToLatex and typeset by the library, against TeX Live's latex
// reading the same UTF-8 itself: the same outcome and, past the preamble comment, the same DVI
// byte for byte (so the same glyphs at the same positions). Greek letters and math signs, which
// latex does not read, against the LaTeX commands they stand for.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "latex/real/real_labels.h"
#include "latex/utf8_table.h"
#include "zorlatex/utf8_to_latex.h"
#include "support/dvitype_listing.h"

namespace {

using latex_real_test::typesetDirectly;
using latex_real_test::typesetWithLibrary;
using latex_real_test::withoutPreambleComment;

struct Agreement {
  bool latexStarted = false;
  bool latexOk = false;
  bool libraryOk = false;
  bool sameDvi = false;
  std::string converted;
};

Agreement compareWithLatex(const std::vector<std::string>& utf8) {
  Agreement result;
  std::vector<std::string> latex;
  for (const std::string& s : utf8) {
    std::string converted;
    std::string error;
    if (!zorlatex::utf8ToLatex(s, &converted, &error)) {
      ADD_FAILURE() << "not converted: " << error;
      return result;
    }
    latex.push_back(converted);
    result.converted += "[" + converted + "]";
  }
  const zor_test::DirectLatexRun direct = typesetDirectly(utf8);
  result.latexStarted = direct.started;
  result.latexOk = direct.succeeded;
  const latex_real_test::LibraryRun library = typesetWithLibrary(latex);
  result.libraryOk = library.ok;
  // Through the fork server, whose child numbers the fonts the server loaded before it
  // differently, up to font numbering; cold, byte for byte.
  result.sameDvi = library.ok && direct.succeeded &&
                   (zor_test::forkServerIsOn()
                        ? zor_test::sameTypesetting(library.dvi, direct.dvi)
                        : withoutPreambleComment(library.dvi) == withoutPreambleComment(direct.dvi));
  return result;
}

TEST(Utf8LabelTest, SameGlyphsAndPositionsAsLatexReadingTheUtf8) {
  const std::vector<std::vector<std::string>> labels = {
      {"caf\xC3\xA9 na\xC3\xAFve fa\xC3\xA7" "ade \xC3\xA0 la cr\xC3\xA8me br\xC3\xBBl\xC3\xA9" "e"},
      {"\xC3\x84\xC3\x96\xC3\x9C \xC3\xA4\xC3\xB6\xC3\xBC \xC3\xB1 \xC3\xB5 \xC3\xBF \xC3\x9D"},
      {"Temperature [\xC2\xB0" "C]"},
      {"5 \xC2\xB5m"},
      {"12 \xC2\xB1 0.5"},
      {"2 \xC3\x97 3"},
      {"m\xC2\xB2 and s\xC2\xB3"},
      {"\xC2\xBD cup"},
      {"\xC2\xA3" "5"},
      {"\xC2\xA7 3"},
      {"Stra\xC3\x9F" "e"},
      {"\xC3\x85ngstr\xC3\xB6m \xC3\x85"},
      {"\xC3\x9F" "a \xC3\x9F b \xC3\x9F\tc \xC3\x9F" "5"},
      {"x \xC2\xB0 C \xC2\xB0\xC2\xB0"},
      {"\xC5\x81\xC3\xB3" "d\xC5\xBA Dvo\xC5\x99\xC3\xA1k \xC5\x92uvre \xC4\xB0stanbul"},
      {"\xC2\xBFQu\xC3\xA9? \xC2\xA1" "Ay!"},
      {"\xE2\x80\x93 \xE2\x80\x94 \xE2\x80\x9Cquoted\xE2\x80\x9D \xE2\x80\x98single\xE2\x80\x99"},
      {"\xE2\x82\xAC" "5 \xE2\x80\xB0 \xE2\x84\x83 \xE2\x80\xA2"},
      {"\xEF\xAC\x81" "x \\L\xEF\xAC\x80"},
      {"\xC3\xA9t\xC3\xA9", "\xC2\xB0" "C", "\xC2\xB5m"},
      {"$x$ \xC3\xA9 {\\bf \xC3\xA9} \\textit{\xC3\xA9}"},
  };
  for (const std::vector<std::string>& label : labels) {
    const Agreement a = compareWithLatex(label);
    SCOPED_TRACE(a.converted);
    ASSERT_TRUE(a.latexStarted);
    EXPECT_TRUE(a.latexOk);
    EXPECT_TRUE(a.libraryOk);
    EXPECT_TRUE(a.sameDvi);
  }
}

std::string utf8Of(char32_t code) {
  std::string text;
  if (code < 0x80) {
    text += static_cast<char>(code);
  } else if (code < 0x800) {
    text += static_cast<char>(0xC0 | (code >> 6));
    text += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    text += static_cast<char>(0xE0 | (code >> 12));
    text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (code & 0x3F));
  }
  return text;
}

// Every character latex reads by default, a dozen to a label, each between letters and blanks
// so that what comes after a replacement is tried too. A label latex refuses (some characters
// have no glyph in this document's encodings) is tried again one character at a time: each
// character latex refuses, the library must refuse too, and every other must agree.
std::string inContext(char32_t code) { return "a" + utf8Of(code) + "b " + utf8Of(code) + " "; }

TEST(Utf8LabelTest, EveryCharacterLatexReadsAgreesWithLatex) {
  std::size_t count = 0;
  const zorlatex::Utf8Mapping* table = zorlatex::latexInputTable(&count);
  const std::size_t kPerLabel = 12;
  std::size_t agreedTypeset = 0;
  std::size_t refusedByBoth = 0;
  for (std::size_t start = 0; start < count; start += kPerLabel) {
    const std::size_t end = start + kPerLabel < count ? start + kPerLabel : count;
    std::string label;
    for (std::size_t i = start; i < end; ++i) label += inContext(table[i].code);
    const Agreement group = compareWithLatex({label});
    ASSERT_TRUE(group.latexStarted);
    if (group.latexOk) {
      SCOPED_TRACE(group.converted);
      EXPECT_TRUE(group.libraryOk);
      EXPECT_TRUE(group.sameDvi);
      agreedTypeset += end - start;
      continue;
    }
    for (std::size_t i = start; i < end; ++i) {
      const Agreement one = compareWithLatex({inContext(table[i].code)});
      SCOPED_TRACE(one.converted);
      EXPECT_EQ(one.latexOk, one.libraryOk);
      if (one.latexOk) {
        EXPECT_TRUE(one.sameDvi);
        ++agreedTypeset;
      } else {
        ++refusedByBoth;
      }
    }
  }
  std::printf("%zu characters typeset alike, %zu refused by latex and the library\n", agreedTypeset, refusedByBoth);
  EXPECT_EQ(count, agreedTypeset + refusedByBoth);
  EXPECT_GT(agreedTypeset, refusedByBoth);
}

// Greek letters and math signs, which latex's UTF-8 input leaves undefined, typeset exactly as
// the commands they stand for, in math and in text.
TEST(Utf8LabelTest, GreekAndMathSignsAreTheirCommands) {
  struct Case {
    std::string utf8;
    std::string latex;
  };
  const Case cases[] = {
      {"$\xCE\xB1+\xCE\xB2=\xCE\xB3$", "$\\alpha+\\beta=\\gamma$"},
      {"\xCE\xB1 = 0.05", "$\\alpha$ = 0.05"},
      {"\xCE\x94t", "$\\Delta$t"},
      {"$\xCE\x94 x$", "$\\Delta x$"},
      {"$a\xE2\x88\x92" "b$", "$a-b$"},
      {"\xE2\x88\x92" "5", "$-$5"},
      {"$a \xE2\x89\xA4 b$", "$a \\leq b$"},
      {"$x \xE2\x89\xA4 \xE2\x88\x92" "1$", "$x \\leq -1$"},
      {"$n\\to\xE2\x88\x9E$", "$n\\to\\infty$"},
      {"$5\xC2\xB1" "1$", "$5\\pm1$"},
      {"$2\xC3\x97" "3$", "$2\\times3$"},
      {"$a\xC2\xB7" "b$", "$a\\cdot b$"},
      {"$20\xC2\xB0$", "$20^\\circ$"},
      {"$x\xC2\xB2$", "$x^2$"},
      {"$x^\xCE\xB1$", "$x^\\alpha$"},
      {"$\xCF\x83_\xCE\xBC$", "$\\sigma_\\mu$"},
      {"$\xCE\xA9$ \xCE\xA9", "$\\Omega$ $\\Omega$"},
  };
  for (const Case& c : cases) {
    std::string converted;
    std::string error;
    ASSERT_TRUE(zorlatex::utf8ToLatex(c.utf8, &converted, &error)) << error;
    SCOPED_TRACE(converted + " against " + c.latex);
    const latex_real_test::LibraryRun fromUtf8 = typesetWithLibrary({converted});
    const latex_real_test::LibraryRun fromCommands = typesetWithLibrary({c.latex});
    ASSERT_TRUE(fromUtf8.ok) << fromUtf8.failure.message;
    ASSERT_TRUE(fromCommands.ok) << fromCommands.failure.message;
    EXPECT_EQ(withoutPreambleComment(fromCommands.dvi), withoutPreambleComment(fromUtf8.dvi));
  }
}

}  // namespace
