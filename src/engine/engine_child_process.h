#ifndef ZOR_ENGINE_ENGINE_CHILD_PROCESS_H
#define ZOR_ENGINE_ENGINE_CHILD_PROCESS_H

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace tex_base {

// Resource limits of a confined child. The wall-clock limit is kept by the parent, the others by
// the kernel (setrlimit in the child): a child over a limit is killed, and so is its process
// group.
struct ChildLimits {
  std::chrono::milliseconds wallClock;
  unsigned long long addressSpaceBytes;
  unsigned long long fileSizeBytes;
  unsigned long long cpuSeconds;
  unsigned long long openFiles;
};

struct ChildOutcome {
  enum class Ending {
    kExited,      // exitStatus holds the exit status
    kSignaled,    // killed by `signal` (for instance SIGXFSZ or SIGXCPU from a limit)
    kTimedOut,    // killed by the parent at the wall-clock limit
    kNotStarted,  // no child could be made
    kLost,        // the child was reaped elsewhere (the host ignores SIGCHLD); no status
  };
  Ending ending = Ending::kNotStarted;
  int exitStatus = -1;
  int signal = 0;
  // The child's standard error, cut off after the limit given to runConfinedChild.
  std::string diagnostics;
};

// Runs `program` with `arguments` (argument 0 included) and exactly `environment`, in its own
// process group, in the directory open as `workingDirectory`, with standard input and output on
// /dev/null, no other descriptor of this process, default signal handling and `limits`. Waits
// for it to end or for the wall-clock limit, then kills whatever is left of its process group.
// Made with fork and execve (never a shell); the child calls only async-signal-safe functions
// before execve, so this is safe in a multithreaded host.
ChildOutcome runConfinedChild(const std::string& program, const std::vector<std::string>& arguments,
                              const std::vector<std::string>& environment, int workingDirectory,
                              const ChildLimits& limits, std::size_t diagnosticsLimit);

}  // namespace tex_base

#endif
