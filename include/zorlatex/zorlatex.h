#ifndef ZORLATEX_ZORLATEX_H
#define ZORLATEX_ZORLATEX_H

// Umbrella header of the LaTeX side: DVI buffers, DVI interpretation, LaTeX typesetting and
// the positions of typeset characters.
#include "zorlatex/dvi.h"
#include "zorlatex/glyph_layout.h"
#include "zorlatex/latex_parser.h"
#include "zorlatex/tex_server.h"
#include "zorlatex/utf8_to_latex.h"
#include "zortex/version.h"

#endif
