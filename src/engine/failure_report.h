#ifndef ZOR_ENGINE_FAILURE_REPORT_H
#define ZOR_ENGINE_FAILURE_REPORT_H

#include <string>

#include "engine/child_process.h"
#include "platform/tex_engine.h"

namespace tex_base {

// TeX's first error in its log: the line that starts with "! " and the context lines after it
// (up to and including the "l.<number>" line that shows where TeX stood, and the line that
// continues it). Bounded in lines and bytes whatever the log holds.
struct TeXErrorLines {
  bool found = false;
  std::string message;
  std::string context;
};
TeXErrorLines firstTeXError(const std::string& log);

// The number of pages in a DVI file, from its postamble; -1 when it has no readable postamble.
long dviPageCount(const std::string& dvi);

// What a run of pdfTeX came to, as the engine saw it.
struct RunRecord {
  ChildOutcome outcome;
  bool started = false;     // false: it could not be started (outcome.startError says why)
  int dviError = 0;         // errno of reading the DVI back; 0 when read or absent
  int logError = 0;         // same, for the log
  bool wroteDvi = false;
  std::string dvi;
  std::string log;
  unsigned long long outputBound = 0;  // the bound each output was held to
};

// The failure a run came to, or kind kNone for a label typeset onto exactly one page. `lasting`
// is left false: only the caller knows whether the support tree was intact.
EngineFailure describeRun(const RunRecord& run);

// Whether the outcome may come from a damaged tree (TeX reported an error, pdfTeX could not load
// what it needs, an output went missing, or a success over a font silently substituted), so
// that the tree is worth checking before it is believed.
bool mayComeFromTheTree(const EngineFailure& failure);

}  // namespace tex_base

#endif
