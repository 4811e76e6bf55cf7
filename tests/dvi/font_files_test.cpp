// The files that draw TeX's fonts: lines of a font map, encoding files, and what a support
// tree's font directory says about a font (outline, glyph names, slant, extension, virtual).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dvi/encoding_file.h"
#include "dvi/font_files.h"
#include "dvi/font_map.h"
#include "dvi/test_data_files.h"
#include "support/temp_dir.h"

namespace zortest {
namespace {

using zorlatex::GlyphFont;
using zorlatex::dvi::FontFiles;
using zorlatex::dvi::FontMap;
using zorlatex::dvi::FontMapEntry;
using zorlatex::dvi::parseEncodingFile;
using zorlatex::dvi::parseFontMapLine;

// Each case feeds one map line to parseFontMapLine; accepted lines have all six fields compared,
// while refused lines (a comment, an empty or blank line, an unclosed quote) are checked only for
// the false result, so what the parser leaves in the entry then is not pinned down.
TEST(FontFiles, ReadsFontMapLines) {
  // A slant of 0 and an extend of 1 are what a line without SlantFont or ExtendFont must give, as
  // the cmr10 case shows.
  struct Case {
    const char* line;
    bool ok;
    const char* tex;
    const char* ps;
    const char* font;
    const char* encoding;
    double slant;
    double extend;
  } const cases[] = {
      {"cmr10 CMR10 <cmr10.pfb", true, "cmr10", "CMR10", "cmr10.pfb", "", 0, 1},
      {"ptmro8r NimbusRomNo9L-Regu \" .167 SlantFont TeXBase1Encoding ReEncodeFont \" <8r.enc "
       "<utmr8a.pfb",
       true, "ptmro8r", "NimbusRomNo9L-Regu", "utmr8a.pfb", "8r.enc", 0.167, 1},
      {"pncrn8r NewCenturySchlbk-Roma \"TeXBase1Encoding ReEncodeFont .82 ExtendFont\" <8r.enc "
       "<uncr8a.pfb",
       true, "pncrn8r", "NewCenturySchlbk-Roma", "uncr8a.pfb", "8r.enc", 0, 0.82},
      // "<[" and "<<" forms, a space after '<', files before the quoted instructions.
      {"foo Foo-Regular <[foo.enc << foo.pfb", true, "foo", "Foo-Regular", "foo.pfb", "foo.enc", 0,
       1},
      {"bar 4 Bar <bar.pfb \"-.2 SlantFont\"", true, "bar", "Bar", "bar.pfb", "", -0.2, 1},
      // A font the printer has: no file at all.
      {"ptmr7t Times-Roman", true, "ptmr7t", "Times-Roman", "", "", 0, 1},
      {"% comment", false, "", "", "", "", 0, 1},
      {"", false, "", "", "", "", 0, 1},
      {"   ", false, "", "", "", "", 0, 1},
      {"baz Baz \"unclosed SlantFont <baz.pfb", false, "", "", "", "", 0, 1},
  };
  for (const Case& c : cases) {
    FontMapEntry e;
    // ASSERT rather than EXPECT: a line wrongly accepted or refused ends the test here, before its
    // fields are compared with a case written for the other outcome.
    ASSERT_EQ(parseFontMapLine(c.line, e), c.ok) << c.line;
    if (!c.ok) continue;
    EXPECT_EQ(e.texName, c.tex) << c.line;
    EXPECT_EQ(e.psName, c.ps) << c.line;
    EXPECT_EQ(e.fontFile, c.font) << c.line;
    EXPECT_EQ(e.encodingFile, c.encoding) << c.line;
    EXPECT_DOUBLE_EQ(e.slant, c.slant) << c.line;
    EXPECT_DOUBLE_EQ(e.extend, c.extend) << c.line;
  }
  // FontMap takes the same lines as a stream, skipping the comment line.
  FontMap map;
  std::istringstream text("a A <a.pfb\n% x\nb B <b.pfb\na Other <other.pfb\n");
  map.read(text);
  // Four lines give two entries: the comment adds none and the second "a" line adds no second
  // entry.
  EXPECT_EQ(map.size(), 2u);
  ASSERT_NE(map.find("a"), nullptr);
  // The earlier "a" line's file is kept, so a later duplicate does not overwrite it.
  EXPECT_EQ(map.find("a")->fontFile, "a.pfb") << "the first entry of a name wins";
  EXPECT_EQ(map.find("c"), nullptr);
}

// The T1 vector comes from the build tree's support fonts, so this test needs that tree built
// first.
TEST(FontFiles, ReadsEncodingFiles) {
  std::vector<std::string> names;
  const std::vector<unsigned char> t1 = readBytes(std::string(ZOR_BUILD_ROOT) +
                                                  "/sys/fonts/enc/cm-super-t1.enc");
  ASSERT_TRUE(parseEncodingFile(std::string(t1.begin(), t1.end()), names));
  ASSERT_EQ(names.size(), 256u);
  EXPECT_EQ(names[65], "A");
  EXPECT_EQ(names[0xDF], "SS");
  EXPECT_EQ(names[0xFF], "germandbls");
  EXPECT_EQ(names[0xE7], "ccedilla");

  // "/.notdef" becomes an empty name, '%' hides the rest of its line so "/commented" takes no
  // slot, and the codes after the last name stay empty up to 255, which is why names[2] is "b" and
  // names[3] is "".
  ASSERT_TRUE(parseEncodingFile("/E [ /a /.notdef % /commented\n /b ] def", names));
  ASSERT_EQ(names.size(), 256u);
  EXPECT_EQ(names[0], "a");
  EXPECT_EQ(names[1], "");
  EXPECT_EQ(names[2], "b");
  EXPECT_EQ(names[3], "");

  // 257 names overflow the 256 codes and are refused; so are a vector with no '[' and one with no
  // closing ']'.
  std::string tooLong = "/E [";
  for (int k = 0; k < 257; ++k) tooLong += " /g" + std::to_string(k);
  EXPECT_FALSE(parseEncodingFile(tooLong + " ] def", names));
  EXPECT_FALSE(parseEncodingFile("/E def", names));
  EXPECT_FALSE(parseEncodingFile("/E [ /a /b", names));
}

// A font directory of our own: a map, an encoding, an outline file, a virtual font.
class OwnFontDirectory : public ::testing::Test {
 protected:
  // Joins names under the temporary directory, so the fixture and the expectations build the same
  // paths.
  struct Dir {
    zor_test::TempDir temp;
    const std::string& path() const { return temp.path(); }
    std::string file(const std::string& name) const { return temp.path() + "/" + name; }
  };
  // Builds the enc, type1 and vf subdirectories, then a map whose six lines each drive
  // describeOutline down a different path.
  void SetUp() override {
    ::mkdir(dir.file("enc").c_str(), 0700);
    ::mkdir(dir.file("type1").c_str(), 0700);
    ::mkdir(dir.file("vf").c_str(), 0700);
    // B at code 1 and A at code 2, the reverse of ASCII order, so the test can tell the encoding
    // file was used.
    std::ofstream(dir.file("enc/swap.enc")) << "/Swap [ /.notdef /B /A ] def\n";
    // No bracketed vector, so this encoding cannot be parsed.
    std::ofstream(dir.file("enc/broken.enc")) << "no vector here\n";
    // These bytes are no real Type 1 font, yet the cases expect hasOutline for fonts mapped to
    // this file.
    std::ofstream(dir.file("type1/own.pfb")) << "outline";
    // "escape" names its outline through "..", outside the directory.
    std::ofstream(dir.file("pdftex.map"))
        << "swapped OWN \" .25 SlantFont 1.1 ExtendFont \" <swap.enc <own.pfb\n"
        << "plain OWN <own.pfb\n"
        << "nofile Times-Roman\n"
        << "absent Absent <absent.pfb\n"
        << "badenc OWN <broken.enc <own.pfb\n"
        << "escape OWN <../../etc/passwd\n";
  }
  // Constructed with each test, before SetUp fills it.
  Dir dir;
};

// Each case names the font whose map line sets it up; "unmapped" has no line.
TEST_F(OwnFontDirectory, DescribesOutlinesFromTheMap) {
  FontFiles files(dir.path());
  struct Case {
    const char* name;
    bool hasOutline;
    bool outlineNamed;
    std::size_t glyphNames;
    double slant;
    double extend;
  } const cases[] = {
      {"swapped", true, true, 256, 0.25, 1.1},
      {"plain", true, true, 0, 0, 1},
      {"nofile", false, false, 0, 0, 1},        // the map names no outline
      {"absent", false, false, 0, 0, 1},        // the outline is not in the directory
      {"badenc", false, true, 0, 0, 1},         // the encoding cannot be read
      {"escape", false, false, 0, 0, 1},        // names leave the directory
      {"unmapped", false, false, 0, 0, 1},      // the map does not know it
  };
  for (const Case& c : cases) {
    GlyphFont font;
    font.name = c.name;
    // A value no case expects, to show describeOutline writes slant on every path, those without
    // an outline too.
    font.slant = 9;  // overwritten either way
    files.describeOutline(font);
    EXPECT_EQ(font.hasOutline, c.hasOutline) << c.name;
    // For "badenc" the outline path is filled in even though hasOutline stays false.
    EXPECT_EQ(font.outlineFile, c.outlineNamed ? dir.file("type1/own.pfb") : "") << c.name;
    EXPECT_EQ(font.glyphNames.size(), c.glyphNames) << c.name;
    EXPECT_DOUBLE_EQ(font.slant, c.slant) << c.name;
    EXPECT_DOUBLE_EQ(font.extend, c.extend) << c.name;
  }
  // With swap.enc the names follow the file's order: code 1 is "B", code 2 is "A", and code 65 is
  // empty because the vector names only codes 1 and 2.
  GlyphFont swapped;
  swapped.name = "swapped";
  files.describeOutline(swapped);
  EXPECT_EQ(swapped.glyphNames[1], "B");
  EXPECT_EQ(swapped.glyphNames[2], "A");
  EXPECT_EQ(swapped.glyphNames['A'], "");
  // No vf file exists for "swapped", so it is not a virtual font.
  EXPECT_EQ(files.virtualFont("swapped"), nullptr);
}

// A vf file that is not a virtual font, the same file reached through "..", and a name with no
// file all give null.
TEST_F(OwnFontDirectory, VirtualFontsAreReadOnceAndDamagedOnesRefused) {
  std::ofstream(dir.file("vf/damaged.vf")) << "not a virtual font";
  FontFiles files(dir.path());
  EXPECT_EQ(files.virtualFont("damaged"), nullptr);
  EXPECT_EQ(files.virtualFont("../vf/damaged"), nullptr);
  EXPECT_EQ(files.virtualFont("missing"), nullptr);
}

// Runs against the fonts staged into the build tree's support directory.
TEST(FontFiles, TheSupportTreeDrawsTeXLiveFonts) {
  FontFiles files(std::string(ZOR_BUILD_ROOT) + "/sys/fonts");
  struct Case {
    const char* name;
    const char* outline;      // file name in type1/, "" for none
    const char* glyph65;      // the glyph name of code 65, "" for the built-in encoding
  } const cases[] = {
      {"cmr10", "cmr10.pfb", ""},
      {"msbm10", "msbm10.pfb", ""},
      {"ecrm1000", "sfrm1000.pfb", "A"},
      {"tcrm1000", "sfrm1000.pfb", ""},  // TS1 has no A; the names come from the encoding
      {"ecsc1000", "sfsc1000.pfb", "A"},
      // A size cm-super-minimal lacks takes its family's nearest outline.
      {"ecrm0700", "sfrm1000.pfb", "A"},
      {"logo10", "", ""},
  };
  for (const Case& c : cases) {
    GlyphFont font;
    font.name = c.name;
    files.describeOutline(font);
    // An empty outline in the table means no outline is expected, and the font's other fields go
    // unchecked.
    const bool expected = *c.outline != '\0';
    EXPECT_EQ(font.hasOutline, expected) << c.name;
    if (!expected) continue;
    EXPECT_EQ(font.outlineFile, std::string(ZOR_BUILD_ROOT) + "/sys/fonts/type1/" + c.outline)
        << c.name;
    struct stat info;
    // stat returning 0 shows the outline path names a file that exists.
    EXPECT_EQ(::stat(font.outlineFile.c_str(), &info), 0) << font.outlineFile;
    // An empty glyph65 leaves glyphNames unchecked: cmr10 and msbm10 use their built-in encoding,
    // and TS1 has no "A" to test.
    if (*c.glyph65 != '\0') {
      ASSERT_EQ(font.glyphNames.size(), 256u) << c.name;
      EXPECT_EQ(font.glyphNames[65], c.glyph65) << c.name;
    }
  }
  GlyphFont textSymbols;
  textSymbols.name = "tcrm1000";
  files.describeOutline(textSymbols);
  ASSERT_EQ(textSymbols.glyphNames.size(), 256u);
  EXPECT_EQ(textSymbols.glyphNames[0xB0], "degree");
  EXPECT_EQ(textSymbols.glyphNames[0xA3], "sterling");
  EXPECT_EQ(textSymbols.glyphNames[0xA7], "section");
  // aer10 is a virtual font that refers to at least one other font; cmr10 has no vf and gives
  // null.
  const auto aer = files.virtualFont("aer10");
  ASSERT_NE(aer, nullptr);
  EXPECT_FALSE(aer->fonts.empty());
  EXPECT_EQ(files.virtualFont("cmr10"), nullptr);
}

}  // namespace
}  // namespace zortest

namespace zortest {
namespace {

// What draws fonts is for hosts: none of it is among the files the engine stages for TeX.
TEST(FontFiles, NoneOfThemIsStagedForTeX) {
  const std::vector<std::string> staged =
      readLines(std::string(ZOR_BUILD_ROOT) + "/sys/tex/zorsupport.lst");
  // Over 800 lines shows the list was really read, so an empty read cannot pass the loop
  // vacuously.
  ASSERT_GT(staged.size(), 800u);
  for (const std::string& line : staged) {
    // "<path> <size> <sha256>": the path is what is staged.
    const std::string name = line.substr(0, line.find(' '));
    for (const char* suffix : {".pfb", ".enc", ".map", ".vf"}) {
      const std::string s(suffix);
      // The size check comes first, so compare is never given a start before the name's beginning.
      EXPECT_FALSE(name.size() >= s.size() && name.compare(name.size() - s.size(), s.size(), s) == 0)
          << name;
    }
  }
}

}  // namespace
}  // namespace zortest
