#ifndef ZORLABEL_KPSEWHICH_H
#define ZORLABEL_KPSEWHICH_H

// Asks TeX Live's kpsewhich where a file lives, as TeX Live's own drivers find their fonts.

#include <string>

namespace zorlabel {

// The path kpsewhich prints for `name` (with an optional --format), or empty when it finds
// none or cannot be run. kpsewhich is run directly, not through a shell, so names reach it
// as they are; names that start with '-' are refused rather than taken as options.
std::string kpsewhich(const std::string& name, const std::string& format = std::string());

}  // namespace zorlabel

#endif
