#ifndef ZORLABEL_LABEL_H
#define ZORLABEL_LABEL_H

// One label as the tool hands it to the interpreter: the settings of a call, and what the
// interpreter answered, in a form that no longer depends on the character type.

#include <string>
#include <vector>

#include <zortex/types.h>

#include "font_registry.h"

namespace zorlabel {

struct LabelSettings {
  std::vector<std::string> lines;  // UTF-8, one per line
  std::string family = "serif";
  double pointSize = 12;
  zortex::TexFontWeightType weight = zortex::TexFontWeightNormal;
  zortex::TexFontAngleType fontAngle = zortex::TexFontAngleNormal;
  zortex::TexTextHorzAlign horzAlign = zortex::TexHorzAlignLeft;
  zortex::TexTextVertAlign vertAlign = zortex::TexVertAlignBaseline;
  double angle = 0;
  double anchorX = 0;
  double anchorY = 0;
  double margin = 0;
  double dpi = 96;
  int hintMultiplier = 1;
  bool interpret = true;
  bool texSymbols = false;
  bool wide = false;  // the 16-bit interpreter, text converted from UTF-8
  bool quiet = false;  // warnings are kept but not printed
};

// One package item, its text as character codes of its font.
struct DrawItem {
  std::vector<char32_t> codes;
  std::string text;  // UTF-8 reading of the codes (ISO-8859-1 bytes or UTF-16 units)
  int x = 0;
  int y = 0;
  std::string fontName;
  double pointSize = 0;
  int weight = zortex::TexFontWeightNormal;
  int fontAngle = zortex::TexFontAngleNormal;
  bool hasColor = false;
  double red = 0;
  double green = 0;
  double blue = 0;
  bool ownsText = true;
};

// A place where the markup cannot be interpreted (line and column from 1).
struct LabelProblem {
  int line = 0;
  int column = 0;
  std::string reason;
};

struct LabelOutcome {
  bool failed = false;
  int result = 0;  // ValidateStrings or CreateZorTexPackageForDrawing
  zortex::TexRect extent{0, 0, 0, 0};
  double xs[4] = {0, 0, 0, 0};
  double ys[4] = {0, 0, 0, 0};
  std::vector<DrawItem> items;
  std::vector<std::string> warnings;
  std::vector<LabelProblem> problems;  // with LabelQuery::Validate
  std::string fontError;  // a font the metrics could not find (the label used the fallback)
};

enum class LabelQuery { Validate, Extent, Box, Package };

// Converts the lines for the chosen instance; false with a message when they cannot be.
bool checkLabelText(const LabelSettings& settings, std::string& error);

// Runs the queries in order on one parser object (so a fallback to literal text is warned
// about once). The extent is computed with the anchor at the origin; the package is placed at
// the settings' anchor. The text must have passed checkLabelText.
LabelOutcome runLabel(FontRegistry& registry, const LabelSettings& settings,
                      const std::vector<LabelQuery>& queries);

}  // namespace zorlabel

#endif
