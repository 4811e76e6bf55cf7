#ifndef ZOR_ENGINE_KPATHSEA_H
#define ZOR_ENGINE_KPATHSEA_H

#include <string>
#include <vector>

namespace tex_base {

// The date every run claims (SOURCE_DATE_EPOCH with FORCE_SOURCE_DATE=1), so that the same text
// gives the same DVI bytes: TeX writes the date into the DVI preamble.
extern const char kFixedSourceDateEpoch[];

// The search path of a run: the staged support tree, then the run's own directory (which holds
// only the document, the configuration and the outputs).
std::string runSearchPath(const std::string& treeDirectory, const std::string& jobDirectory);

// The text of the private texmf.cnf of a run: TeX Live's capacities, every search path set to
// `searchPath`, no shell escape, no font generation, and file access limited the paranoid way
// (no absolute paths, no "..", no dot files; writes only below the working directory).
std::string privateTexmfCnf(const std::string& searchPath);

// The whole environment of the pdfTeX child ("NAME=value" entries): nothing of the host's, the
// kpathsea variables that would otherwise fall back to the system tree (the configuration read
// from `jobDirectory` alone), and the fixed date.
std::vector<std::string> confinedEnvironment(const std::string& searchPath, const std::string& jobDirectory);

}  // namespace tex_base

#endif
