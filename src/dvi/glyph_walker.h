#ifndef ZORLATEX_GLYPH_WALKER_H
#define ZORLATEX_GLYPH_WALKER_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dvi/tfm_file.h"
#include "dvi/vf_file.h"
#include "zorlatex/glyph_layout.h"
#include "zorlatex/latex_parser.h"

namespace zorlatex {
namespace dvi {

// Where a walk finds what it knows about a font, by the name the DVI (or a virtual font) gives.
// Each name is asked for once per walk.
class FontSource {
 public:
  virtual ~FontSource() = default;
  // The font's metric file; false when there is none.
  virtual bool metrics(const std::string& name, TfmMetrics& out) = 0;
  // The virtual font of that name, or null for a real font.
  virtual std::shared_ptr<const VfFont> virtualFont(const std::string& /*name*/) {
    return nullptr;
  }
  // Fills in how the real font `font` is drawn: its outline, glyph names, slant and extension.
  virtual void describeOutline(GlyphFont& /*font*/) {}
};

// Finds the metrics of the font file `name` (as the DVI spells it); false when there are none.
using TfmLoader = std::function<bool(const std::string& name, TfmMetrics& metrics)>;

// What a walk may collect and do, so that no input can make it hold or work without bound.
struct WalkLimits {
  // Keep only the label's page: the last page holding a bounds special, or the first page when
  // none does. Otherwise every page is kept.
  bool labelPageOnly = false;
  std::size_t maxMarks = SIZE_MAX;  // glyphs and rules of a page (of all, when all are kept)
  std::size_t maxFonts = 256;            // real fonts, and virtual fonts at their sizes
  std::size_t maxFontNumbers = 1024;     // font numbers a DVI defines
  std::size_t maxFontNames = 512;        // distinct names looked up
  int maxVirtualDepth = 8;               // virtual fonts inside virtual fonts
  std::size_t maxPacketBytes = 1 << 22;  // virtual-font bytes run, all packets together
};

// What a walk over a DVI found, in the page's own coordinates.
struct GlyphWalk {
  std::vector<PositionedGlyph> glyphs;
  std::vector<PositionedRule> rules;
  std::vector<GlyphFont> fonts;  // one per real font name and size
  int pages = 0;
  int keptPage = -1;             // with labelPageOnly: the page kept, -1 for none
  bool missingMetrics = false;   // some font used for a character had no metrics
  bool missingPackets = false;   // a virtual font had no packet for a character it was asked for
  bool truncated = false;        // a limit of WalkLimits cut what was kept
  bool boundsFound = false;      // where the last "bounds:" special stood (of the kept page)
  int boundsH = 0;
  int boundsV = 0;
  Extents bounds{0, 0, 0, 0};    // what it said
};

// Reads a DVI the way DVI readers do: set commands advance h by the character's width from
// the font's metrics, scaled with TeX's arithmetic, put commands do not; characters with no
// font selected, or codes the font lacks, have no width (dvitype's rule). A character of a
// virtual font is reported as the characters and rules of its packet, in the real fonts they
// use. Reads from the first byte to the first post command, like DVIParser, with the same
// tolerance of damage: a command that does not fit in the bytes ends the walk, a push on a full
// stack (170 levels) or a pop on an empty one is ignored, and register arithmetic wraps around.
// A font number is registered by its first definition; fonts of one name and size share their
// metrics and their entry in `fonts`.
void walkGlyphs(const unsigned char* data, std::size_t length, FontSource& source,
                const WalkLimits& limits, GlyphWalk& out);

// Every page, real fonts only, metrics from `loader`.
void walkGlyphs(const unsigned char* data, std::size_t length, const TfmLoader& loader,
                GlyphWalk& out);

}  // namespace dvi
}  // namespace zorlatex

#endif
