#ifndef ZORLABEL_OPTIONS_H
#define ZORLABEL_OPTIONS_H

// The command line: a command word, options (in any order, "--name value" or "--name=value"),
// and positional texts, one per label line ("--" ends the options), or the label's lines from a
// file with --file.

#include <string>
#include <vector>

#include "label.h"

namespace zorlabel {

struct Options {
  std::string command;
  LabelSettings label;
  std::vector<std::string> texts;  // label lines, or the images of `sheet`
  std::string labelFile;           // --file: label lines from this file ("-": standard input)
  std::string output;
  bool drawBox = false;
  bool allowMissing = false;  // render --latex draws what it can when some glyphs cannot be
  bool latex = false;  // the texts are LaTeX strings, typeset by TeX
  bool diskCache = true;  // keep typeset LaTeX labels on disk for later runs
  bool transparent = false;
  double background[3] = {1, 1, 1};
  int padding = 8;
  int canvasWidth = 0;  // 0: fit the canvas to the label
  int canvasHeight = 0;
  bool anchorGiven = false;
  int columns = 3;
  bool help = false;
  bool version = false;
};

// False with a message in `error` for a usage error.
bool parseOptions(int argc, const char* const* argv, Options& options, std::string& error);

const char* usageText();

}  // namespace zorlabel

#endif
