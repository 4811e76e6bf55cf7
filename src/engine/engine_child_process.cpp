#include "engine/engine_child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace tex_base {

namespace {

// How often the parent looks at a child it cannot be told about (no pidfd in this kernel).
const std::chrono::milliseconds kExitPollInterval(2);
const long kLargestDescriptorToClose = 65536;
const std::size_t kReadChunk = 16384;

class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() { reset(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

std::vector<char*> pointerArray(const std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  pointers.reserve(strings.size() + 1);
  // execve's prototype is not const-correct; it never writes through these pointers.
  for (const std::string& s : strings) pointers.push_back(const_cast<char*>(s.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

void setLimit(int resource, rlim_t value) {
  struct rlimit limit;
  limit.rlim_cur = value;
  limit.rlim_max = value;
  ::setrlimit(resource, &limit);
}

// Runs in the forked child: only async-signal-safe calls until execve.
[[noreturn]] void becomeChild(const char* program, char* const* argv, char* const* envp, int nullFd,
                              int errorFd, int workingDirectory, const ChildLimits& limits,
                              long largestDescriptor) {
  ::setpgid(0, 0);
  sigset_t none;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  // Inherited dispositions survive execve when they are "ignore"; a limit signal must kill.
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sig == SIGKILL || sig == SIGSTOP) continue;
    struct sigaction action;
    ::sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    action.sa_handler = SIG_DFL;
    ::sigaction(sig, &action, nullptr);
  }
  if (::dup2(nullFd, STDIN_FILENO) < 0 || ::dup2(nullFd, STDOUT_FILENO) < 0 ||
      ::dup2(errorFd, STDERR_FILENO) < 0 || ::fchdir(workingDirectory) != 0) {
    ::_exit(127);
  }
  setLimit(RLIMIT_AS, static_cast<rlim_t>(limits.addressSpaceBytes));
  setLimit(RLIMIT_FSIZE, static_cast<rlim_t>(limits.fileSizeBytes));
  setLimit(RLIMIT_CPU, static_cast<rlim_t>(limits.cpuSeconds));
  setLimit(RLIMIT_NOFILE, static_cast<rlim_t>(limits.openFiles));
  setLimit(RLIMIT_CORE, 0);
  // No processes of its own: TeX's shell escape is off, and this keeps it so.
  setLimit(RLIMIT_NPROC, 0);
#ifdef SYS_close_range
  if (::syscall(SYS_close_range, 3U, ~0U, 0U) != 0)
#endif
  {
    for (long fd = 3; fd < largestDescriptor; ++fd) ::close(static_cast<int>(fd));
  }
  ::execve(program, argv, envp);
  ::_exit(127);
}

int openProcessDescriptor(pid_t pid) {
#ifdef SYS_pidfd_open
  const long fd = ::syscall(SYS_pidfd_open, pid, 0U);
  if (fd >= 0) {
    ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
    return static_cast<int>(fd);
  }
#else
  (void)pid;
#endif
  return -1;
}

bool hasExited(pid_t pid) {
  siginfo_t info;
  info.si_pid = 0;
  // WNOWAIT leaves the child a zombie, so its process group still exists to be killed.
  if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
    return errno == ECHILD;
  }
  return info.si_pid == pid;
}

// Kills and reaps the child unless release() was called: an exception while the child runs
// must not leave it behind.
class ChildReaper {
 public:
  explicit ChildReaper(pid_t pid) : pid_(pid) {}
  ~ChildReaper() {
    if (pid_ <= 0) return;
    ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
    int status;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  ChildReaper(const ChildReaper&) = delete;
  ChildReaper& operator=(const ChildReaper&) = delete;
  void release() { pid_ = -1; }

 private:
  pid_t pid_;
};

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

}  // namespace

ChildOutcome runConfinedChild(const std::string& program, const std::vector<std::string>& arguments,
                              const std::vector<std::string>& environment, int workingDirectory,
                              const ChildLimits& limits, std::size_t diagnosticsLimit) {
  ChildOutcome outcome;
  const std::vector<char*> argv = pointerArray(arguments);
  const std::vector<char*> envp = pointerArray(environment);

  Descriptor nullFd(::open("/dev/null", O_RDWR | O_CLOEXEC));
  int pipeFds[2];
  if (nullFd.get() < 0 || ::pipe2(pipeFds, O_CLOEXEC) != 0) return outcome;
  Descriptor errorRead(pipeFds[0]);
  Descriptor errorWrite(pipeFds[1]);
  long largestDescriptor = ::sysconf(_SC_OPEN_MAX);
  if (largestDescriptor < 0 || largestDescriptor > kLargestDescriptorToClose) {
    largestDescriptor = kLargestDescriptorToClose;
  }

  const auto deadline = std::chrono::steady_clock::now() + limits.wallClock;
  const pid_t pid = ::fork();
  if (pid < 0) return outcome;
  if (pid == 0) {
    becomeChild(program.c_str(), argv.data(), envp.data(), nullFd.get(), errorWrite.get(),
                workingDirectory, limits, largestDescriptor);
  }
  ChildReaper reaper(pid);
  // Also here, so that the group exists whichever of the two runs first.
  ::setpgid(pid, pid);
  errorWrite.reset();
  nullFd.reset();
  ::fcntl(errorRead.get(), F_SETFL, ::fcntl(errorRead.get(), F_GETFL) | O_NONBLOCK);
  Descriptor processFd(openProcessDescriptor(pid));

  bool errorOpen = true;
  bool exited = false;
  bool timedOut = false;
  while (!exited) {
    if (processFd.get() < 0 && hasExited(pid)) {
      exited = true;
      break;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      timedOut = true;
      break;
    }
    auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now) +
                std::chrono::milliseconds(1);
    if (processFd.get() < 0) wait = std::min(wait, kExitPollInterval);
    struct pollfd watched[2];
    nfds_t count = 0;
    int errorSlot = -1;
    int processSlot = -1;
    if (errorOpen) {
      watched[count] = {errorRead.get(), POLLIN, 0};
      errorSlot = static_cast<int>(count++);
    }
    if (processFd.get() >= 0) {
      watched[count] = {processFd.get(), POLLIN, 0};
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
      errorOpen = drain(errorRead.get(), outcome.diagnostics, diagnosticsLimit);
    }
    if (processSlot >= 0 && watched[processSlot].revents != 0) exited = true;
  }

  // Whatever else the child started goes with it; its group lives on while it is unreaped.
  ::kill(-pid, SIGKILL);
  if (timedOut) ::kill(pid, SIGKILL);
  if (errorOpen) drain(errorRead.get(), outcome.diagnostics, diagnosticsLimit);

  reaper.release();
  int status = 0;
  pid_t reaped;
  while ((reaped = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
  }
  if (timedOut) {
    outcome.ending = ChildOutcome::Ending::kTimedOut;
  } else if (reaped != pid) {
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

}  // namespace tex_base
