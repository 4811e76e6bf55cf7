#ifndef ZORLABEL_CONTACT_SHEET_H
#define ZORLABEL_CONTACT_SHEET_H

// `zorlabel sheet`: lays PNG pictures out in a grid, each with a caption set by the label
// interpreter itself, and writes the grid as one PNG.

#include "font_registry.h"
#include "options.h"

namespace zorlabel {

// Each of options.texts is "PICTURE.png" or "PICTURE.png=CAPTION" (the default caption is the
// file's name). Returns the exit status.
int makeContactSheet(FontRegistry& registry, const Options& options);

}  // namespace zorlabel

#endif
