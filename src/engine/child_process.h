#ifndef ZOR_ENGINE_CHILD_PROCESS_H
#define ZOR_ENGINE_CHILD_PROCESS_H

#include <signal.h>
#include <sys/types.h>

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
  // Whether the child may start processes of its own (a fork server); otherwise RLIMIT_NPROC is 0.
  bool mayStartProcesses = false;
};

// What the child is and what it is given. Every descriptor named here stays the caller's.
struct ChildSetup {
  std::string program;
  std::vector<std::string> arguments;  // argument 0 included
  std::vector<std::string> environment;  // exactly this, nothing of the host's
  int workingDirectory = -1;  // an open directory; -1 keeps the parent's
  int standardInput = -1;  // -1: /dev/null
  // Standard output goes with standard error into the diagnostics instead of /dev/null.
  bool standardOutputToDiagnostics = false;
  // A Landlock ruleset the child enters (with no_new_privs) right before execve; -1: none.
  int landlockRuleset = -1;
  // The seccomp profile (ZOR_SECCOMP_TYPESETTING or ZOR_SECCOMP_FORK_SERVER of seccomp.h) the
  // child enters last before execve, with execve allowed for `program` alone; 0: none.
  int seccompProfile = 0;
  // The kernel kills the child when the thread that started it ends (for a child that may wait
  // for its parent indefinitely and must not outlive it).
  bool killWithParent = false;
  // For a child whose writes the kernel does not confine: the parent adds up the regular files
  // in this directory while it waits and kills the child once they pass `watchedBytes`. -1: none.
  int watchedDirectory = -1;
  unsigned long long watchedBytes = 0;
};

struct ChildOutcome {
  enum class Ending {
    kExited,          // exitStatus holds the exit status
    kSignaled,        // killed by `signal` (for instance SIGXFSZ or SIGXCPU from a limit)
    kTimedOut,        // killed by the parent at the wall-clock limit
    kOverOutputLimit, // killed by the parent when the watched directory grew past its bound
    kNotStarted,      // no child could be made, or it failed before execve; startError says why
    kLost,            // the child was reaped elsewhere (by the host) and its status is unknown
  };
  Ending ending = Ending::kNotStarted;
  int exitStatus = -1;
  int signal = 0;
  int startError = 0;  // errno of the step that failed before the program ran
  // The child's standard error, cut off after the limit given to wait().
  std::string diagnostics;
};

// One child process: started without copying the parent's address space (the child shares it,
// the parent waits until it has called execve, and until then the child makes nothing but raw
// system calls prepared here), in its own process group, with default signal handling, no
// descriptor of this process besides its standard streams, its limits, no capabilities (when
// this process has any, the bounding set included) and, when given, its Landlock ruleset and
// seccomp filter. Safe in a multithreaded host. Destroying a child that still runs kills its
// process group and reaps it.
//
// The host's own child handling does not get in the way. Until execve the child sends no signal
// when it ends (exit signal 0), so that no host can reap a child that failed to start. execve
// makes the kernel restore SIGCHLD, and from then on a host that ignores SIGCHLD, or reaps every
// child with waitpid(-1), may reap it first: the child is therefore waited for through its pidfd
// (with __WALL), signalled only through its pidfd, never by a number that may have been given to
// another process, and its process group is signalled only while the child is known unreaped.
// The exit status of a child reaped elsewhere comes from the pidfd where the kernel keeps it
// (Linux 6.15 on); else the outcome says kLost.
class ChildProcess {
 public:
  ChildProcess();
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts the child. False (with `outcome` saying why) when it could not be made or failed
  // before execve; the child is then already reaped.
  bool start(const ChildSetup& setup, const ChildLimits& limits, ChildOutcome* outcome);

  // Waits for the child to end, or kills it at `deadline`; then kills whatever is left of its
  // process group and reaps it. Call once, after a successful start().
  ChildOutcome wait(std::chrono::steady_clock::time_point deadline, std::size_t diagnosticsLimit);

  // Whether the started child has ended already (it is left unreaped).
  bool hasEnded() const;
  // Forgets the child without killing or reaping it (in a forked process, where it is not ours).
  void disown();
  pid_t pid() const { return pid_; }
  // The child's pidfd, -1 on a kernel without them (before 5.3).
  int processDescriptor() const { return processFd_; }

 private:
  void killAndReap();
  void signalChild(int signal) const;
  // Reaps the child (blocking) and gives its wait status; false when it was reaped elsewhere and
  // the kernel kept no status.
  bool reap(int* status) const;
  // Whether the child is still this process's to reap (running, or ended and unreaped).
  bool unreaped() const;
  void killGroup() const;

  pid_t pid_;
  int errorRead_;
  int processFd_;
  int watchedDirectory_;
  unsigned long long watchedBytes_;
};

// start() then wait() with the deadline `limits.wallClock` from now.
ChildOutcome runConfinedChild(const ChildSetup& setup, const ChildLimits& limits, std::size_t diagnosticsLimit);

}  // namespace tex_base

#endif
