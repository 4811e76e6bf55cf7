// Which names the engine accepts: the format request at the head of a document, and the names of
// the support tree that may become files in the staged directory.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/names.h"

namespace {

// The table fixes what splitFormatRequest accepts. A document must begin exactly with "%&",
// followed by a name with no slash, dot, tab or blank, and then one blank. Only that first blank
// is dropped, so "%&latex  two blanks" leaves " two blanks" as the text, and a newline after it
// stays in the text.
TEST(FormatRequestTest, SplitsNameFromTheRestOfTheDocument) {
  struct Case {
    const char* document;
    bool accepted;
    const char* format;
    const char* text;
  };
  // The two long names show the length limit. Three runs of "abcdefghij" plus "abc" make 33
  // characters and are refused; plus "ab" they make 32 and are accepted.
  const Case cases[] = {
      {"%&latex \\nofiles x", true, "latex", "\\nofiles x"},
      {"%&latex ", true, "latex", ""},
      {"%&pdflatex2 a b", true, "pdflatex2", "a b"},
      {"%&latex  two blanks", true, "latex", " two blanks"},
      {"%&latex line\nnext line", true, "latex", "line\nnext line"},
      {"%&latex", false, "", ""},
      {"%& latex", false, "", ""},
      {"%&lat/ex x", false, "", ""},
      {"%&../latex x", false, "", ""},
      {"%&la.tex x", false, "", ""},
      {"%&la\ttex x", false, "", ""},
      {"%&abcdefghijabcdefghijabcdefghijabc x", false, "", ""},  // 33 characters
      {"%&abcdefghijabcdefghijabcdefghijab x", true, "abcdefghijabcdefghijabcdefghijab", "x"},
      {" %&latex x", false, "", ""},
      {"%latex x", false, "", ""},
      {"", false, "", ""},
  };
  for (const Case& c : cases) {
    tex_base::FormatRequest request;
    EXPECT_EQ(tex_base::splitFormatRequest(c.document, &request), c.accepted) << c.document;
    // The format and text of a refused request are never checked, so the function is free to leave
    // them in any state.
    if (c.accepted) {
      EXPECT_EQ(request.format, c.format) << c.document;
      EXPECT_EQ(request.text, c.text) << c.document;
    }
  }
}

TEST(FormatRequestTest, NameWithNulByteIsRefused) {
  tex_base::FormatRequest request;
  // The explicit length of 10 carries the NUL into the string; built from a plain char pointer,
  // the name would end at "%&la" and the NUL would never reach the function.
  EXPECT_FALSE(tex_base::splitFormatRequest(std::string("%&la\0tex x", 10), &request));
}

// Accepted names are non-empty, at most 200 characters, and contain no slash. They must not start
// with a dot or contain "..", and must not contain blanks, shell characters or non-ASCII bytes.
// The engine's own file names and kpathsea's database names are refused too, including "ls-r" as
// well as "ls-R".
TEST(StageableNameTest, OnlyPlainFileNamesOfOurOwnAreStaged) {
  struct Case {
    std::string name;
    bool stageable;
  };
  const Case cases[] = {
      {"zorarticle.cls", true},
      {"cmr10.tfm", true},
      {"latex.fmt", true},
      {"l3backend-dvips.def", true},
      {"foo_bar+baz.sty", true},
      {"x", true},
      {"", false},
      {"/etc/passwd", false},
      {"sub/file.tex", false},
      {"..", false},
      {"a..b", false},
      {"../x", false},
      {".hidden", false},
      {".", false},
      {"name with blank", false},
      {"semi;colon", false},
      {"dollar$", false},
      {"tilde~", false},
      {std::string("nul\0byte", 8), false},
      {"caf\xc3\xa9.tex", false},
      {std::string(200, 'a'), true},
      {std::string(201, 'a'), false},
      // The engine's own files and kpathsea's databases.
      {"texmf.cnf", false},
      {"zorjob.tex", false},
      {"zorfork.tex", false},
      {"zorrequest.tex", false},
      {"ls-R", false},
      {"ls-r", false},
      {"aliases", false},
  };
  for (const Case& c : cases) {
    // The name is streamed with each failure so that the failing row of the table can be found.
    EXPECT_EQ(tex_base::isStageableName(c.name), c.stageable) << c.name;
  }
}

}  // namespace
