#include "zorlatex/glyph_layout.h"

#include <istream>
#include <memory>

#include "dvi/dvi_state.h"
#include "dvi/font_files.h"
#include "dvi/glyph_walker.h"
#include "dvi/tfm_file.h"
#include "latex/file_opener.h"
#include "platform/host_services.h"

namespace zorlatex {

namespace {

// A TFM file's length is counted in 16 bits of words; anything longer is not one.
constexpr std::size_t kMaxTfmBytes = 4 * 65535;

// Where the support tree keeps the files that draw fonts, apart from the files TeX reads.
const char kFontFilesSubdir[] = "/sys/fonts";

// Metrics come from where TeX's came from: the support tree under the installation root,
// through the same opener, so the widths are those TeX typeset with. Outlines and virtual
// fonts come from the same tree's font files.
class TreeFontSource : public dvi::FontSource {
 public:
  TreeFontSource() : files_(dvi::FontFiles::forDirectory(std::string(svKelvoRoot()) + kFontFilesSubdir)) {}

  bool metrics(const std::string& name, dvi::TfmMetrics& metrics) override {
    std::unique_ptr<std::iostream> file(
        opener_.openFile(name + ".tfm", std::ios_base::in | std::ios_base::binary));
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
  std::shared_ptr<const dvi::VfFont> virtualFont(const std::string& name) override {
    return files_->virtualFont(name);
  }
  void describeOutline(GlyphFont& font) override { files_->describeOutline(font); }

 private:
  MyFileOpener opener_;
  std::shared_ptr<dvi::FontFiles> files_;
};

void shift(int& h, int& v, int byH, int byV) {
  h = dvi::wrapAdd(h, -byH);
  v = dvi::wrapAdd(v, -byV);
}

}  // namespace

GlyphLayout::GlyphLayout() = default;
GlyphLayout::~GlyphLayout() = default;

bool GlyphLayout::layout(const DVI& dvi) {
  TreeFontSource source;
  dvi::WalkLimits limits;
  limits.labelPageOnly = true;
  limits.maxMarks = kMaxMarks;
  limits.maxFonts = kMaxFonts;
  limits.maxFontNumbers = kMaxFontNumbers;
  dvi::GlyphWalk walk;
  dvi::walkGlyphs(dvi.getData(), dvi.getLength(), source, limits, walk);
  hasReferencePoint_ = walk.boundsFound;
  originH_ = 0;
  originV_ = 0;
  if (walk.boundsFound) {
    // The bounds special follows the box, below its depth (see the header).
    originH_ = walk.boundsH;
    originV_ = dvi::wrapAdd(walk.boundsV, -walk.bounds.bottom);
    for (PositionedGlyph& g : walk.glyphs) shift(g.h, g.v, originH_, originV_);
    for (PositionedRule& r : walk.rules) shift(r.h, r.v, originH_, originV_);
  }
  glyphs_ = std::move(walk.glyphs);
  rules_ = std::move(walk.rules);
  fonts_ = std::move(walk.fonts);
  return walk.keptPage >= 0 && !walk.missingMetrics && !walk.missingPackets && !walk.truncated;
}

}  // namespace zorlatex
