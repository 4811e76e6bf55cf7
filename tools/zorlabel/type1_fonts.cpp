#include "type1_fonts.h"

#include <fstream>
#include <utility>

#include "encoding_file.h"
#include "kpsewhich.h"

namespace zorlabel {

Type1Fonts::Type1Fonts(std::string mapFile) : mapFile_(std::move(mapFile)) {
  if (FT_Init_FreeType(&library_) != 0) library_ = nullptr;
}

Type1Fonts::~Type1Fonts() {
  for (auto& entry : fonts_) {
    if (entry.second.font) FT_Done_Face(entry.second.font->face);
  }
  if (library_ != nullptr) FT_Done_FreeType(library_);
}

bool Type1Fonts::loadMap(std::string& error) {
  if (!mapTried_) {
    mapTried_ = true;
    const std::string path = mapFile_.empty() ? kpsewhich("pdftex.map") : mapFile_;
    std::ifstream in(path);
    if (path.empty() || !in) {
      mapError_ = "TeX Live's font map pdftex.map was not found (kpsewhich pdftex.map)";
    } else {
      map_.read(in);
      if (map_.size() == 0) mapError_ = "the font map " + path + " lists no fonts";
    }
  }
  error = mapError_;
  return mapError_.empty();
}

std::unique_ptr<Type1Font> Type1Fonts::open(const FontMapEntry& entry, std::string& error) {
  if (entry.fontFile.empty()) {
    error = "the font map gives no font file for " + entry.texName;
    return nullptr;
  }
  const std::string path = kpsewhich(entry.fontFile);
  if (path.empty()) {
    error = "the font file " + entry.fontFile + " of " + entry.texName + " was not found";
    return nullptr;
  }
  std::unique_ptr<Type1Font> font(new Type1Font);
  font->file = path;
  font->slant = entry.slant;
  font->extend = entry.extend;
  if (FT_New_Face(library_, path.c_str(), 0, &font->face) != 0) {
    error = "FreeType cannot read " + path;
    return nullptr;
  }
  if (!entry.encodingFile.empty()) {
    // The encoding file names the glyph behind each code.
    const std::string encodingPath = kpsewhich(entry.encodingFile);
    std::ifstream in(encodingPath);
    EncodingVector names;
    if (encodingPath.empty() || !in || !parseEncodingFile(in, names)) {
      error = "the encoding file " + entry.encodingFile + " of " + entry.texName +
              " was not found or not read";
      FT_Done_Face(font->face);
      return nullptr;
    }
    for (std::size_t code = 0; code < names.size(); ++code) {
      if (names[code].empty()) continue;
      font->glyphs[code] =
          FT_Get_Name_Index(font->face, const_cast<FT_String*>(names[code].c_str()));
    }
    return font;
  }
  // The font's own encoding: FreeType offers it as the Adobe charmap of the Type 1 font (its
  // other charmap is a Unicode one synthesised from glyph names, which is not TeX's layout).
  FT_CharMap builtIn = nullptr;
  for (int k = 0; k < font->face->num_charmaps; ++k) {
    FT_CharMap charmap = font->face->charmaps[k];
    if (charmap->encoding == FT_ENCODING_ADOBE_CUSTOM ||
        charmap->encoding == FT_ENCODING_ADOBE_STANDARD ||
        charmap->encoding == FT_ENCODING_ADOBE_EXPERT ||
        charmap->encoding == FT_ENCODING_ADOBE_LATIN_1) {
      builtIn = charmap;
      break;
    }
  }
  if (builtIn == nullptr || FT_Set_Charmap(font->face, builtIn) != 0) {
    error = "the font file " + path + " has no built-in encoding";
    FT_Done_Face(font->face);
    return nullptr;
  }
  for (FT_ULong code = 0; code < font->glyphs.size(); ++code) {
    font->glyphs[code] = FT_Get_Char_Index(font->face, code);
  }
  return font;
}

const Type1Font* Type1Fonts::find(const std::string& texName, std::string& error) {
  auto known = fonts_.find(texName);
  if (known == fonts_.end()) {
    Slot slot;
    if (!ok()) {
      slot.error = "FreeType could not be initialised";
    } else if (loadMap(slot.error)) {
      const FontMapEntry* entry = map_.find(texName);
      if (entry == nullptr) {
        slot.error = "the font map has no entry for " + texName;
      } else {
        slot.font = open(*entry, slot.error);
      }
    }
    known = fonts_.emplace(texName, std::move(slot)).first;
  }
  error = known->second.error;
  return known->second.font.get();
}

}  // namespace zorlabel
