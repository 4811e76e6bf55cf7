/*
 * Opens, through one FreeType library, the Type 1 outlines that draw TeX fonts, and builds for
 * each TeX font name a 256-entry table from character code to glyph index. find caches every
 * outcome, success or failure, by TeX font name. open caches faces by outline file, so fonts that
 * share a file share one FT_Face, which lives until destruction.
 */
#include "type1_fonts.h"

#include <utility>

namespace zorlabel {

Type1Fonts::Type1Fonts() {
  // On failure library_ stays null; ok() reports this, and find turns it into a stored error.
  if (FT_Init_FreeType(&library_) != 0) library_ = nullptr;
}

Type1Fonts::~Type1Fonts() {
  // The slots are cleared first, because their fonts only point at the faces released next.
  fonts_.clear();
  for (auto& entry : faces_) FT_Done_Face(entry.second);
  if (library_ != nullptr) FT_Done_FreeType(library_);
}

std::unique_ptr<Type1Font> Type1Fonts::open(const zorlatex::GlyphFont& texFont,
                                            std::string& error) {
  if (!texFont.hasOutline) {
    // An empty outlineFile means no outline was found. Otherwise the file exists but its encoding
    // could not be read.
    error = texFont.outlineFile.empty()
                ? "the support tree has no outline for the font " + texFont.name
                : "the encoding of the font " + texFont.name + " could not be read";
    return nullptr;
  }
  FT_Face face = nullptr;
  const auto opened = faces_.find(texFont.outlineFile);
  if (opened != faces_.end()) {
    face = opened->second;
  } else {
    if (FT_New_Face(library_, texFont.outlineFile.c_str(), 0, &face) != 0) {
      error = "FreeType cannot read " + texFont.outlineFile;
      return nullptr;
    }
    faces_.emplace(texFont.outlineFile, face);
  }
  std::unique_ptr<Type1Font> font(new Type1Font);
  font->face = face;
  font->file = texFont.outlineFile;
  font->slant = texFont.slant;
  font->extend = texFont.extend;
  if (!texFont.glyphNames.empty()) {
    // The encoding file names the glyph behind each code.
    for (std::size_t code = 0; code < font->glyphs.size() && code < texFont.glyphNames.size();
         ++code) {
      const std::string& name = texFont.glyphNames[code];
      if (name.empty()) continue;
      font->glyphs[code] = FT_Get_Name_Index(face, const_cast<FT_String*>(name.c_str()));
    }
    return font;
  }
  // The font's own encoding: FreeType offers it as the Adobe charmap of the Type 1 font (its
  // other charmap is a Unicode one synthesised from glyph names, which is not TeX's layout).
  FT_CharMap builtIn = nullptr;
  for (int k = 0; k < face->num_charmaps; ++k) {
    FT_CharMap charmap = face->charmaps[k];
    if (charmap->encoding == FT_ENCODING_ADOBE_CUSTOM ||
        charmap->encoding == FT_ENCODING_ADOBE_STANDARD ||
        charmap->encoding == FT_ENCODING_ADOBE_EXPERT ||
        charmap->encoding == FT_ENCODING_ADOBE_LATIN_1) {
      builtIn = charmap;
      break;
    }
  }
  // FT_Set_Charmap changes the active charmap of the shared face, which the FT_Get_Char_Index loop
  // below relies on.
  if (builtIn == nullptr || FT_Set_Charmap(face, builtIn) != 0) {
    error = "the outline " + texFont.outlineFile + " has no built-in encoding";
    return nullptr;
  }
  for (FT_ULong code = 0; code < font->glyphs.size(); ++code) {
    font->glyphs[code] = FT_Get_Char_Index(face, code);
  }
  return font;
}

const Type1Font* Type1Fonts::find(const zorlatex::GlyphFont& texFont, std::string& error) {
  auto known = fonts_.find(texFont.name);
  if (known == fonts_.end()) {
    Slot slot;
    if (!ok()) {
      slot.error = "FreeType could not be initialised";
    } else {
      slot.font = open(texFont, slot.error);
    }
    known = fonts_.emplace(texFont.name, std::move(slot)).first;
  }
  // `error` is overwritten on every call and is empty when the font was opened.
  error = known->second.error;
  return known->second.font.get();
}

}  // namespace zorlabel
