#ifndef ZORLATEX_ZORLATEX_H
#define ZORLATEX_ZORLATEX_H

// Umbrella header of the LaTeX side: DVI buffers, DVI interpretation and LaTeX typesetting.
#include "zorlatex/dvi.h"
#include "zorlatex/latex_parser.h"
#include "zortex/version.h"

#endif
