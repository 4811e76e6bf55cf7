/*
 * Defines the twelve named colours, each with red, green and blue parts between 0 and 1.
 */
#include "tex/legacy/prelude.h"
#include "tex/legacy/named_colors.h"

namespace zortex_legacy {

// No name here begins another, so the order never changes which entry a text matches.
const TexNamedColor texNamedColors[kTexNamedColorCount] = {
    {"red", 1.0, 0.0, 0.0},
    {"green", 0.0, 1.0, 0.0},
    {"blue", 0.0, 0.0, 1.0},
    {"black", 0.0, 0.0, 0.0},
    {"white", 1.0, 1.0, 1.0},
    {"cyan", 0.0, 1.0, 1.0},
    {"magenta", 1.0, 0.0, 1.0},
    {"yellow", 1.0, 1.0, 0.0},
    {"gray", 0.5, 0.5, 0.5},
    {"orange", 1.0, 0.5, 0.0},
    {"lightBlue", 0.38, 0.74, 0.99},
    {"darkGreen", 0.42, 0.59, 0.24},
};

}  // namespace zortex_legacy
