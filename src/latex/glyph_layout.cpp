#include "zorlatex/glyph_layout.h"

#include <istream>
#include <iterator>
#include <memory>

#include "dvi/glyph_walker.h"
#include "dvi/tfm_file.h"
#include "dvi/dvi_state.h"
#include "latex/file_opener.h"
#include "zorlatex/latex_parser.h"

namespace zorlatex {

namespace {

// A TFM file's length is counted in 16 bits of words; anything longer is not one.
constexpr std::size_t kMaxTfmBytes = 4 * 65535;

// Metrics come from where TeX's came from: the support tree under the installation root,
// through the same opener, so the widths are those TeX typeset with.
bool loadTfm(MyFileOpener& opener, const std::string& name, dvi::TfmMetrics& metrics) {
  std::unique_ptr<std::iostream> file(
      opener.openFile(name + ".tfm", std::ios_base::in | std::ios_base::binary));
  if (!file) return false;
  std::string bytes;
  char buffer[4096];
  while (bytes.size() <= kMaxTfmBytes && file->read(buffer, sizeof buffer).gcount() > 0) {
    bytes.append(buffer, static_cast<std::size_t>(file->gcount()));
  }
  if (bytes.size() > kMaxTfmBytes) return false;
  return dvi::parseTfm(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                       metrics);
}

void shift(int& h, int& v, int byH, int byV) {
  h = dvi::wrapAdd(h, -byH);
  v = dvi::wrapAdd(v, -byV);
}

}  // namespace

GlyphLayout::GlyphLayout() = default;
GlyphLayout::~GlyphLayout() = default;

bool GlyphLayout::layout(const DVI& dvi) {
  MyFileOpener opener;
  dvi::GlyphWalk walk;
  dvi::walkGlyphs(dvi.getData(), dvi.getLength(),
                  [&opener](const std::string& name, dvi::TfmMetrics& metrics) {
                    return loadTfm(opener, name, metrics);
                  },
                  walk);
  hasReferencePoint_ = walk.boundsFound;
  originH_ = 0;
  originV_ = 0;
  if (walk.boundsFound) {
    // The bounds special follows the box, below its depth (see the header).
    originH_ = walk.boundsH;
    originV_ = dvi::wrapAdd(walk.boundsV, -LaTeXParser().getExtents(dvi).bottom);
    for (PositionedGlyph& g : walk.glyphs) shift(g.h, g.v, originH_, originV_);
    for (PositionedRule& r : walk.rules) shift(r.h, r.v, originH_, originV_);
  }
  glyphs_ = std::move(walk.glyphs);
  rules_ = std::move(walk.rules);
  fonts_ = std::move(walk.fonts);
  return walk.pages > 0 && !walk.missingMetrics;
}

}  // namespace zorlatex
