#ifndef ZORLABEL_TEST_AFM_H
#define ZORLABEL_TEST_AFM_H

// Reads the advance widths of an Adobe font metrics file: the published widths the metrics
// object must reproduce from the font files themselves.

#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace zorlabel_test {

struct AfmFont {
  bool loaded = false;
  std::map<int, double> widthByCode;  // encoded characters, WX in 1/1000 em
  double bboxBottom = 0;
  double bboxTop = 0;
};

inline AfmFont readAfm(const std::string& path) {
  AfmFont font;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string word;
    fields >> word;
    if (word == "FontBBox") {
      double left = 0;
      double right = 0;
      fields >> left >> font.bboxBottom >> right >> font.bboxTop;
      font.loaded = true;
    } else if (word == "C") {
      int code = -1;
      std::string separator;
      std::string key;
      double width = 0;
      fields >> code >> separator >> key >> width;
      if (code >= 0 && key == "WX") font.widthByCode[code] = width;
    }
  }
  return font;
}

inline const char* symbolAfm() { return "/usr/share/fonts/type1/urw-base35/StandardSymbolsPS.afm"; }

inline std::string cmAfm(const std::string& stem) {
  return "/usr/share/texlive/texmf-dist/fonts/afm/public/amsfonts/cm/" + stem + ".afm";
}

}  // namespace zorlabel_test

#endif
