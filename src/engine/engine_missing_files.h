#ifndef ZOR_ENGINE_ENGINE_MISSING_FILES_H
#define ZOR_ENGINE_ENGINE_MISSING_FILES_H

#include <string>
#include <vector>

namespace tex_base {

// The file names that kpathsea's search trace (KPATHSEA_DEBUG=32, on pdfTeX's standard error)
// shows searched for and not found, each once, in the order of their first failed search. A
// search for several candidate names ("foo.tex foo") that found none yields every candidate.
// Lines that are cut off or not of the trace's form are skipped.
std::vector<std::string> namesNotFound(const std::string& trace);

}  // namespace tex_base

#endif
