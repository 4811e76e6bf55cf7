#ifndef ZORLABEL_ENCODING_FILE_H
#define ZORLABEL_ENCODING_FILE_H

// A PostScript encoding vector file (.enc) as dvips and pdfTeX read them: "/Name [ /glyph0
// /glyph1 ... /glyph255 ] def", with '%' comments. It names the glyph behind each of the 256
// character codes.

#include <array>
#include <istream>
#include <string>

namespace zorlabel {

using EncodingVector = std::array<std::string, 256>;

// False when the text holds no bracketed vector or more than 256 names; a shorter vector
// leaves the remaining codes empty (".notdef").
bool parseEncodingFile(std::istream& in, EncodingVector& names);

}  // namespace zorlabel

#endif
