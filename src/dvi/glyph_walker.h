#ifndef ZORLATEX_GLYPH_WALKER_H
#define ZORLATEX_GLYPH_WALKER_H

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "dvi/tfm_file.h"
#include "zorlatex/glyph_layout.h"

namespace zorlatex {
namespace dvi {

// Finds the metrics of the font file `name` (as the DVI spells it); false when there are none.
using TfmLoader = std::function<bool(const std::string& name, TfmMetrics& metrics)>;

// What a walk over a DVI found, in the page's own coordinates.
struct GlyphWalk {
  std::vector<PositionedGlyph> glyphs;
  std::vector<PositionedRule> rules;
  std::vector<GlyphFont> fonts;
  int pages = 0;
  bool missingMetrics = false;  // some font used for a character had no metrics
  bool boundsFound = false;     // where the last "bounds:" special stood
  int boundsH = 0;
  int boundsV = 0;
};

// Reads a DVI the way DVI readers do: set commands advance h by the character's width from
// the font's metrics, scaled with TeX's arithmetic, put commands do not; characters with no
// font selected, or codes the font lacks, have no width (dvitype's rule). Reads from the
// first byte to the first post command, like DVIParser, with the same tolerance of damage:
// a command that does not fit in the bytes ends the walk, a push on a full stack (170 levels)
// or a pop on an empty one is ignored, and register arithmetic wraps around.
void walkGlyphs(const unsigned char* data, std::size_t length, const TfmLoader& loader,
                GlyphWalk& out);

}  // namespace dvi
}  // namespace zorlatex

#endif
