/*
 * Maps the interpreter's fixed font names to font files and glyph encodings through a constant
 * table, lists the directories those files are searched in, and turns codes of shifted fonts into
 * font positions.
 */
#include "special_fonts.h"

#include <cstdlib>

namespace zorlabel {

const std::vector<SpecialFont>& specialFonts() {
  // Built once on the first call. Each BuiltInShifted entry reuses the file of a BuiltIn twin and
  // differs only in how codes address glyphs.
  static const std::vector<SpecialFont> table = {
      {"Symbol", "StandardSymbolsPS.t1", "fonts-urw-base35", GlyphEncoding::BuiltIn},
      {"zora_cmmi10", "cmmi10.pfb", "texlive-base", GlyphEncoding::BuiltIn},
      {"zora_cmsy10", "cmsy10.pfb", "texlive-base", GlyphEncoding::BuiltIn},
      {"zora_cmr10", "cmr10.pfb", "texlive-base", GlyphEncoding::BuiltIn},
      {"zorb_cmmi10", "cmmi10.pfb", "texlive-base", GlyphEncoding::BuiltInShifted},
      {"zorb_cmsy10", "cmsy10.pfb", "texlive-base", GlyphEncoding::BuiltInShifted},
      {"zorb_cmr10", "cmr10.pfb", "texlive-base", GlyphEncoding::BuiltInShifted},
  };
  return table;
}

const SpecialFont* findSpecialFont(const std::string& name) {
  for (const SpecialFont& font : specialFonts()) {
    if (name == font.name) return &font;
  }
  return nullptr;
}

std::vector<std::string> specialFontDirectories() {
  std::vector<std::string> dirs;
  if (const char* extra = std::getenv("ZORLABEL_FONT_PATH")) {
    std::string list = extra;
    std::size_t start = 0;
    // Empty pieces are skipped, so "a::b:" yields a and b. The `<=` lets the piece after the last
    // colon be taken.
    while (start <= list.size()) {
      std::size_t end = list.find(':', start);
      if (end == std::string::npos) end = list.size();
      if (end > start) dirs.push_back(list.substr(start, end - start));
      start = end + 1;
    }
  }
  for (const char* dir : {"/usr/share/fonts/type1/urw-base35",
                          "/usr/share/texlive/texmf-dist/fonts/type1/public/amsfonts/cm",
                          "/usr/share/texmf/fonts/type1/public/amsfonts/cm"}) {
    dirs.push_back(dir);
  }
  return dirs;
}

int shiftedPosition(unsigned code) {
  // Code 40 gives position 7, code 66 gives 127, and code 32 or 67 gives -1.
  if (code >= 33 && code <= 65) return static_cast<int>(code) - 33;
  if (code == 66) return 127;
  return -1;
}

}  // namespace zorlabel
