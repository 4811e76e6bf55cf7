#include "engine/child_process.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "engine/capabilities.h"
#include "engine/descriptor.h"
#include "engine/seccomp.h"

namespace tex_base {

namespace {

// How often the parent looks at a child it cannot be told about (no pidfd in this kernel), and
// at the size of a watched directory.
const std::chrono::milliseconds kExitPollInterval(2);
const std::chrono::milliseconds kWatchInterval(5);
const long kLargestDescriptorToClose = 65536;
const std::size_t kReadChunk = 16384;
// The child's own stack while it shares the parent's memory: a few frames of system calls.
const std::size_t kChildStackBytes = 64 * 1024;
const int kLastSignal = 64;

#ifndef SYS_close_range
#define SYS_close_range 436
#endif
#ifndef SYS_landlock_restrict_self
#define SYS_landlock_restrict_self 446
#endif

// A copy of `fd` numbered 3 or above, so that putting the standard streams in place can never
// overwrite one of the sources.
int aboveStandardStreams(int fd) { return fd < 0 ? -1 : ::fcntl(fd, F_DUPFD_CLOEXEC, 3); }

// A close-on-exec pipe whose write end, which the child keeps, is numbered above the standard
// streams; false (with errno set) when it cannot be made.
bool pipeForChild(Descriptor* read, Descriptor* write) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  read->reset(fds[0]);
  Descriptor writeLow(fds[1]);
  write->reset(aboveStandardStreams(writeLow.get()));
  return write->get() >= 0;
}

std::vector<char*> pointerArray(const std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  pointers.reserve(strings.size() + 1);
  // execve's prototype is not const-correct; it never writes through these pointers.
  for (const std::string& s : strings) pointers.push_back(const_cast<char*>(s.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

// The kernel's own sigaction layout, for the raw system call.
struct KernelSignalAction {
  void (*handler)(int);
  unsigned long flags;
  void (*restorer)();
  unsigned long mask;
};

struct PlannedLimit {
  int resource;
  struct rlimit value;
};

// Everything the child needs, prepared by the parent. The child only reads it; when a step before
// execve fails it writes the error to `report`, whose other end the parent reads (the write end
// closes on execve, so the parent reads nothing at all when the program started).
struct ChildPlan {
  const char* program;
  char* const* argv;
  char* const* envp;
  int input;
  int output;
  int error;
  int workingDirectory;
  PlannedLimit limits[6];
  int limitCount;
  int landlockRuleset;
  bool dropCapabilities;
  bool asRoot;
  const struct sock_filter* seccompProgram;
  int seccompLength;
  bool killWithParent;
  pid_t parent;
  long largestDescriptor;
  int report;
};

__attribute__((noreturn, no_sanitize("address", "undefined", "thread"))) void failStart(const ChildPlan* plan,
                                                                                        int error) {
  ::syscall(SYS_write, plan->report, &error, sizeof error);
  ::syscall(SYS_exit_group, 127);
  __builtin_unreachable();
}

// The child, sharing the parent's memory until execve: only raw system calls (through the one
// libc entry `syscall`, resolved by the parent beforehand), nothing that allocates, locks or
// touches the parent's state, and no instrumentation.
__attribute__((noinline, no_sanitize("address", "undefined", "thread"))) int childMain(void* argument) {
  ChildPlan* plan = static_cast<ChildPlan*>(argument);
  ::syscall(SYS_setpgid, 0, 0);
  if (plan->killWithParent) {
    ::syscall(SYS_prctl, PR_SET_PDEATHSIG, SIGKILL, 0UL, 0UL, 0UL);
    // A parent gone before the request took effect is not noticed by it.
    if (::syscall(SYS_getppid) != plan->parent) failStart(plan, ESRCH);
  }
  // Inherited dispositions survive execve when they are "ignore"; a limit signal must kill.
  KernelSignalAction defaultAction = {SIG_DFL, 0, nullptr, 0};
  for (int sig = 1; sig <= kLastSignal; ++sig) {
    if (sig == SIGKILL || sig == SIGSTOP) continue;
    ::syscall(SYS_rt_sigaction, sig, &defaultAction, nullptr, sizeof(unsigned long));
  }
  const unsigned long noSignals = 0;
  ::syscall(SYS_rt_sigprocmask, SIG_SETMASK, &noSignals, nullptr, sizeof(unsigned long));
  // Every source is numbered 3 or above, so dup3 never meets its own target.
  if (::syscall(SYS_dup3, plan->input, 0, 0) < 0 || ::syscall(SYS_dup3, plan->output, 1, 0) < 0 ||
      ::syscall(SYS_dup3, plan->error, 2, 0) < 0 ||
      (plan->workingDirectory >= 0 && ::syscall(SYS_fchdir, plan->workingDirectory) != 0)) {
    failStart(plan, errno);
  }
  for (int i = 0; i < plan->limitCount; ++i) {
    ::syscall(SYS_prlimit64, 0, plan->limits[i].resource, &plan->limits[i].value, nullptr);
  }
  if (plan->dropCapabilities) {
    const int dropError = dropEveryCapability(plan->asRoot);
    if (dropError != 0) failStart(plan, dropError);
  }
  // no_new_privs is what lets an unprivileged process enter a Landlock domain and a seccomp
  // filter, and keeps execve from giving back what was dropped.
  if (::syscall(SYS_prctl, PR_SET_NO_NEW_PRIVS, 1UL, 0UL, 0UL, 0UL) != 0) failStart(plan, errno);
  if (plan->landlockRuleset >= 0 && ::syscall(SYS_landlock_restrict_self, plan->landlockRuleset, 0U) != 0) {
    failStart(plan, errno);
  }
  // Everything but the report, which closes itself on execve.
  if (::syscall(SYS_close_range, 3U, static_cast<unsigned>(plan->report - 1), 0U) != 0 ||
      ::syscall(SYS_close_range, static_cast<unsigned>(plan->report + 1), ~0U, 0U) != 0) {
    for (long fd = 3; fd < plan->largestDescriptor; ++fd) {
      if (fd != plan->report) ::syscall(SYS_close, fd);
    }
  }
  // Last: the filter allows execve of exactly this program string, and the report's write.
  if (plan->seccompLength > 0) {
    const int filterError = zor_seccomp_enter(plan->seccompProgram, plan->seccompLength);
    if (filterError != 0) failStart(plan, filterError);
  }
  ::syscall(SYS_execve, plan->program, plan->argv, plan->envp);
  failStart(plan, errno == 0 ? ENOEXEC : errno);
}

#ifndef CLONE_PIDFD
#define CLONE_PIDFD 0x00001000
#endif
#ifndef P_PIDFD
#define P_PIDFD 3
#endif
#ifndef SYS_pidfd_send_signal
#define SYS_pidfd_send_signal 424
#endif

// The kernel's record of a process behind a pidfd (PIDFD_GET_INFO, Linux 6.13; the exit status
// since 6.15).
struct ProcessDescriptorInfo {
  std::uint64_t mask;
  std::uint64_t cgroupid;
  std::uint32_t pid, tgid, ppid, ruid, rgid, euid, egid, suid, sgid, fsuid, fsgid;
  std::int32_t exitCode;
  std::uint32_t coredumpMask;
  std::uint32_t spare;
};
const unsigned long kProcessDescriptorGetInfo = _IOWR(0xFF, 11, ProcessDescriptorInfo);
const std::uint64_t kProcessDescriptorInfoExit = 1u << 3;

bool exitStatusFromProcessDescriptor(int processFd, int* status) {
  if (processFd < 0) return false;
  ProcessDescriptorInfo info;
  std::memset(&info, 0, sizeof info);
  info.mask = kProcessDescriptorInfoExit;
  if (::ioctl(processFd, kProcessDescriptorGetInfo, &info) != 0 || (info.mask & kProcessDescriptorInfoExit) == 0) {
    return false;
  }
  *status = info.exitCode;
  return true;
}

// Whether the child has ended, leaving it unreaped (WNOWAIT), so that its process group still
// exists to be killed. __WALL: a child that ends before execve signals nothing, and a wait
// without it does not see such a child.
bool processHasExited(pid_t pid, int processFd) {
  siginfo_t info;
  info.si_pid = 0;
  const int options = WEXITED | WNOHANG | WNOWAIT | __WALL;
  const int rc = processFd >= 0 ? ::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(processFd), &info, options)
                                : ::waitid(P_PID, static_cast<id_t>(pid), &info, options);
  if (rc != 0) return errno == ECHILD;
  return info.si_pid != 0;
}

// Appends what can be read now; false at end of file or on an error other than "nothing yet".
bool drain(int fd, std::string& into, std::size_t limit) {
  char chunk[kReadChunk];
  for (;;) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got > 0) {
      const std::size_t room = into.size() < limit ? limit - into.size() : 0;
      into.append(chunk, std::min(room, static_cast<std::size_t>(got)));
      continue;
    }
    if (got == 0) return false;
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK;
  }
}

// The bytes of the regular files directly in the directory open as `directory`.
unsigned long long directoryBytes(int directory) {
  const int listFd = ::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listFd < 0) return 0;
  DIR* listing = ::fdopendir(listFd);
  if (listing == nullptr) {
    ::close(listFd);
    return 0;
  }
  unsigned long long total = 0;
  while (struct dirent* entry = ::readdir(listing)) {
    struct stat st;
    if (::fstatat(directory, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) {
      total += static_cast<unsigned long long>(st.st_size);
    }
  }
  ::closedir(listing);
  return total;
}

// Reaps a child that failed before execve; it cannot have been reaped elsewhere.
void reapStarted(pid_t pid, int processFd) {
  siginfo_t info;
  if (processFd >= 0) {
    while (::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(processFd), &info, WEXITED | __WALL) != 0 &&
           errno == EINTR) {
    }
    return;
  }
  int status;
  while (::waitpid(pid, &status, __WALL) < 0 && errno == EINTR) {
  }
}

}  // namespace

ChildProcess::ChildProcess() : pid_(-1), errorRead_(-1), processFd_(-1), watchedDirectory_(-1), watchedBytes_(0) {}

ChildProcess::~ChildProcess() { killAndReap(); }

void ChildProcess::signalChild(int signal) const {
  if (processFd_ >= 0) {
    ::syscall(SYS_pidfd_send_signal, processFd_, signal, nullptr, 0U);
  } else {
    // Only on a kernel without pidfds (before 5.2): the number is the child's only while the
    // child is unreaped, which the host may change at any moment; this narrows it to a moment.
    if (unreaped()) ::kill(pid_, signal);
  }
}

bool ChildProcess::reap(int* status) const {
  siginfo_t info;
  info.si_pid = 0;
  int rc;
  if (processFd_ >= 0) {
    while ((rc = ::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(processFd_), &info, WEXITED | __WALL)) != 0 &&
           errno == EINTR) {
    }
  } else {
    while ((rc = ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | __WALL)) != 0 && errno == EINTR) {
    }
  }
  if (rc == 0 && info.si_pid == pid_) {
    *status = info.si_code == CLD_EXITED ? (info.si_status & 0xff) << 8 : (info.si_status & 0x7f);
    return true;
  }
  // Reaped elsewhere: the kernel keeps the status for the holder of a pidfd (Linux 6.15 on).
  return exitStatusFromProcessDescriptor(processFd_, status);
}

bool ChildProcess::unreaped() const {
  siginfo_t info;
  info.si_pid = 0;
  const int options = WEXITED | WNOHANG | WNOWAIT | __WALL;
  return processFd_ >= 0 ? ::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(processFd_), &info, options) == 0
                         : ::waitid(P_PID, static_cast<id_t>(pid_), &info, options) == 0;
}

void ChildProcess::killGroup() const {
  // The group's number is the child's, which cannot be taken by another process while the
  // child is unreaped; a child the host reaped is not followed to its group.
  if (unreaped()) ::kill(-pid_, SIGKILL);
}

void ChildProcess::killAndReap() {
  if (pid_ > 0) {
    killGroup();
    signalChild(SIGKILL);
    int status;
    reap(&status);
    pid_ = -1;
  }
  if (errorRead_ >= 0) ::close(errorRead_);
  if (processFd_ >= 0) ::close(processFd_);
  errorRead_ = -1;
  processFd_ = -1;
}

bool ChildProcess::hasEnded() const { return pid_ <= 0 || processHasExited(pid_, processFd_); }

void ChildProcess::disown() {
  pid_ = -1;
  killAndReap();
}

bool ChildProcess::start(const ChildSetup& setup, const ChildLimits& limits, ChildOutcome* outcome) {
  *outcome = ChildOutcome();
  if (pid_ > 0) return false;
  const std::vector<char*> argv = pointerArray(setup.arguments);
  const std::vector<char*> envp = pointerArray(setup.environment);

  Descriptor nullFd(::open("/dev/null", O_RDWR | O_CLOEXEC));
  Descriptor nullHigh(aboveStandardStreams(nullFd.get()));
  Descriptor inputHigh(aboveStandardStreams(setup.standardInput >= 0 ? setup.standardInput : nullFd.get()));
  Descriptor errorRead;
  Descriptor errorWrite;
  if (nullHigh.get() < 0 || inputHigh.get() < 0 || !pipeForChild(&errorRead, &errorWrite)) {
    outcome->startError = errno;
    return false;
  }

  ChildPlan plan;
  plan.program = setup.program.c_str();
  plan.argv = argv.data();
  plan.envp = envp.data();
  plan.input = inputHigh.get();
  plan.output = setup.standardOutputToDiagnostics ? errorWrite.get() : nullHigh.get();
  plan.error = errorWrite.get();
  plan.workingDirectory = setup.workingDirectory;
  const PlannedLimit planned[] = {
      {RLIMIT_AS, {static_cast<rlim_t>(limits.addressSpaceBytes), static_cast<rlim_t>(limits.addressSpaceBytes)}},
      {RLIMIT_FSIZE, {static_cast<rlim_t>(limits.fileSizeBytes), static_cast<rlim_t>(limits.fileSizeBytes)}},
      {RLIMIT_CPU, {static_cast<rlim_t>(limits.cpuSeconds), static_cast<rlim_t>(limits.cpuSeconds)}},
      {RLIMIT_NOFILE, {static_cast<rlim_t>(limits.openFiles), static_cast<rlim_t>(limits.openFiles)}},
      {RLIMIT_CORE, {0, 0}},
      // No processes of its own where the limit binds (not for root; Landlock then keeps it
      // from running any other program).
      {RLIMIT_NPROC, {0, 0}},
  };
  plan.limitCount = 0;
  for (const PlannedLimit& limit : planned) {
    if (limit.resource == RLIMIT_NPROC && limits.mayStartProcesses) continue;
    plan.limits[plan.limitCount++] = limit;
  }
  plan.landlockRuleset = setup.landlockRuleset;
  plan.dropCapabilities = processHoldsCapabilities();
  plan.asRoot = processIsRoot();
  std::vector<struct sock_filter> seccompProgram;
  plan.seccompProgram = nullptr;
  plan.seccompLength = 0;
  if (setup.seccompProfile != 0) {
    seccompProgram.resize(ZOR_SECCOMP_MOST_INSTRUCTIONS);
    plan.seccompLength = zor_seccomp_build(setup.seccompProfile, reinterpret_cast<std::uintptr_t>(plan.program),
                                           seccompProgram.data(), static_cast<int>(seccompProgram.size()));
    if (plan.seccompLength <= 0) {
      outcome->startError = EINVAL;
      return false;
    }
    plan.seccompProgram = seccompProgram.data();
  }
  plan.killWithParent = setup.killWithParent;
  plan.parent = ::getpid();
  plan.largestDescriptor = ::sysconf(_SC_OPEN_MAX);
  if (plan.largestDescriptor < 0 || plan.largestDescriptor > kLargestDescriptorToClose) {
    plan.largestDescriptor = kLargestDescriptorToClose;
  }
  Descriptor reportRead;
  Descriptor reportWrite;
  if (!pipeForChild(&reportRead, &reportWrite)) {
    outcome->startError = errno;
    return false;
  }
  plan.report = reportWrite.get();

  void* stack = ::mmap(nullptr, kChildStackBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK,
                       -1, 0);
  if (stack == MAP_FAILED) {
    outcome->startError = errno;
    return false;
  }
  // Resolved here, so that the child's first call needs no work of the dynamic linker.
  ::syscall(SYS_getpid);
  // No handler of the host may run in the child while it shares the host's memory; the child
  // restores default handling and an empty mask itself.
  sigset_t all;
  sigset_t previous;
  ::sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &previous);
  const int savedErrno = errno;
  int processFd = -1;
#if defined(__SANITIZE_THREAD__)
  // ThreadSanitizer keeps its own state beside every thread and cannot follow a child that
  // shares the address space; its builds copy it instead (a raw clone: fork's wrapper would
  // ask for SIGCHLD).
  pid_t pid = static_cast<pid_t>(::syscall(SYS_clone, static_cast<unsigned long>(CLONE_PIDFD), nullptr, &processFd,
                                           nullptr, nullptr));
  if (pid == 0) childMain(&plan);
#else
  // Exit signal 0: see the class comment. The pidfd comes with the child, so no other number
  // than its own is ever signalled.
  pid_t pid = ::clone(childMain, static_cast<char*>(stack) + kChildStackBytes, CLONE_VM | CLONE_VFORK | CLONE_PIDFD,
                      &plan, &processFd);
  if (pid < 0 && errno == EINVAL) {
    // A kernel before 5.2 knows no CLONE_PIDFD.
    processFd = -1;
    pid = ::clone(childMain, static_cast<char*>(stack) + kChildStackBytes, CLONE_VM | CLONE_VFORK, &plan);
  }
#endif
  const int cloneErrno = errno;
  errno = savedErrno;
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  ::munmap(stack, kChildStackBytes);
  reportWrite.reset();
  if (pid < 0) {
    outcome->startError = cloneErrno;
    return false;
  }
  // A pidfd opened now could name another process: the host may have reaped the child already.
  if (processFd >= 0) ::fcntl(processFd, F_SETFD, FD_CLOEXEC);
  Descriptor processDescriptor(processFd);
  int startError = 0;
  ssize_t got;
  while ((got = ::read(reportRead.get(), &startError, sizeof startError)) < 0 && errno == EINTR) {
  }
  if (got != 0) {
    reapStarted(pid, processDescriptor.get());
    outcome->startError = got == sizeof startError && startError != 0 ? startError : EIO;
    return false;
  }
  pid_ = pid;
  // Also here, so that the group exists whichever of the two ran first.
  ::setpgid(pid, pid);
  ::fcntl(errorRead.get(), F_SETFL, ::fcntl(errorRead.get(), F_GETFL) | O_NONBLOCK);
  errorRead_ = errorRead.release();
  processFd_ = processDescriptor.release();
  watchedDirectory_ = setup.watchedDirectory;
  watchedBytes_ = setup.watchedBytes;
  return true;
}

ChildOutcome ChildProcess::wait(std::chrono::steady_clock::time_point deadline, std::size_t diagnosticsLimit) {
  ChildOutcome outcome;
  if (pid_ <= 0) return outcome;
  bool errorOpen = true;
  bool exited = false;
  bool timedOut = false;
  bool overLimit = false;
  while (!exited) {
    if (processFd_ < 0 && processHasExited(pid_, -1)) break;
    if (watchedDirectory_ >= 0 && directoryBytes(watchedDirectory_) > watchedBytes_) {
      overLimit = true;
      break;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      timedOut = true;
      break;
    }
    auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now) + std::chrono::milliseconds(1);
    if (processFd_ < 0) wait = std::min(wait, kExitPollInterval);
    if (watchedDirectory_ >= 0) wait = std::min(wait, kWatchInterval);
    struct pollfd watched[2];
    nfds_t count = 0;
    int errorSlot = -1;
    int processSlot = -1;
    if (errorOpen) {
      watched[count] = {errorRead_, POLLIN, 0};
      errorSlot = static_cast<int>(count++);
    }
    if (processFd_ >= 0) {
      watched[count] = {processFd_, POLLIN, 0};
      processSlot = static_cast<int>(count++);
    }
    const int ready = ::poll(count > 0 ? watched : nullptr, count, static_cast<int>(wait.count()));
    if (ready < 0) {
      if (errno == EINTR) continue;
      // poll itself failing leaves no way to watch the child; end it like a timeout.
      timedOut = true;
      break;
    }
    if (errorSlot >= 0 && watched[errorSlot].revents != 0) {
      errorOpen = drain(errorRead_, outcome.diagnostics, diagnosticsLimit);
    }
    if (processSlot >= 0 && watched[processSlot].revents != 0) exited = true;
  }

  // Whatever else the child started goes with it; its group lives on while it is unreaped.
  killGroup();
  if (timedOut || overLimit) signalChild(SIGKILL);
  if (errorOpen) drain(errorRead_, outcome.diagnostics, diagnosticsLimit);

  int status = 0;
  const bool reaped = reap(&status);
  pid_ = -1;
  killAndReap();
  if (timedOut) {
    outcome.ending = ChildOutcome::Ending::kTimedOut;
  } else if (overLimit) {
    outcome.ending = ChildOutcome::Ending::kOverOutputLimit;
  } else if (!reaped) {
    outcome.ending = ChildOutcome::Ending::kLost;
  } else if (WIFEXITED(status)) {
    outcome.ending = ChildOutcome::Ending::kExited;
    outcome.exitStatus = WEXITSTATUS(status);
  } else {
    outcome.ending = ChildOutcome::Ending::kSignaled;
    outcome.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  }
  return outcome;
}

ChildOutcome runConfinedChild(const ChildSetup& setup, const ChildLimits& limits, std::size_t diagnosticsLimit) {
  const auto deadline = std::chrono::steady_clock::now() + limits.wallClock;
  ChildProcess child;
  ChildOutcome outcome;
  if (!child.start(setup, limits, &outcome)) return outcome;
  return child.wait(deadline, diagnosticsLimit);
}

}  // namespace tex_base
