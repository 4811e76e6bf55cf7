#ifndef ZORLABEL_FONT_REGISTRY_H
#define ZORLABEL_FONT_REGISTRY_H

// Finds the font file behind a font description and keeps it open: one FT_Face per file, one
// resolved font per (family, weight, angle), glyph indices and advances cached per font, so
// that measuring and drawing a label never reopen a file. Sizes play no part here: everything
// is kept in the font's design units and scaled by the callers.

#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "special_fonts.h"

namespace zorlabel {

struct ResolvedFont {
  FT_Face face = nullptr;  // owned by the registry
  FT_CharMap charmap = nullptr;
  GlyphEncoding encoding = GlyphEncoding::Unicode;
  std::string file;
  std::string family;       // the family actually used
  bool synthesizeBold = false;
  bool synthesizeOblique = false;

  // Design-unit metrics (descent positive downwards).
  double unitsPerEm = 1000;
  double ascent = 0;
  double descent = 0;
  double capHeight = 0;
  double lineSpacing = 0;

  struct Glyph {
    FT_UInt index;
    FT_Pos advance;  // design units
  };
  // Glyphs by character code, in pages of 256 codes made on first use. A code seen before is
  // answered by two array reads, without hashing or allocating, which is what measuring a
  // label does for nearly every character.
  static constexpr char32_t kPageCodes = 256;
  struct GlyphPage {
    Glyph glyph[kPageCodes];
    bool known[kPageCodes];
  };
  std::vector<std::unique_ptr<GlyphPage>> glyphPages;  // indexed by code / kPageCodes
};

// One glyph of a run, its pen position in pixels from the run's start.
struct PlacedGlyph {
  FT_UInt index;
  double x;
};

class FontRegistry {
 public:
  FontRegistry();
  ~FontRegistry();
  FontRegistry(const FontRegistry&) = delete;
  FontRegistry& operator=(const FontRegistry&) = delete;

  bool ok() const { return library_ != nullptr; }

  // How often a font file was opened and a description looked up; both stay put once the
  // fonts of a label are known, however often it is measured.
  int filesOpened() const { return filesOpened_; }
  int lookups() const { return lookups_; }
  FT_Library library() const { return library_; }

  // `weight` and `angle` take the interpreter's TexFontWeightType / TexFontAngleType values.
  // Null with a message in `error` when no file can be found for the description.
  ResolvedFont* resolve(const std::string& family, int weight, int angle, std::string& error);

  // The glyph a character code selects in `font` (index 0, the missing glyph, when none).
  const ResolvedFont::Glyph& glyph(ResolvedFont& font, char32_t code) {
    const char32_t page = code / ResolvedFont::kPageCodes;
    const char32_t slot = code % ResolvedFont::kPageCodes;
    if (page < font.glyphPages.size() && font.glyphPages[page] && font.glyphPages[page]->known[slot]) {
      return font.glyphPages[page]->glyph[slot];
    }
    return loadGlyph(font, code);
  }

  // Glyphs of a run at `pixelSize` pixels per em, placed by their unhinted advances.
  std::vector<PlacedGlyph> placeGlyphs(ResolvedFont& font, const std::vector<char32_t>& codes,
                                       double pixelSize, double* totalAdvance = nullptr);

 private:
  const ResolvedFont::Glyph& loadGlyph(ResolvedFont& font, char32_t code);
  FT_Face openFace(const std::string& file, int index, std::string& error);
  ResolvedFont* resolveSpecial(const SpecialFont& special, int weight, int angle,
                               std::string& error);
  ResolvedFont* resolveFamily(const std::string& family, int weight, int angle,
                              std::string& error);
  bool finish(ResolvedFont& font, std::string& error);

  FT_Library library_ = nullptr;
  int filesOpened_ = 0;
  int lookups_ = 0;
  std::map<std::pair<std::string, int>, FT_Face> faces_;
  std::map<std::tuple<std::string, int, int>, std::unique_ptr<ResolvedFont>> fonts_;
  std::map<std::tuple<std::string, int, int>, std::string> failures_;
};

}  // namespace zorlabel

#endif
