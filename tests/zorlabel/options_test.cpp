// Command-line parsing: values, forms and the errors a user can make.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "options.h"

using zorlabel::Options;
using zorlabel::parseOptions;

namespace {

// Prepends a program name because parseOptions expects argv shaped like main's, with argv[0]
// before the arguments. args is taken by value, so the insertion leaves the caller's list
// untouched, and the c_str pointers stay valid for as long as args lives, which covers the call.
bool parse(std::vector<std::string> args, Options& options, std::string& error) {
  args.insert(args.begin(), "zorlabel");
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  return parseOptions(static_cast<int>(argv.size()), argv.data(), options, error);
}

TEST(Options, ValuesInBothForms) {
  Options o;
  std::string error;
  // Mixes "--opt value" with "--opt=value". Negative values such as "-30" and "10,-20.5" must be
  // read as values and not as options.
  ASSERT_TRUE(parse({"render", "--font", "DejaVu Sans", "--size=9.5", "--bold", "--slanted",
                     "--halign", "right", "--valign=cap", "--angle", "-30", "--anchor", "10,-20.5",
                     "--dpi", "300", "--hint", "2", "--tex-symbols", "--literal", "--wide", "-o",
                     "out.png", "--canvas", "200x100", "--background", "#ff8000", "line one",
                     "line two"},
                    o, error))
      << error;
  EXPECT_EQ(o.command, "render");
  EXPECT_EQ(o.label.family, "DejaVu Sans");
  EXPECT_EQ(o.label.pointSize, 9.5);
  EXPECT_EQ(o.label.weight, zortex::TexFontWeightBold);
  EXPECT_EQ(o.label.fontAngle, zortex::TexFontAngleSlanted);
  EXPECT_EQ(o.label.horzAlign, zortex::TexHorzAlignRight);
  EXPECT_EQ(o.label.vertAlign, zortex::TexVertAlignCap);
  EXPECT_EQ(o.label.angle, -30);
  EXPECT_EQ(o.label.anchorX, 10);
  EXPECT_EQ(o.label.anchorY, -20.5);
  EXPECT_TRUE(o.anchorGiven);
  EXPECT_EQ(o.label.dpi, 300);
  EXPECT_EQ(o.label.hintMultiplier, 2);
  EXPECT_TRUE(o.label.texSymbols);
  // "--literal" is expected to clear interpret.
  EXPECT_FALSE(o.label.interpret);
  EXPECT_TRUE(o.label.wide);
  EXPECT_EQ(o.output, "out.png");
  EXPECT_EQ(o.canvasWidth, 200);
  EXPECT_EQ(o.canvasHeight, 100);
  // "#ff8000" is split into two-digit channels: ff gives 255/255 = 1.0 and 80 gives 128/255.
  EXPECT_DOUBLE_EQ(o.background[0], 1.0);
  EXPECT_DOUBLE_EQ(o.background[1], 128 / 255.0);
  EXPECT_EQ(o.texts, (std::vector<std::string>{"line one", "line two"}));
}

TEST(Options, DiskCacheIsOnUnlessTurnedOff) {
  Options on;
  Options off;
  std::string error;
  // The disk cache is expected on unless "--no-disk-cache" is given.
  ASSERT_TRUE(parse({"extent", "--latex", "x"}, on, error)) << error;
  ASSERT_TRUE(parse({"extent", "--latex", "--no-disk-cache", "x"}, off, error)) << error;
  EXPECT_TRUE(on.diskCache);
  EXPECT_FALSE(off.diskCache);
  EXPECT_TRUE(off.latex);
}

TEST(Options, Rejections) {
  // Each case needs a rejection with a message: a missing value, zero, nan, a value that overflows
  // a double, an out-of-range dpi, trailing garbage, an incomplete anchor or canvas, a bad hex
  // colour, an unknown alignment, a value on a flag, an empty font and an unknown short option.
  const std::vector<std::vector<std::string>> bad = {
      {"extent", "--nope"},          {"extent", "--size"},           {"extent", "--size", "0"},
      {"extent", "--size", "nan"},   {"extent", "--size", "1e400"},  {"extent", "--dpi", "5"},
      {"extent", "--angle", "1x"},   {"extent", "--hint", "99999999999"},
      {"extent", "--anchor", "5"},   {"extent", "--canvas", "0x10"}, {"extent", "--canvas", "10"},
      {"extent", "--background", "#12345"}, {"extent", "--background", "#gg0000"},
      {"extent", "--valign", "centre"}, {"extent", "--wide=1"},      {"extent", "--font", ""},
      {"extent", "-x"},
  };
  for (const auto& args : bad) {
    // A fresh Options for each case, so a partial parse from an earlier case cannot affect the
    // next.
    Options o;
    std::string error;
    EXPECT_FALSE(parse(args, o, error)) << ::testing::PrintToString(args);
    EXPECT_FALSE(error.empty());
  }
}

TEST(Options, DoubleDashEndsOptions) {
  Options o;
  std::string error;
  // Everything after "--" is text, so "--bold" leaves the weight normal.
  ASSERT_TRUE(parse({"package", "--", "--bold", "-"}, o, error)) << error;
  EXPECT_EQ(o.label.weight, zortex::TexFontWeightNormal);
  EXPECT_EQ(o.texts, (std::vector<std::string>{"--bold", "-"}));
  // A lone "-" is text too, and the command may follow options.
  Options p;
  // Places the command after an option.
  ASSERT_TRUE(parse({"--wide", "extent", "-"}, p, error)) << error;
  EXPECT_EQ(p.command, "extent");
  EXPECT_EQ(p.texts, (std::vector<std::string>{"-"}));
}

}  // namespace
