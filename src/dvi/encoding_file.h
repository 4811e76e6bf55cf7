#ifndef ZORLATEX_DVI_ENCODING_FILE_H
#define ZORLATEX_DVI_ENCODING_FILE_H

// A PostScript encoding vector file (.enc) as dvips and pdfTeX read them: "/Name [ /glyph0
// /glyph1 ... /glyph255 ] def", with '%' comments. It names the glyph behind each of the 256
// character codes.

#include <string>
#include <vector>

namespace zorlatex {
namespace dvi {

// The 256 glyph names of the vector in `text`, ".notdef" and codes past a short vector as empty
// names. False when the text holds no bracketed vector or more than 256 names.
bool parseEncodingFile(const std::string& text, std::vector<std::string>& names);

}  // namespace dvi
}  // namespace zorlatex

#endif
