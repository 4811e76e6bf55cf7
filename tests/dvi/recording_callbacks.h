#ifndef ZOR_TESTS_DVI_RECORDING_CALLBACKS_H
#define ZOR_TESTS_DVI_RECORDING_CALLBACKS_H

#include <string>
#include <vector>

#include "zorlatex/dvi.h"

namespace zortest {

// Logs one line per DVI event, in a format that is also the one of the committed *.events files:
//   beginPage H V            (the position on entry)
//   drawChar H V CODE
//   drawWideChar H V CODE
//   setFont N
//   drawRule H V HEIGHT WIDTH
//   makeFont NAME N SCALED DESIGN
//   doSpecial LENGTH TEXT
// Names and special texts are written with bytes outside printable ASCII (and the backslash)
// as \xNN.
class RecordingCallbacks : public zorlatex::DVICallbacks {
 public:
  std::vector<std::string> events;
  // Where each special's text pointer pointed, to check that specials are handed over in place.
  std::vector<unsigned char const*> specialTexts;
  std::vector<int> specialLengths;

  // When set, beginPage stores this position as the page's start.
  bool movePageStart = false;
  int pageStartH = 0;
  int pageStartV = 0;

  void drawChar(int h, int v, unsigned char code) override;
  void drawWideChar(int h, int v, unsigned int code) override;
  void setFont(int fontNumber) override;
  void drawRule(int h, int v, int height, int width) override;
  void beginPage(int& h, int& v) override;
  void makeFont(char const* name, int fontNumber, int scaledSize, int designSize) override;
  void doSpecial(unsigned char const* text, int length) override;
};

std::string escapeBytes(unsigned char const* bytes, std::size_t length);

// Runs a fresh parser with a fresh recorder over a copy of `bytes`.
std::vector<std::string> interpret(std::vector<unsigned char> const& bytes);

}  // namespace zortest

#endif
