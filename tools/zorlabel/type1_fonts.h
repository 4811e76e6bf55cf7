#ifndef ZORLABEL_TYPE1_FONTS_H
#define ZORLABEL_TYPE1_FONTS_H

// The Type 1 fonts that draw TeX's fonts, as the library describes them (GlyphFont: the outline
// file, the glyph name behind each code, slant and extension). Each outline file is opened once
// with FreeType.

#include <array>
#include <map>
#include <memory>
#include <string>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <zorlatex/glyph_layout.h>

namespace zorlabel {

struct Type1Font {
  FT_Face face = nullptr;               // owned by Type1Fonts
  std::array<FT_UInt, 256> glyphs{};    // glyph index of each character code; 0: none
  double slant = 0;                     // horizontal shift per unit of height
  double extend = 1;                    // horizontal scale
  std::string file;                     // the outline drawn from
};

class Type1Fonts {
 public:
  Type1Fonts();
  ~Type1Fonts();
  Type1Fonts(const Type1Fonts&) = delete;
  Type1Fonts& operator=(const Type1Fonts&) = delete;

  bool ok() const { return library_ != nullptr; }
  FT_Library library() const { return library_; }

  // The font that draws the TeX font `font`, or null with the reason in `error` (the same
  // reason on every later call for that name).
  const Type1Font* find(const zorlatex::GlyphFont& font, std::string& error);

 private:
  std::unique_ptr<Type1Font> open(const zorlatex::GlyphFont& font, std::string& error);

  FT_Library library_ = nullptr;
  std::map<std::string, FT_Face> faces_;  // by outline file
  struct Slot {
    std::unique_ptr<Type1Font> font;
    std::string error;
  };
  std::map<std::string, Slot> fonts_;  // by TeX font name
};

}  // namespace zorlabel

#endif
