#ifndef ZORLABEL_LATEX_COMMANDS_H
#define ZORLABEL_LATEX_COMMANDS_H

// The commands with --latex: the lines are LaTeX strings, typeset by TeX through the library
// and measured (extent), listed character by character (package) or drawn (render).

#include <string>
#include <vector>

#include "options.h"

namespace zorlabel {

// Runs extent, package or render for the LaTeX lines; prints one JSON object and returns the
// exit status.
int runLatexCommand(const Options& options, const std::vector<std::string>& lines);

}  // namespace zorlabel

#endif
