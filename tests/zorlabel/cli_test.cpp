// The tool as a user runs it: one JSON object per command with stable fields, pictures in the
// format the suffix names, and exit statuses 2 for usage errors and 1 for other failures.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "support/json_value.h"
#include "support/run_tool.h"

using zorlabel_test::JsonReader;
using zorlabel_test::JsonValue;
using zorlabel_test::readWholeFile;
using zorlabel_test::runTool;
using zorlabel_test::TempDir;
using zorlabel_test::ToolRun;

namespace {

// Parses the tool's standard output as one JSON value. On a parse error the test is marked failed
// with the message, the output and standard error, and an empty JsonValue is returned, so the
// checks that follow fail on their own instead of the test stopping here.
JsonValue answer(const ToolRun& run) {
  try {
    return JsonReader::parse(run.out);
  } catch (const std::exception& e) {
    ADD_FAILURE() << e.what() << " in: " << run.out << " stderr: " << run.err;
    return {};
  }
}

// The same keys in the same order, each of the given JSON type.
void expectKeys(const JsonValue& v, const std::vector<std::pair<std::string, JsonValue::Type>>& keys) {
  // An ASSERT inside a void helper returns from the helper only, so a value that is not an object
  // skips the key checks but lets the calling test go on.
  ASSERT_EQ(v.type, JsonValue::Type::Object);
  std::vector<std::string> expected;
  for (const auto& k : keys) expected.push_back(k.first);
  // The key lists are compared in order, so an extra, a missing or a reordered key each fails this
  // one check.
  EXPECT_EQ(v.keyOrder, expected);
  for (const auto& k : keys) {
    // Types are checked only for keys that are present, so a missing key is reported once, by the
    // order check, and the lookup below is never made for it.
    if (v.has(k.first)) {
      EXPECT_EQ(v[k.first].type, k.second) << k.first;
    }
  }
}

using T = JsonValue::Type;

TEST(Cli, ValidateAnswersAndExitsByValidity) {
  // Two label lines given as two arguments after the command; "lines" counts them.
  ToolRun ok = runTool({"validate", "x^2 {\\bf y}", "\\alpha"});
  EXPECT_EQ(ok.status, 0) << ok.err;
  JsonValue v = answer(ok);
  expectKeys(v, {{"command", T::String}, {"wide", T::Bool}, {"lines", T::Number},
                 {"valid", T::Bool}, {"result", T::Number}, {"warnings", T::Array},
                 {"problems", T::Array}});
  EXPECT_EQ(v["command"].string, "validate");
  EXPECT_TRUE(v["problems"].array.empty());
  EXPECT_EQ(v["lines"].number, 2);
  EXPECT_TRUE(v["valid"].boolean);
  EXPECT_EQ(v["result"].number, 0);

  // An unknown command makes the markup invalid: status 1, result -1, and a warning whose %s is
  // filled with the line. The same text also goes to standard error.
  ToolRun bad = runTool({"validate", "\\foo"});
  EXPECT_EQ(bad.status, 1);
  JsonValue b = answer(bad);
  EXPECT_FALSE(b["valid"].boolean);
  EXPECT_EQ(b["result"].number, -1);
  ASSERT_EQ(b["warnings"].array.size(), 1u);
  EXPECT_EQ(b["warnings"][0].string, "Unable to interpret TeX string \"\\foo\"");
  EXPECT_NE(bad.err.find("Unable to interpret TeX string"), std::string::npos);

  // A group may span lines.
  EXPECT_EQ(runTool({"validate", "{a", "b}"}).status, 0);
  // The same opening brace with no closing line is invalid, so the group above is valid only
  // because it closes on the second line.
  EXPECT_EQ(runTool({"validate", "{a"}).status, 1);
}

// Each problem is placed by its line and the column where the offending token begins.
TEST(Cli, ValidateSaysWhere) {
  // Each problem is kept as three strings so the table stays compact; line and column go through
  // std::stod before being compared with the JSON numbers.
  struct Case {
    std::vector<std::string> lines;
    std::vector<std::vector<std::string>> problems;  // line, column, reason
  };
  // Lines and columns count from 1, as in "a}b", where '}' is column 2. The "{a", "x^" case shows
  // that both problems are listed, not just the first.
  const Case cases[] = {
      {{"ab\\foo"}, {{"1", "3", "unknown command"}}},
      {{"a}b"}, {{"1", "2", "unmatched '}'"}}},
      {{"ok", "a}b"}, {{"2", "2", "unmatched '}'"}}},
      {{"{a", "x^"}, {{"1", "1", "unmatched '{'"}, {"2", "2", "incomplete command"}}},
      // Columns count characters, not bytes of the UTF-8 argument.
      {{"\u00e9\u00e9}"}, {{"1", "3", "unmatched '}'"}}},
  };
  for (const Case& c : cases) {
    // Every case runs through both instances, and the positions must agree. So in "éé}" the brace
    // is column 3 even for the 8-bit run, whose argument carries each é as two UTF-8 bytes.
    for (const bool wide : {false, true}) {
      std::vector<std::string> args = {"validate"};
      if (wide) args.push_back("--wide");
      args.insert(args.end(), c.lines.begin(), c.lines.end());
      ToolRun run = runTool(args);
      SCOPED_TRACE(c.lines[0] + (wide ? " (wide)" : ""));
      EXPECT_EQ(run.status, 1);
      JsonValue v = answer(run);
      // ASSERT ends the whole test on a count mismatch, because the loop below indexes problems by
      // the expected count.
      ASSERT_EQ(v["problems"].array.size(), c.problems.size());
      for (std::size_t i = 0; i < c.problems.size(); ++i) {
        const JsonValue& p = v["problems"][i];
        expectKeys(p, {{"line", T::Number}, {"column", T::Number}, {"reason", T::String}});
        EXPECT_EQ(p["line"].number, std::stod(c.problems[i][0]));
        EXPECT_EQ(p["column"].number, std::stod(c.problems[i][1]));
        EXPECT_EQ(p["reason"].string, c.problems[i][2]);
      }
    }
  }
}

// The markup fixture replays in one command; a mismatch shows the line as it lays out now.
TEST(Cli, ReplayRunsTheMarkupFixture) {
  // ZOR_TEST_DATA_DIR is a string literal joined to the relative path at compile time. Status 0
  // means every case in the fixture matched, and the run must cover at least 80 cases.
  ToolRun run = runTool({"replay", ZOR_TEST_DATA_DIR "/tex/markup_cases.tsv"});
  EXPECT_EQ(run.status, 0) << run.out;
  JsonValue v = answer(run);
  expectKeys(v, {{"command", T::String}, {"cases", T::Number}, {"runs", T::Number},
                 {"mismatches", T::Array}, {"errors", T::Array}});
  EXPECT_GE(v["cases"].number, 80);
  EXPECT_TRUE(v["mismatches"].array.empty());

  TempDir dir;
  const std::string path = dir.path() + "/cases.tsv";
  // One fixture line with tab-separated fields: the label, the instance, four expected extent
  // numbers and "-" for the items. The zero extent cannot match "x^2", so exactly one mismatch
  // must come back.
  std::ofstream(path) << "x^2\twide\t0 0 0 0\t-\n";
  ToolRun bad = runTool({"replay", path});
  EXPECT_EQ(bad.status, 1);
  JsonValue b = answer(bad);
  ASSERT_EQ(b["mismatches"].array.size(), 1u);
  EXPECT_EQ(b["mismatches"][0]["line"].number, 1);
  EXPECT_EQ(b["mismatches"][0]["instance"].string, "wide");
  // The actual column gives the four extent numbers, a tab, and then each item as its quoted text
  // @x,y. Only the superscript carries /s=8 here, its script size.
  EXPECT_EQ(b["mismatches"][0]["actual"].string, "-11 0 2 20\t\"x\"@0,0 \"2\"@10,-5/s=8");

  // A replay with no fixture path is a usage error (2); a path that cannot be read is another
  // failure (1).
  EXPECT_EQ(runTool({"replay"}).status, 2);
  EXPECT_EQ(runTool({"replay", dir.path() + "/missing.tsv"}).status, 1);
}

// Invalid markup is answered with the reason, whichever kind of fault it is.
TEST(Cli, ValidateSaysWhy) {
  struct Case {
    std::vector<std::string> lines;
    const char* warning;
  };
  const Case cases[] = {
      {{"a}"}, "unmatched '}' in TeX text string: \n'a}'"},
      {{"{a", "b"}, "incomplete command in TeX text string: \n'{a\nb'"},
      {{"x^"}, "incomplete command in TeX text string: \n'x^'"},
      {{"\\fontsize{12"}, "Unable to interpret TeX string \"\\fontsize{12\""},
  };
  for (const Case& c : cases) {
    // --quiet is passed, yet the warning must still be in the JSON warnings array. The cases cover
    // both warning forms: a reason with the joined lines quoted after a newline, and the
    // unable-to-interpret form with the line in double quotes.
    std::vector<std::string> args = {"validate", "--quiet"};
    args.insert(args.end(), c.lines.begin(), c.lines.end());
    ToolRun run = runTool(args);
    EXPECT_EQ(run.status, 1) << c.warning;
    JsonValue v = answer(run);
    EXPECT_FALSE(v["valid"].boolean);
    ASSERT_EQ(v["warnings"].array.size(), 1u) << c.warning << ": " << run.out;
    EXPECT_EQ(v["warnings"][0].string, c.warning);
  }
}

// --file gives the lines of the label from a file or standard input, one per line, with the
// same answer as the same lines given as arguments.
TEST(Cli, LabelLinesFromFileOrStandardInput) {
  TempDir dir;
  const std::string path = dir.file("label.txt");
  // The empty middle line must count as a line, giving three in all. The arguments run is the
  // reference that the file and standard-input runs must match.
  const std::vector<std::string> lines = {"x^2 \\alpha", "", "{\\bf second} line"};
  JsonValue byArgs = answer(runTool({"extent", lines[0], lines[1], lines[2]}));
  ASSERT_EQ(byArgs["lines"].number, 3);

  struct Case {
    const char* what;
    std::string content;
  };
  const std::string joined = lines[0] + "\n" + lines[1] + "\n" + lines[2];
  // The same three lines with three kinds of line end. A final line feed must not add a fourth,
  // empty line, and a carriage return must not reach the text, since the line count and the right
  // and bottom edges are compared with the arguments run.
  const Case cases[] = {
      {"final line feed", joined + "\n"},
      {"no final line feed", joined},
      {"Windows line ends", lines[0] + "\r\n" + lines[1] + "\r\n" + lines[2] + "\r\n"},
  };
  for (const Case& c : cases) {
    // Binary mode writes "\r\n" exactly as given on every platform. The file is rewritten for each
    // case, and "-" sends the same content through standard input.
    std::ofstream(path, std::ios::binary) << c.content;
    for (bool standardInput : {false, true}) {
      ToolRun run = standardInput ? runTool({"extent", "--file", "-"}, c.content)
                                  : runTool({"extent", "--file", path});
      ASSERT_EQ(run.status, 0) << c.what << ": " << run.err;
      JsonValue v = answer(run);
      EXPECT_EQ(v["lines"].number, 3) << c.what;
      EXPECT_EQ(v["extent"]["right"].number, byArgs["extent"]["right"].number) << c.what;
      EXPECT_EQ(v["extent"]["bottom"].number, byArgs["extent"]["bottom"].number) << c.what;
    }
  }
}

// A label longer than one argument may be (128 KiB on Linux) still goes through a file.
TEST(Cli, LabelLongerThanAnArgument) {
  std::string line;
  while (line.size() < 200 * 1024) line += "x_{i}^{2} \\alpha ";
  ToolRun run = runTool({"validate", "--file", "-"}, line + "\n");
  // The substr keeps a failure message short if standard error is long.
  ASSERT_EQ(run.status, 0) << run.err.substr(0, 200);
  EXPECT_TRUE(answer(run)["valid"].boolean);
}

TEST(Cli, ExtentShape) {
  // Size 20 with a named family, so the edge bounds below are in the units of that font and size.
  ToolRun run = runTool({"extent", "--font", "DejaVu Sans", "--size", "20", "Hello"});
  ASSERT_EQ(run.status, 0) << run.err;
  JsonValue v = answer(run);
  expectKeys(v, {{"command", T::String}, {"wide", T::Bool}, {"lines", T::Number},
                 {"failed", T::Bool}, {"angle", T::Number}, {"extent", T::Object},
                 {"width", T::Number}, {"height", T::Number}, {"warnings", T::Array}});
  const JsonValue& e = v["extent"];
  expectKeys(e, {{"top", T::Number}, {"left", T::Number}, {"bottom", T::Number}, {"right", T::Number}});
  EXPECT_FALSE(v["failed"].boolean);
  // Width and height must equal the extent differences exactly, not rounded separately.
  EXPECT_EQ(v["width"].number, e["right"].number - e["left"].number);
  EXPECT_EQ(v["height"].number, e["bottom"].number - e["top"].number);
  // Baseline alignment: the text stands on the anchor.
  EXPECT_LT(e["top"].number, -15);
  EXPECT_GT(e["bottom"].number, 0);
  EXPECT_EQ(e["left"].number, 0);
  EXPECT_GT(e["right"].number, 40);

  // Centre alignment puts the anchor in the middle; a rotated extent grows.
  JsonValue centred = answer(runTool({"extent", "--font", "DejaVu Sans", "--size", "20",
                                      "--halign", "center", "--valign", "middle", "Hello"}));
  // With centre and middle alignment the anchor sits halfway, so left is about minus right, within
  // one unit.
  EXPECT_NEAR(centred["extent"]["left"].number, -centred["extent"]["right"].number, 1);
  JsonValue turned = answer(runTool({"extent", "--font", "DejaVu Sans", "--size", "20",
                                     "--angle", "90", "Hello"}));
  // The rotated extent is widened by one to three units on each side.
  EXPECT_GE(turned["height"].number, v["width"].number + 2);
  // The rotated height is compared with the unrotated width, allowing 2 to 8 units more.
  EXPECT_LE(turned["height"].number, v["width"].number + 8);
  EXPECT_EQ(turned["angle"].number, 90);
}

TEST(Cli, BoxShape) {
  // A fractional margin of 2.5 shows the corners are not rounded: they must equal the integer
  // extent plus or minus exactly 2.5.
  ToolRun run = runTool({"box", "--margin", "2.5", "--font", "DejaVu Sans", "Hello"});
  ASSERT_EQ(run.status, 0) << run.err;
  JsonValue v = answer(run);
  expectKeys(v, {{"command", T::String}, {"wide", T::Bool}, {"lines", T::Number},
                 {"failed", T::Bool}, {"angle", T::Number}, {"margin", T::Number},
                 {"corners", T::Array}, {"warnings", T::Array}});
  ASSERT_EQ(v["corners"].array.size(), 4u);
  for (const JsonValue& c : v["corners"].array) expectKeys(c, {{"x", T::Number}, {"y", T::Number}});
  // Both runs leave out --size, so the box and the extent use the same default size and can be
  // compared directly.
  JsonValue extent = answer(runTool({"extent", "--font", "DejaVu Sans", "Hello"}));
  // Unrotated, the corners are the extent widened by the margin, unrounded.
  EXPECT_EQ(v["corners"][0]["x"].number, extent["extent"]["left"].number - 2.5);
  EXPECT_EQ(v["corners"][0]["y"].number, extent["extent"]["bottom"].number + 2.5);
  EXPECT_EQ(v["corners"][2]["x"].number, extent["extent"]["right"].number + 2.5);
  EXPECT_EQ(v["corners"][2]["y"].number, extent["extent"]["top"].number - 2.5);
}

TEST(Cli, PackageShapeAndContent) {
  // Anchored at 100,50, so the first item starts at the anchor and a superscript has a y below 50.
  ToolRun run = runTool({"package", "--anchor", "100,50", "--font", "DejaVu Sans",
                         "x^2 \\alpha{\\color{red}\\bf r}"});
  ASSERT_EQ(run.status, 0) << run.err;
  JsonValue v = answer(run);
  expectKeys(v, {{"command", T::String}, {"wide", T::Bool}, {"lines", T::Number},
                 {"failed", T::Bool}, {"result", T::Number}, {"angle", T::Number},
                 {"anchor", T::Object}, {"items", T::Array}, {"warnings", T::Array}});
  EXPECT_EQ(v["anchor"]["x"].number, 100);
  const std::vector<JsonValue>& items = v["items"].array;
  // Five items; this test checks the text or font of items 0, 1, 3 and 4.
  ASSERT_EQ(items.size(), 5u);
  for (const JsonValue& item : items) {
    expectKeys(item, {{"text", T::String}, {"codes", T::Array}, {"x", T::Number}, {"y", T::Number},
                      {"font", T::Object}, {"color", item["color"].type}, {"ownsText", T::Bool}});
    expectKeys(item["font"], {{"name", T::String}, {"size", T::Number}, {"weight", T::String},
                              {"angle", T::String}});
  }
  EXPECT_EQ(items[0]["text"].string, "x");
  EXPECT_EQ(items[0]["x"].number, 100);
  EXPECT_EQ(items[0]["y"].number, 50);
  EXPECT_EQ(items[1]["text"].string, "2");
  EXPECT_LT(items[1]["y"].number, 50);                    // superscript above the baseline
  EXPECT_LT(items[1]["font"]["size"].number, 12);
  // Without --tex-symbols the 8-bit instance draws \alpha from the Symbol font, at code 97.
  EXPECT_EQ(items[3]["font"]["name"].string, "Symbol");   // \alpha in the Symbol font
  EXPECT_EQ(items[3]["codes"][0].number, 97);
  // The blank after \bf is kept as text, so the red bold run starts with a space.
  EXPECT_EQ(items[4]["text"].string, " r");  // the blank after \\bf is text
  EXPECT_EQ(items[4]["font"]["weight"].string, "bold");
  ASSERT_EQ(items[4]["color"].type, T::Object);
  EXPECT_EQ(items[4]["color"]["red"].number, 1);
  EXPECT_EQ(items[0]["color"].type, T::Null);

  // TeX-font symbols and the 16-bit instance's Unicode symbols.
  JsonValue tex = answer(runTool({"package", "--tex-symbols", "\\alpha\\nabla"}));
  // With --tex-symbols the same positions as the library tests come back: 44 in zorb_cmmi10 and
  // 114 in zora_cmsy10.
  ASSERT_EQ(tex["items"].array.size(), 2u);
  EXPECT_EQ(tex["items"][0]["font"]["name"].string, "zorb_cmmi10");
  EXPECT_EQ(tex["items"][0]["codes"][0].number, 44);
  EXPECT_EQ(tex["items"][1]["font"]["name"].string, "zora_cmsy10");
  EXPECT_EQ(tex["items"][1]["codes"][0].number, 114);
  // The --wide argument is UTF-8 for "α 中". Symbol and text join one run; the text comes back as
  // UTF-8, and codes holds the 16-bit units, with 中 at index 2 after α and the blank.
  JsonValue wide = answer(runTool({"package", "--wide", "\\alpha \xe4\xb8\xad"}));
  ASSERT_EQ(wide["items"].array.size(), 1u);
  EXPECT_TRUE(wide["wide"].boolean);
  EXPECT_EQ(wide["items"][0]["text"].string, "\xce\xb1 \xe4\xb8\xad");
  EXPECT_EQ(wide["items"][0]["codes"][2].number, 0x4E2D);
}

TEST(Cli, LiteralTextWithQuotesSurvivesJson) {
  // Quotes, a backslash and a tab are all characters JSON must escape; with --literal the text
  // must come back unchanged.
  const std::string text = "say \"hi\" \\ back\tslash";
  ToolRun run = runTool({"package", "--literal", text});
  ASSERT_EQ(run.status, 0) << run.err;
  JsonValue v = answer(run);
  ASSERT_EQ(v["items"].array.size(), 1u);
  EXPECT_EQ(v["items"][0]["text"].string, text);
  EXPECT_FALSE(v["items"][0]["ownsText"].boolean);  // points at the caller's line
}

TEST(Cli, MarkupThatFallsBackStillAnswersAndRenders) {
  TempDir dir;
  const std::string png = dir.file("fallback.png");
  // Markup that fails to interpret still lays out, as literal text: the exit status is 0, "failed"
  // is true, and the warning is reported.
  ToolRun extent = runTool({"extent", "a}"});
  EXPECT_EQ(extent.status, 0);
  JsonValue e = answer(extent);
  EXPECT_TRUE(e["failed"].boolean);
  ASSERT_EQ(e["warnings"].array.size(), 1u);
  EXPECT_EQ(e["warnings"][0].string, "unmatched '}' in TeX text string: \n'a}'");

  ToolRun render = runTool({"render", "-o", png, "x^"});
  EXPECT_EQ(render.status, 0) << render.err;
  JsonValue r = answer(render);
  EXPECT_TRUE(r["failed"].boolean);
  // x^ falls back to one literal item, and the PNG is still written, as its 8-byte signature
  // shows.
  EXPECT_EQ(r["items"].number, 1);
  EXPECT_NE(render.err.find("incomplete command"), std::string::npos);
  EXPECT_EQ(readWholeFile(png).compare(0, 8, "\x89PNG\r\n\x1a\n"), 0);
}

// Reads four bytes at the given offset as one unsigned big-endian number. Each byte goes through
// unsigned char first so bytes of 0x80 and above do not sign-extend. The caller must make sure at
// + 3 is inside the string.
uint32_t bigEndian32(const std::string& bytes, std::size_t at) {
  return (static_cast<uint32_t>(static_cast<unsigned char>(bytes[at])) << 24) |
         (static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 16) |
         (static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 8) |
         static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 3]));
}

TEST(Cli, RenderWritesTheFormatOfTheSuffix) {
  TempDir dir;
  struct Case {
    const char* name;
    const char* magic;
  };
  // The format follows the suffix regardless of case, as "label.SVG" shows, and each file must
  // begin with that format's magic bytes.
  for (Case c : {Case{"label.png", "\x89PNG"}, Case{"label.SVG", "<?xml"}, Case{"label.pdf", "%PDF-"}}) {
    const std::string path = dir.file(c.name);
    ToolRun run = runTool({"render", "--box", "--angle", "30", "-o", path, "x^2 \\alpha", "two"});
    ASSERT_EQ(run.status, 0) << run.err;
    JsonValue v = answer(run);
    expectKeys(v, {{"command", T::String}, {"wide", T::Bool}, {"lines", T::Number},
                   {"output", T::String}, {"format", T::String}, {"width", T::Number},
                   {"height", T::Number}, {"anchor", T::Object}, {"failed", T::Bool},
                   {"extent", T::Object}, {"items", T::Number}, {"skippedItems", T::Number},
                   {"warnings", T::Array}});
    const std::string bytes = readWholeFile(path);
    EXPECT_EQ(bytes.compare(0, std::string(c.magic).size(), c.magic), 0) << c.name;
    // The canvas is the extent with the padding around it.
    const JsonValue& e = v["extent"];
    // The canvas is 16 units larger than the extent in each dimension.
    EXPECT_EQ(v["width"].number, e["right"].number - e["left"].number + 16);
    EXPECT_EQ(v["height"].number, e["bottom"].number - e["top"].number + 16);
    if (v["format"].string == "png") {
      // In a PNG the IHDR width and height sit at bytes 16 and 20, after the 8-byte signature and
      // the chunk's length and type; the size check keeps bigEndian32 inside the file.
      ASSERT_GT(bytes.size(), 24u);
      EXPECT_EQ(bigEndian32(bytes, 16), v["width"].number);
      EXPECT_EQ(bigEndian32(bytes, 20), v["height"].number);
    }
  }
}

TEST(Cli, ContactSheetGathersPictures) {
  TempDir dir;
  for (const char* name : {"a.png", "b.png", "c.png"}) {
    ASSERT_EQ(runTool({"render", "-o", dir.file(name), name}).status, 0);
  }
  const std::string sheet = dir.file("sheet.png");
  // An argument takes the form picture=caption, or a bare path for no caption; the third caption
  // is UTF-8 "αβ".
  ToolRun run = runTool({"sheet", "--columns", "2", "-o", sheet, dir.file("a.png") + "=first",
                         dir.file("b.png"), dir.file("c.png") + "=\xce\xb1\xce\xb2"});
  ASSERT_EQ(run.status, 0) << run.err;
  JsonValue v = answer(run);
  EXPECT_EQ(v["images"].number, 3);
  const std::string bytes = readWholeFile(sheet);
  ASSERT_GT(bytes.size(), 24u);
  EXPECT_EQ(bigEndian32(bytes, 16), v["width"].number);
  // A missing picture is a failure (1), while a sheet whose output suffix is not .png is a usage
  // error (2).
  EXPECT_EQ(runTool({"sheet", "-o", dir.file("x.png"), dir.file("missing.png")}).status, 1);
  EXPECT_EQ(runTool({"sheet", "-o", dir.file("x.svg"), dir.file("a.png")}).status, 2);
}

// Pictures that are not PNG are named as such (cairo alone calls them "out of memory").
TEST(Cli, ContactSheetRejectsPicturesThatAreNotPng) {
  TempDir dir;
  ASSERT_EQ(runTool({"render", "-o", dir.file("label.svg"), "x"}).status, 0);
  ASSERT_EQ(runTool({"render", "-o", dir.file("label.pdf"), "x"}).status, 0);
  // An empty file and a text file, both named .png, test the content check as well as SVG and PDF
  // pictures.
  std::ofstream(dir.file("empty.png"), std::ios::binary) << "";
  std::ofstream(dir.file("text.png"), std::ios::binary) << "not a picture at all";
  for (const char* name : {"label.svg", "label.pdf", "empty.png", "text.png"}) {
    ToolRun run = runTool({"sheet", "-o", dir.file("sheet.png"), dir.file(name)});
    EXPECT_EQ(run.status, 1) << name;
    EXPECT_NE(run.err.find("not a PNG picture"), std::string::npos) << name << ": " << run.err;
    EXPECT_EQ(run.err.find("out of memory"), std::string::npos) << name << ": " << run.err;
    // The same message is in the JSON "error" field, not only on standard error.
    EXPECT_NE(answer(run)["error"].string.find("not a PNG picture"), std::string::npos) << name;
  }
}

struct ErrorCase {
  const char* what;
  std::vector<std::string> args;
  int status;
  const char* message;  // part of standard error and of the JSON "error"
  // A null command means the run gives no command, so the JSON "command" must be null.
  const char* command;  // the JSON "command"; null for none
};

TEST(Cli, ErrorsExitWithTheirStatus) {
  const ErrorCase cases[] = {
      {"unknown option", {"extent", "--frobnicate", "x"}, 2, "unknown option --frobnicate", "extent"},
      {"unknown command", {"measure", "x"}, 2, "unknown command measure", "measure"},
      {"no command", {}, 2, "no command", nullptr},
      {"no text", {"extent"}, 2, "needs the label text", "extent"},
      {"missing value", {"extent", "x", "--size"}, 2, "--size needs", "extent"},
      {"bad number", {"extent", "--size", "12pt", "x"}, 2, "--size needs", "extent"},
      {"bad alignment", {"extent", "--halign", "middle", "x"}, 2, "--halign needs", "extent"},
      {"flag with value", {"extent", "--bold=yes", "x"}, 2, "takes no value", "extent"},
      {"no output", {"render", "x"}, 2, "needs -o", "render"},
      {"unknown suffix", {"render", "-o", "/tmp/label.gif", "x"}, 2, "cannot tell the format", "render"},
      {"beyond Latin-1", {"extent", "\xe4\xb8\xad"}, 2, "use --wide", "extent"},
      {"invalid UTF-8", {"extent", "--wide", "\xff"}, 2, "UTF-8", "extent"},
      {"beyond the BMP", {"extent", "--wide", "\xf0\x9f\x98\x80"}, 2, "Basic Multilingual Plane", "extent"},
      {"missing family", {"extent", "--font", "No Such Family Zq", "x"}, 1, "\"No Such Family Zq\" not found", "extent"},
      {"missing family in markup", {"package", "\\fontname{Nope Zq}x"}, 1, "\"Nope Zq\" not found", "package"},
      {"unwritable output", {"render", "-o", "/nonexistent-dir/label.png", "x"}, 1, "cannot write /nonexistent-dir/label.png", "render"},
      {"option-like text", {"extent", "-1"}, 2, "unknown option -1 (a text that begins with '-' goes after --, as in: zorlabel extent -- -1)", "extent"},
      {"option-like text first", {"-x"}, 2, "zorlabel extent -- -x", nullptr},
      {"missing label file", {"extent", "--file", "/nonexistent-dir/label.txt"}, 1, "cannot read /nonexistent-dir/label.txt", "extent"},
      {"label file and texts", {"extent", "--file", "-", "x"}, 2, "not both", "extent"},
      {"label file for a sheet", {"sheet", "-o", "/tmp/s.png", "--file", "-"}, 2, "not --file", "sheet"},
      {"LaTeX label of a markup-only command", {"validate", "--latex", "$x$"}, 2, "--latex works with", "validate"},
  };
  // Each case checks the exit status and that the message is on standard error and in the JSON
  // error. The JSON must hold exactly command, error and status, in that order.
  for (const ErrorCase& c : cases) {
    ToolRun run = runTool(c.args);
    EXPECT_EQ(run.status, c.status) << c.what << ": " << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.what << ": " << run.err;
    // One JSON object on standard output, failures included.
    JsonValue v = answer(run);
    // When no command was given, "command" must be present with the value null, not left out.
    expectKeys(v, {{"command", c.command ? T::String : T::Null}, {"error", T::String},
                   {"status", T::Number}});
    if (c.command) {
      EXPECT_EQ(v["command"].string, c.command) << c.what;
    }
    EXPECT_NE(v["error"].string.find(c.message), std::string::npos) << c.what << ": " << run.out;
    EXPECT_EQ(v["status"].number, c.status) << c.what;
    // Exactly one line feed means the whole answer is a single JSON line, even on failure.
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << c.what << ": " << run.out;
  }
}

TEST(Cli, HelpAndEndOfOptions) {
  ToolRun help = runTool({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("usage: zorlabel"), std::string::npos);
  // Every option the tool knows is in its help.
  for (const char* option : {"--version", "--file", "--help", "--output", "--columns", "--wide"}) {
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  }
  ToolRun version = runTool({"--version"});
  EXPECT_EQ(version.status, 0);
  // rfind with position 0 matches only at the start, so this checks that the version line begins
  // with that prefix.
  EXPECT_EQ(version.out.rfind("zorlabel with libzorgraphics_util ", 0), 0u) << version.out;
  // After "--" a leading dash is text.
  ToolRun dash = runTool({"package", "--literal", "--", "-5"});
  ASSERT_EQ(dash.status, 0) << dash.err;
  EXPECT_EQ(answer(dash)["items"][0]["text"].string, "-5");
}

}  // namespace
