#ifndef ZOR_ENGINE_ENGINE_KPATHSEA_H
#define ZOR_ENGINE_ENGINE_KPATHSEA_H

#include <string>
#include <vector>

namespace tex_base {

// The date every run claims (SOURCE_DATE_EPOCH with FORCE_SOURCE_DATE=1), so that the same text
// gives the same DVI bytes: TeX writes the date into the DVI preamble.
extern const char kFixedSourceDateEpoch[];

// The text of the private texmf.cnf for a run whose staged files are in `inputDirectory`: TeX
// Live's capacities, every search path pointing at that directory only, no shell escape, no
// font generation, and file access limited the paranoid way (no absolute paths, no "..", no
// dot files; writes only below the working directory).
std::string privateTexmfCnf(const std::string& inputDirectory);

// The whole environment of the pdfTeX child ("NAME=value" entries): nothing of the host's, the
// kpathsea variables that would otherwise fall back to the system tree, the fixed date, and the
// search trace on standard error that tells which files TeX looked for in vain.
std::vector<std::string> confinedEnvironment(const std::string& inputDirectory);

}  // namespace tex_base

#endif
