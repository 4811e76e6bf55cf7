#ifndef ZORLATEX_GLYPH_LAYOUT_H
#define ZORLATEX_GLYPH_LAYOUT_H

#include <string>
#include <vector>

#include "zorlatex/dvi.h"
#include "zortex/export.h"

namespace zorlatex {

// Everything a host needs to draw a typeset LaTeX label, character by character.
//
// Units: every position and length is in scaled points (65536 to the TeX point), the DVI units
// of TeX's output, with h growing to the right and v growing downwards.
//
// Origin: for a DVI made by LaTeXParser, (0, 0) is the reference point of the label's box, the
// left end of its baseline: the box that LaTeXParser::getExtents measures then spans h from 0
// to right and v from top to bottom. The box is followed on the page by the bounds special,
// which TeX writes at the box's left edge just below its depth; the origin is that point moved
// up by the depth. A DVI without a bounds special keeps the page's own origin (h = v = 0 where
// each page begins), so positions are those a DVI reader such as dvitype computes.
//
// Positions are TeX's own: each character advances h by its width from the font's metric
// file, scaled to the font's size with TeX's integer arithmetic, so they are exact, not
// rounded approximations.

// A colour with red, green and blue from 0 to 1.
struct GlyphColor {
  double red;
  double green;
  double blue;
};

// A font as the DVI defines it (one entry per name and size), with what draws it: the Type 1
// outline that TeX Live's drivers draw it with, from the support tree's font map, encoding files
// and outlines. A virtual font is never listed: its characters are reported in the real fonts
// they stand for.
struct GlyphFont {
  std::string name;        // font file name without suffix, as in the DVI ("cmr10", "msbm10")
  int scaledSize = 0;      // the size it is used at, scaled points
  int designSize = 0;      // the size it was designed for, scaled points
  bool hasMetrics = false;  // its metric file was found and read; without it widths are 0
  std::string outlineFile;  // absolute path of the outline (a Type 1 .pfb file); empty without
  // The glyph name behind each of the 256 character codes, from the font's encoding file (empty
  // for codes it leaves out); an empty vector when the outline's built-in encoding applies.
  std::vector<std::string> glyphNames;
  double slant = 0;         // horizontal shift per unit of height the map applies
  double extend = 1;        // horizontal scale the map applies
  bool hasOutline = false;  // outlineFile exists and, when it names one, the encoding file was read
};

// One character to draw. Its reference point (left end of its baseline) is at (h, v).
struct PositionedGlyph {
  int h;
  int v;
  unsigned int code;  // character code in the font
  int font;           // index into GlyphLayout::fonts()
  int width;          // advance to the next character
  int height;         // extent above the baseline, from the metric file
  int depth;          // extent below the baseline, from the metric file
  GlyphColor color;   // in force where the character stands
  int page;           // the page it stands on, 0 for the first; the label's page for all
};

// One filled rectangle; (h, v) is its bottom-left corner, it reaches up to v - height.
struct PositionedRule {
  int h;
  int v;
  int width;
  int height;
  GlyphColor color;
  int page;
};

// Reads a DVI as DVI readers do, with character widths from the TeX font metric files of the
// installation's support tree (the files TeX itself read), and collects every character and
// rule of the label's page with its exact position, font and colour. Characters of virtual
// fonts (the support tree holds their .vf files) are reported as the characters and rules of
// the real fonts they stand for. Colour comes from dvips colour specials ("color push",
// "color pop", and "color" alone, which resets the colour stack) with named dvips colours or
// the models rgb, cmyk, gray and hsb; the colour where nothing is pushed is black. A DVIParser
// with its callbacks reports the same characters without positions.
//
// The label's page is the last page that holds a bounds special, or the first page when none
// does; every other page is read past and nothing of it is kept. What is kept is bounded
// whatever the DVI holds: at most kMaxMarks characters and rules, kMaxFonts fonts (virtual ones
// included) and kMaxFontNumbers font numbers; each font number keeps its first definition, and
// fonts of one name and size share one entry and one set of scaled metrics.
class ZOR_API GlyphLayout {
 public:
  static constexpr int kMaxMarks = 65536;
  static constexpr int kMaxFonts = 256;
  static constexpr int kMaxFontNumbers = 1024;

  GlyphLayout();
  ~GlyphLayout();

  // Reads `dvi`, replacing what the object held. Damaged input is read up to the damage and
  // never beyond the buffer. False when the DVI held no page; when a font it uses has no
  // readable metric file (the characters are still collected, those of that font with zero
  // widths, so the positions after them are wrong); when a virtual font has no packet for a
  // character it is asked for; or when the label's page exceeds a bound above (what fitted is
  // kept). A font without an outline is not a failure here: it is listed with hasOutline false.
  bool layout(const DVI& dvi);

  const std::vector<PositionedGlyph>& glyphs() const { return glyphs_; }
  const std::vector<PositionedRule>& rules() const { return rules_; }
  const std::vector<GlyphFont>& fonts() const { return fonts_; }

  // Whether the DVI had a bounds special, so the origin is the label box's reference point.
  bool hasReferencePoint() const { return hasReferencePoint_; }
  // The reference point in the page's own coordinates (0, 0 without a bounds special):
  // positions on the page are these plus the reported ones.
  int originH() const { return originH_; }
  int originV() const { return originV_; }

 private:
  std::vector<PositionedGlyph> glyphs_;
  std::vector<PositionedRule> rules_;
  std::vector<GlyphFont> fonts_;
  bool hasReferencePoint_ = false;
  int originH_ = 0;
  int originV_ = 0;
};

}  // namespace zorlatex

#endif
