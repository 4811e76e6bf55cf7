#ifndef ZORLATEX_DVI_FONT_MAP_H
#define ZORLATEX_DVI_FONT_MAP_H

// A font map in the form of TeX Live's pdftex.map: for each TeX font, the Type 1 file that draws
// it, the encoding file that reorders its glyphs (when its built-in encoding is not the one TeX
// used) and the slant or extension applied to it.

#include <istream>
#include <map>
#include <string>

namespace zorlatex {
namespace dvi {

struct FontMapEntry {
  std::string texName;       // the TFM name, as the DVI gives it
  std::string psName;        // the font's PostScript name (informative)
  std::string fontFile;      // "cmr10.pfb"; empty for a font the printer is expected to have
  std::string encodingFile;  // "cm-super-t1.enc"; empty: the font's own encoding
  double slant = 0;          // from "... SlantFont"
  double extend = 1;         // from "... ExtendFont"
};

// Reads one line of a map file; false for comments, blank lines and lines it cannot read.
bool parseFontMapLine(const std::string& line, FontMapEntry& entry);

// The map, by TeX name. A name listed twice keeps its first entry, as pdfTeX's default does.
class FontMap {
 public:
  void read(std::istream& in);
  const FontMapEntry* find(const std::string& texName) const;
  std::size_t size() const { return entries_.size(); }

 private:
  std::map<std::string, FontMapEntry> entries_;
};

}  // namespace dvi
}  // namespace zorlatex

#endif
