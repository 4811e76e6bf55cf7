#ifndef ZOR_ENGINE_WARM_POOL_H
#define ZOR_ENGINE_WARM_POOL_H

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/confinement.h"
#include "engine/pdftex_job.h"
#include "engine/settings.h"
#include "engine/support_tree.h"

namespace tex_base {

// The fixed beginning of every label document (after its format line), which a pre-started
// engine has already run: the class is loaded and the document begun. It ends with
// \begin{document}, whose last act is \ignorespaces, so the line end after it changes nothing.
extern const char kPrimedBeginning[];

// The document as TeX reads it, warm or cold alike: a document that starts with the primed
// beginning is split after it into two lines, so that TeX sees the same lines either way.
std::string documentLines(const std::string& text);

// Engines started ahead of time: pdfTeX processes that have loaded the format and run the primed
// beginning, each waiting in its own job directory for the rest of its document on a named pipe.
// Shared by the whole process; a process forked from the host never uses its parent's engines.
//
// A waiting engine must not outlive the host, also when the host dies before pdfTeX has opened
// the pipe (its open would then wait for a writer for ever): the kernel kills it when the thread
// that started it ends. So a request uses only an engine its own thread started, and an engine
// of a thread that has ended is replaced; a request on another thread runs cold meanwhile.

// What a pre-started engine was started with; only a request with the same may use it.
struct WarmKey {
  std::string pdftexPath;
  std::string format;
  Confinement confinement;
  long long timeoutMilliseconds;
};
WarmKey warmKeyFor(const EngineSettings& settings, const std::string& format, Confinement confinement);

// A started engine for `key` that this thread started, or null when there is none or `text` does
// not start with the primed beginning. The caller hands the rest of its document over with
// handOver().
std::unique_ptr<PdftexJob> takeWarmEngine(const WarmKey& key, const std::string& text);

// Writes what follows the primed beginning in `text` (and a final line end); the job's finish()
// closes the pipe.
bool handOver(PdftexJob& job, const std::string& text);

// Starts engines for `key` on this thread until `count` are waiting; engines started with another
// key, by a thread that has ended, or beyond `count` are cancelled first.
void replenishWarmEngines(const StagedSupportTree& tree, const EngineSettings& settings, const WarmKey& key,
                          int count);

// Cancels and reaps every waiting engine of this process (at exit, unload, or for tests).
void cancelWarmEngines();

// The engines waiting now: their processes and directories (for tests).
struct WaitingEngine {
  pid_t pid;
  std::string directory;
};
std::vector<WaitingEngine> waitingWarmEngines();

}  // namespace tex_base

#endif
