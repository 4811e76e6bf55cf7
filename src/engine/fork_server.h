#ifndef ZOR_ENGINE_FORK_SERVER_H
#define ZOR_ENGINE_FORK_SERVER_H

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "engine/child_process.h"
#include "engine/confinement.h"
#include "engine/settings.h"
#include "engine/support_tree.h"

namespace tex_base {

// One primed pdfTeX per host process, forked for every label.
//
// The server is pdfTeX with the fork hook preloaded, run over the primed beginning of every label
// document (class loaded, document begun, the fonts labels use loaded). It waits on a socket
// whose other end this process holds close-on-exec, so that it ends with the process: when the
// host exits, is killed or executes another program. Each request is a directory of its own
// inside the server's; the server forks, and the child confines itself to that directory and the
// staged tree (a second Landlock layer) before it reads the label, typesets it as a cold run
// would and writes its DVI and log there.
//
// A process forked from the host never uses its parent's server: it starts its own on its first
// label and leaves the parent's alone. A server that dies or stops answering is replaced and the
// request in flight runs cold. Where no server can work (pdfTeX linked statically, a server that
// never becomes ready, no Landlock), every label runs cold and that is said once on standard
// error.

// What a request to the server came to.
struct ForkServerRun {
  ChildOutcome outcome;
  bool wroteDvi = false;
  std::string dvi;
  std::string log;
};

// Typesets `rest` (what follows the primed beginning of a document with `format`) on this
// process's server, starting it first when none runs, with the time limit `deadline`. False when
// the request must run cold instead (no server can serve it, the server failed under it, or it
// is busy with another thread's request).
bool typesetOnForkServer(const StagedSupportTree& tree, const EngineSettings& settings, const std::string& format,
                         Confinement confinement, const std::string& rest,
                         std::chrono::steady_clock::time_point deadline, ForkServerRun* run);

// Starts the server and waits until it is ready, unless one is ready already. False when no
// server can run here.
bool startForkServer(const StagedSupportTree& tree, const EngineSettings& settings, const std::string& format,
                     Confinement confinement);

// For tests and measurements.
// The running server's pid and directory; false when there is none in this process.
bool runningForkServer(pid_t* pid, std::string* directory);
// Servers this process started.
std::uint64_t forkServerStartCount();
// Ends this process's server (the next label starts another).
void stopForkServer();

// Where the fork hook is: beside the installed library, else in the build tree.
std::string forkHookPath();

}  // namespace tex_base

#endif
