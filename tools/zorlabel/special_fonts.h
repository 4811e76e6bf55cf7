#ifndef ZORLABEL_SPECIAL_FONTS_H
#define ZORLABEL_SPECIAL_FONTS_H

// The font names the interpreter itself chooses: "Symbol" for symbol commands and six TeX font
// names for symbols taken from Computer Modern. They name fixed files rather than families, so
// they bypass fontconfig.

#include <string>
#include <vector>

namespace zorlabel {

// How the character codes of a text run address glyphs.
enum class GlyphEncoding {
  Unicode,         // code points, through the face's Unicode charmap
  BuiltIn,         // positions of the font's own encoding (Type 1 built-in or symbol cmap)
  BuiltInShifted,  // like BuiltIn, with codes 33..65 meaning positions 0..32 and 66 meaning 127
};

struct SpecialFont {
  const char* name;        // as the interpreter spells it
  const char* file;        // file name looked for in the directories below
  const char* package;     // Debian package that ships the file, for error messages
  GlyphEncoding encoding;
};

const std::vector<SpecialFont>& specialFonts();

// Null when `name` is not one of the special names (exact, case-sensitive match).
const SpecialFont* findSpecialFont(const std::string& name);

// Directories searched for special font files: those of ZORLABEL_FONT_PATH (colon-separated)
// first, then the Debian locations.
std::vector<std::string> specialFontDirectories();

// Position in the font of a code of a shifted font, or -1 when the code addresses nothing.
int shiftedPosition(unsigned code);

}  // namespace zorlabel

#endif
