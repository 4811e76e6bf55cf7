// The glyph walk over arbitrary DVI bytes in fonts that include a virtual one read from the
// same input: hostile packets, local fonts that name themselves or each other, sizes and lengths
// at the ends of their ranges. Whatever it finds stays inside the limits it is given. Input: two
// bytes giving the DVI's length (big-endian), the DVI, then the VF file.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "dvi/glyph_walker.h"
#include "dvi/vf_file.h"

namespace {

using zorlatex::dvi::TfmMetrics;
using zorlatex::dvi::VfFont;

// Every name has metrics (every character half its size wide); names starting with 'v' are the
// virtual font of the knob bytes, when they read as one.
class FuzzFonts : public zorlatex::dvi::FontSource {
 public:
  FuzzFonts(const std::uint8_t* vf, std::size_t size) {
    auto font = std::make_shared<VfFont>();
    if (vf != nullptr && zorlatex::dvi::parseVf(vf, size, *font)) font_ = font;
  }
  bool metrics(const std::string& name, TfmMetrics& out) override {
    if (name.empty() || name[0] == 'x') return false;
    out = TfmMetrics{};
    out.designSize = 10 << 20;
    out.firstChar = 0;
    out.lastChar = 255;
    out.chars.assign(256, TfmMetrics::Char{true, 1 << 19, 1 << 18, 1 << 16});
    return true;
  }
  std::shared_ptr<const VfFont> virtualFont(const std::string& name) override {
    return !name.empty() && name[0] == 'v' ? font_ : nullptr;
  }

 private:
  std::shared_ptr<const VfFont> font_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  std::size_t dviSize = (static_cast<std::size_t>(data[0]) << 8) | data[1];
  if (dviSize > size - 2) dviSize = size - 2;
  // Copies, so that reads past either end are caught.
  const std::string dvi(reinterpret_cast<const char*>(data + 2), dviSize);
  const std::string vf(reinterpret_cast<const char*>(data + 2 + dviSize), size - 2 - dviSize);
  FuzzFonts fonts(reinterpret_cast<const std::uint8_t*>(vf.data()), vf.size());
  zorlatex::dvi::WalkLimits limits;
  limits.labelPageOnly = size % 2 == 0;
  limits.maxMarks = 4096;
  limits.maxPacketBytes = 1 << 20;
  zorlatex::dvi::GlyphWalk walk;
  zorlatex::dvi::walkGlyphs(reinterpret_cast<const unsigned char*>(dvi.data()), dvi.size(), fonts,
                            limits, walk);
  if (walk.glyphs.size() + walk.rules.size() > limits.maxMarks) __builtin_trap();
  if (walk.fonts.size() > limits.maxFonts) __builtin_trap();
  for (const zorlatex::PositionedGlyph& glyph : walk.glyphs) {
    if (glyph.font < 0 || static_cast<std::size_t>(glyph.font) >= walk.fonts.size()) {
      __builtin_trap();
    }
  }
  return 0;
}
