#ifndef ZORLABEL_TYPE1_FONTS_H
#define ZORLABEL_TYPE1_FONTS_H

// The Type 1 fonts that draw TeX's fonts, found as TeX Live's drivers find them: the font map
// (pdftex.map) names the .pfb file and, when TeX's layout of the font differs from the font's
// own, an encoding file; kpsewhich locates all three. Each font is opened once with FreeType.

#include <array>
#include <map>
#include <memory>
#include <string>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "font_map.h"

namespace zorlabel {

struct Type1Font {
  FT_Face face = nullptr;               // owned by Type1Fonts
  std::array<FT_UInt, 256> glyphs{};    // glyph index of each character code; 0: none
  double slant = 0;                     // horizontal shift per unit of height
  double extend = 1;                    // horizontal scale
  std::string file;                     // the .pfb drawn from
};

class Type1Fonts {
 public:
  // `mapFile`: the font map to read instead of the one kpsewhich finds (for tests).
  explicit Type1Fonts(std::string mapFile = std::string());
  ~Type1Fonts();
  Type1Fonts(const Type1Fonts&) = delete;
  Type1Fonts& operator=(const Type1Fonts&) = delete;

  bool ok() const { return library_ != nullptr; }
  FT_Library library() const { return library_; }

  // The font that draws the TeX font `texName` ("cmr10"), or null with the reason in `error`
  // (the same reason on every later call for that name).
  const Type1Font* find(const std::string& texName, std::string& error);

 private:
  bool loadMap(std::string& error);
  std::unique_ptr<Type1Font> open(const FontMapEntry& entry, std::string& error);

  FT_Library library_ = nullptr;
  std::string mapFile_;
  bool mapTried_ = false;
  std::string mapError_;
  FontMap map_;
  struct Slot {
    std::unique_ptr<Type1Font> font;
    std::string error;
  };
  std::map<std::string, Slot> fonts_;
};

}  // namespace zorlabel

#endif
