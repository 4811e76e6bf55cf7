// dvips colour specials as the color package writes them, and the colour stack they drive.
#include <gtest/gtest.h>

#include <string>

#include "dvi/dvips_color.h"

namespace zortest {
namespace {

using zorlatex::GlyphColor;
using zorlatex::dvi::ColorAction;
using zorlatex::dvi::ColorSpecial;
using zorlatex::dvi::ColorStack;
using zorlatex::dvi::readColorSpecial;

// Passes the string's size, so the reader never relies on a terminating NUL.
ColorSpecial read(const std::string& text) {
  return readColorSpecial(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

// Each case gives the action, whether the colour was understood, and the RGB expected. cmyk
// converts as 1 - min(1, component + black); for example, 0.2 0 0 0.5 gives red 1 - 0.7 = 0.3 and
// green and blue 1 - 0.5 = 0.5. Names match case by case ("red" is unknown). Extra spaces are
// tolerated, but trailing words make the special unreadable.
TEST(DvipsColor, ReadsEveryModelAndName) {
  struct Case {
    const char* text;
    ColorAction action;
    bool known;
    GlyphColor color;
  } const cases[] = {
      // What \color{red}, \color{black}, \color[gray]{.5} and friends write with the dvips driver.
      {"color push rgb 1 0 0", ColorAction::Push, true, {1, 0, 0}},
      {"color push  Black", ColorAction::Push, true, {0, 0, 0}},
      {"color push gray 0.5", ColorAction::Push, true, {0.5, 0.5, 0.5}},
      {"color push gray .25", ColorAction::Push, true, {0.25, 0.25, 0.25}},
      {"color push cmyk 0 1 1 0", ColorAction::Push, true, {1, 0, 0}},
      {"color push cmyk 0.2 0 0 0.5", ColorAction::Push, true, {0.3, 0.5, 0.5}},
      {"color push hsb 0 1 1", ColorAction::Push, true, {1, 0, 0}},
      {"color push hsb 0.5 1 1", ColorAction::Push, true, {0, 1, 1}},
      {"color push hsb 0.6666667 1 0.5", ColorAction::Push, true, {0, 0, 0.5}},
      // dvips's named colours are CMYK: Red is 0 1 1 0, OliveGreen 0.64 0 0.95 0.40.
      {"color push Red", ColorAction::Push, true, {1, 0, 0}},
      {"color push OliveGreen", ColorAction::Push, true, {0, 0.6, 0}},
      {"color push White", ColorAction::Push, true, {1, 1, 1}},
      {"color pop", ColorAction::Pop, false, {0, 0, 0}},
      {"color  pop ", ColorAction::Pop, false, {0, 0, 0}},
      {"color Blue", ColorAction::Reset, true, {0, 0, 1}},
      {"color rgb 0 0.5 1", ColorAction::Reset, true, {0, 0.5, 1}},
      // Components outside 0..1 are clamped, as PostScript clamps them.
      {"color push rgb 2 -1 0.5", ColorAction::Push, true, {1, 0, 0.5}},
      // Unknown or malformed colours still push, so that their pops stay paired.
      {"color push red", ColorAction::Push, false, {0, 0, 0}},
      {"color push rgb 1 0", ColorAction::Push, false, {0, 0, 0}},
      {"color push rgb 1 0 0 0", ColorAction::Push, false, {0, 0, 0}},
      {"color push rgb 1e0 0 0", ColorAction::Push, false, {0, 0, 0}},
      {"color push", ColorAction::Push, false, {0, 0, 0}},
      // Not colour specials at all.
      {"color", ColorAction::None, false, {0, 0, 0}},
      {"color pop now", ColorAction::None, false, {0, 0, 0}},
      {"colorpush rgb 1 0 0", ColorAction::None, false, {0, 0, 0}},
      {"header=l3backend-dvips.pro", ColorAction::None, false, {0, 0, 0}},
      {"bounds: 10.0pt 7.5pt 2.5pt", ColorAction::None, false, {0, 0, 0}},
      {"", ColorAction::None, false, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    const ColorSpecial s = read(c.text);
    EXPECT_EQ(s.action, c.action) << c.text;
    EXPECT_EQ(s.known, c.known) << c.text;
    // The colour is compared only when it was understood; the 1e-6 tolerance covers conversions
    // such as the hue 0.6666667.
    if (s.known) {
      EXPECT_NEAR(s.color.red, c.color.red, 1e-6) << c.text;
      EXPECT_NEAR(s.color.green, c.color.green, 1e-6) << c.text;
      EXPECT_NEAR(s.color.blue, c.color.blue, 1e-6) << c.text;
    }
  }
}

// The text is not NUL-terminated: a reading that ran past `length` would see " 0 0" here.
TEST(DvipsColor, ReadsOnlyTheGivenBytes) {
  const std::string text = "color push rgb 1 0 0";
  // Cutting four bytes leaves "color push rgb 1", with too few components: still a push, but not a
  // known colour.
  const ColorSpecial s =
      readColorSpecial(reinterpret_cast<const unsigned char*>(text.data()), text.size() - 4);
  EXPECT_EQ(s.action, ColorAction::Push);
  EXPECT_FALSE(s.known);
}

// Expected values here are exact in binary (0, 0.5, 1), so near-exact comparison suffices.
void expectColor(const ColorStack& stack, GlyphColor expected, const char* when) {
  const GlyphColor c = stack.current();
  EXPECT_DOUBLE_EQ(c.red, expected.red) << when;
  EXPECT_DOUBLE_EQ(c.green, expected.green) << when;
  EXPECT_DOUBLE_EQ(c.blue, expected.blue) << when;
}

TEST(DvipsColor, StackPushesPopsAndResets) {
  ColorStack stack;
  expectColor(stack, {0, 0, 0}, "black before anything is pushed");
  stack.apply(read("color push rgb 1 0 0"));
  stack.apply(read("color push rgb 0 0 1"));
  expectColor(stack, {0, 0, 1}, "the inner push");
  // An unknown push still takes a level while keeping blue in force, so the next pop returns to
  // blue and not to red.
  stack.apply(read("color push nosuchcolour"));
  expectColor(stack, {0, 0, 1}, "an unknown colour keeps the one in force");
  stack.apply(read("color pop"));
  expectColor(stack, {0, 0, 1}, "its pop returns to the inner colour");
  stack.apply(read("color pop"));
  expectColor(stack, {1, 0, 0}, "back to the outer push");
  stack.apply(read("color pop"));
  expectColor(stack, {0, 0, 0}, "back to black");
  stack.apply(read("color pop"));
  expectColor(stack, {0, 0, 0}, "a pop on an empty stack is ignored");

  stack.apply(read("color push rgb 1 0 0"));
  stack.apply(read("color push rgb 0 1 0"));
  // A reset sets the colour and discards the two levels pushed before it. The next pop therefore
  // lands on the base black, not on green or red.
  stack.apply(read("color gray 0.5"));
  expectColor(stack, {0.5, 0.5, 0.5}, "a reset sets the colour");
  stack.apply(read("color pop"));
  expectColor(stack, {0, 0, 0}, "and empties the stack beneath it");
  // A special that is not a colour reads as None and leaves the stack untouched.
  stack.apply(read("header=x"));
  expectColor(stack, {0, 0, 0}, "other specials change nothing");
}

}  // namespace
}  // namespace zortest
