#include "engine/fork_server.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "engine/descriptor.h"
#include "engine/document_files.h"
#include "engine/fork_protocol.h"
#include "engine/job_directory.h"
#include "engine/kpathsea.h"
#include "engine/name_guard.h"
#include "engine/names.h"
#include "engine/pdftex_job.h"
#include "engine/program_files.h"
#include "engine/seccomp.h"
#include "engine/statistics.h"
#include "platform/tex_engine.h"

#ifndef SYS_pidfd_send_signal
#define SYS_pidfd_send_signal 424
#endif

namespace tex_base {

namespace {

const char kHookFileName[] = "libzor_fork_hook.so";
// Beside the installed library: <libdir>/zorgraphics_util/.
const char kHookInstallSubdirectory[] = "/zorgraphics_util/";

// A server answers at once (a fork and a pidfd); one that takes longer than this to say it
// started a child, or to report a child that ended, has hung.
const std::chrono::milliseconds kServerAnswerLimit(2000);
// Priming takes a few hundred milliseconds; a server still not ready after this never will be.
const std::chrono::seconds kLongestPriming(30);
// The server itself is trusted code; its limit only stops a runaway. Each child gets the
// request's limit.
const unsigned long long kServerCpuSeconds = 24 * 3600;
const unsigned long long kAddressSpace = 1ull << 30;
const unsigned long long kOpenFiles = 256;

const char kNoServerNotice[] = "zorgraphics_util: the TeX fork server cannot run here (";
const char kNoServerNoticeEnd[] = "); every label runs pdfTeX cold\n";

// What a server was started for: a request for anything else needs another.
struct ServerKey {
  std::string pdftexPath;
  std::string format;
  std::string tree;
  bool operator==(const ServerKey& other) const {
    return pdftexPath == other.pdftexPath && format == other.format && tree == other.tree;
  }
};

// One server process and its directory. Destroying it closes the socket, kills the server's
// process group (the server and its child) and reaps it, then removes the directory.
struct RunningServer {
  ServerKey key;
  JobDirectory directory;
  ChildProcess child;
  Descriptor socket;
  bool ready = false;
  std::chrono::steady_clock::time_point launched;

  ~RunningServer() {
    socket.reset();
    // ChildProcess's destructor does the killing; the directory goes after it.
  }
};

struct ServerState {
  std::mutex mutex;
  std::unique_ptr<RunningServer> server;
  // What no server can work for in this process (pdfTeX and format).
  std::set<std::string> unavailable;
  std::uint64_t starts = 0;
  // The record of the parent this process was forked from, not ours to use or end.
  ServerState* inherited = nullptr;
  bool inheritedForgotten = false;
};

std::atomic<ServerState*> currentState(nullptr);
// The host's end of the running server's socket, for the fork handler.
std::atomic<int> hostSocket(-1);
std::atomic<bool> noticeGiven(false);

// In a child the host forked: the parent's server is the parent's. The child's copy of the
// socket is closed at once, so that it cannot keep the server alive after the parent has gone,
// and the child gets a record of its own. Only what is safe in a forked child happens here.
void afterForkInChild() {
  const int fd = hostSocket.exchange(-1);
  if (fd >= 0) ::close(fd);
  ServerState* fresh = new ServerState;
  fresh->inherited = currentState.load();
  currentState.store(fresh);
}

void cancelAtExit();

ServerState& state() {
  static std::once_flag once;
  std::call_once(once, [] {
    ::pthread_atfork(nullptr, nullptr, afterForkInChild);
    currentState.store(new ServerState);
  });
  return *currentState.load();
}

// Lets go of the parent's server record without touching its process or directory; its
// descriptors in this process are closed. The record stays where it is, never destroyed: its
// destructor would end what it does not own, and the parent's mutex may have been held by a
// thread that does not exist here.
void forgetInherited(ServerState& s) {
  if (s.inherited == nullptr || s.inheritedForgotten) return;
  s.inheritedForgotten = true;
  forgetInherited(*s.inherited);
  if (!s.inherited->server) return;
  RunningServer& parents = *s.inherited->server;
  parents.child.disown();
  parents.directory.disown();
  // Closed already, by the fork handler.
  parents.socket.release();
}

void sayOnceNoServer(const std::string& why) {
  if (noticeGiven.exchange(true)) return;
  const std::string text = kNoServerNotice + why + kNoServerNoticeEnd;
  const ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
  (void)written;
}

std::string unavailableName(const ServerKey& key) { return key.pdftexPath + '\n' + key.format; }

void markUnavailable(ServerState& s, const ServerKey& key, const std::string& why) {
  hostSocket.store(-1);
  s.server.reset();
  if (why.empty()) return;
  s.unavailable.insert(unavailableName(key));
  sayOnceNoServer(why);
}

void dropServer(ServerState& s) {
  hostSocket.store(-1);
  s.server.reset();
}

bool fileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

unsigned long long cpuSecondsFor(std::chrono::milliseconds wallClock) {
  // As for a cold run: the CPU limit backs up the wall-clock one.
  return static_cast<unsigned long long>(wallClock.count() / 1000) + 2;
}

int remainingMilliseconds(std::chrono::steady_clock::time_point deadline) {
  const auto now = std::chrono::steady_clock::now();
  if (now >= deadline) return 0;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1;
  return left > 1000000 ? 1000000 : static_cast<int>(left);
}

// Waits until `fd` is readable (or closed) or `deadline` passes; false at the deadline.
bool waitReadable(int fd, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    struct pollfd watched = {fd, POLLIN, 0};
    const int ready = ::poll(&watched, 1, remainingMilliseconds(deadline));
    if (ready > 0) return true;
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0 && std::chrono::steady_clock::now() < deadline) continue;
    return false;
  }
}

// One message from the server, with the descriptor it carries (or -1). False when the socket
// ended, failed or carried something else.
bool receive(int socket, ZorForkMessage* message, Descriptor* passed) {
  passed->reset();
  struct iovec part = {message, sizeof *message};
  union {
    char bytes[CMSG_SPACE(sizeof(int))];
    struct cmsghdr align;
  } control;
  struct msghdr header;
  std::memset(&header, 0, sizeof header);
  header.msg_iov = &part;
  header.msg_iovlen = 1;
  header.msg_control = control.bytes;
  header.msg_controllen = sizeof control.bytes;
  ssize_t got;
  while ((got = ::recvmsg(socket, &header, MSG_CMSG_CLOEXEC | MSG_DONTWAIT)) < 0 && errno == EINTR) {
  }
  if (got > 0) {
    for (struct cmsghdr* c = CMSG_FIRSTHDR(&header); c != nullptr; c = CMSG_NXTHDR(&header, c)) {
      if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS && c->cmsg_len == CMSG_LEN(sizeof(int))) {
        int fd;
        std::memcpy(&fd, CMSG_DATA(c), sizeof fd);
        passed->reset(fd);
      }
    }
  }
  return got == static_cast<ssize_t>(sizeof *message) && (header.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) == 0;
}

bool sendRequest(int socket, int directory, unsigned long long cpuSeconds) {
  ZorForkMessage message;
  std::memset(&message, 0, sizeof message);
  message.kind = ZOR_FORK_REQUEST;
  message.cpuSeconds = cpuSeconds;
  struct iovec part = {&message, sizeof message};
  union {
    char bytes[CMSG_SPACE(sizeof(int))];
    struct cmsghdr align;
  } control;
  std::memset(&control, 0, sizeof control);
  struct msghdr header;
  std::memset(&header, 0, sizeof header);
  header.msg_iov = &part;
  header.msg_iovlen = 1;
  header.msg_control = control.bytes;
  header.msg_controllen = sizeof control.bytes;
  struct cmsghdr* c = CMSG_FIRSTHDR(&header);
  c->cmsg_level = SOL_SOCKET;
  c->cmsg_type = SCM_RIGHTS;
  c->cmsg_len = CMSG_LEN(sizeof(int));
  std::memcpy(CMSG_DATA(c), &directory, sizeof directory);
  ssize_t sent;
  while ((sent = ::sendmsg(socket, &header, MSG_NOSIGNAL)) < 0 && errno == EINTR) {
  }
  return sent == static_cast<ssize_t>(sizeof message);
}

// Starts a server for `key`; it becomes ready on its own (waitUntilReady). False, with `why`,
// when it could not be started.
bool launch(ServerState& s, const StagedSupportTree& tree, const EngineSettings& settings, const ServerKey& key,
            std::string* why) {
  const std::string hook = forkHookPath();
  if (hook.empty()) {
    *why = "the fork hook is not installed";
    return false;
  }
  ProgramStartFiles start;
  if (!programStartFiles(settings.pdftexPath, &start)) {
    // No pdfTeX to run at all: a cold run says so; nothing is wrong with the server.
    why->clear();
    return false;
  }
  if (start.interpreter.empty()) {
    *why = "pdfTeX is linked statically, so nothing can be preloaded into it";
    return false;
  }
  std::unique_ptr<RunningServer> server(new RunningServer);
  server->key = key;
  JobDirectory& directory = server->directory;
  bool ok = directory.create(tree.processDirectory);
  const std::string runPath = ok ? runSearchPath(tree.path, directory.path()) : std::string();
  ok = ok && directory.addFile(kConfigurationFileName, privateTexmfCnf(runPath)) &&
       directory.addFile(dviOutputName(), std::string()) && directory.addFile(logOutputName(), std::string()) &&
       directory.addFile(kDocumentFileName, forkServerDocument());
  if (!ok) {
    *why = "its directory could not be made";
    return false;
  }
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
    *why = std::string("no socket: ") + std::strerror(errno);
    return false;
  }
  server->socket.reset(ends[0]);
  Descriptor serverEnd(ends[1]);

  ChildSetup setup;
  setup.program = settings.pdftexPath;
  setup.arguments = pdftexArguments(settings, key.format);
  setup.environment = confinedEnvironment(runPath, directory.path());
  // The name guard first, so that it sees every name before the hook; the hook reaches kpathsea
  // through it. The server's directory holds every request's.
  if (nameGuardPath().empty()) {
    // No pdfTeX can run at all: a cold run says why.
    why->clear();
    return false;
  }
  for (std::string entry : nameGuardEnvironment(nameGuardPath(), {tree.path, directory.path()})) {
    if (entry.compare(0, 11, "LD_PRELOAD=") == 0) entry += ":" + hook;
    setup.environment.push_back(std::move(entry));
  }
  // The server may fork; each child enters the typesetting profile before it reads its label.
  setup.seccompProfile = ZOR_SECCOMP_FORK_SERVER;
  setup.environment.push_back(std::string(ZOR_FORK_TREE_VARIABLE) + "=" + tree.path);
  setup.environment.push_back(std::string(ZOR_FORK_CLEANUP_VARIABLE) + "=" + directory.path());
  setup.workingDirectory = directory.descriptor();
  setup.standardInput = serverEnd.get();
  // The server may read the tree, its directory (with every request's inside it) and the hook;
  // write existing files below its directory (each child narrows that to its own outputs); and
  // remove its own directory, which it does only when the host died without doing so. The tree
  // beside it is shared with the user's other processes and stays: only a sweep that can lock it
  // may remove it.
  LandlockRuleset ruleset;
  if (!buildRunRuleset(settings.pdftexPath, {tree.path, directory.path(), hook}, {directory.path()}, &ruleset) ||
      !ruleset.allow(directory.path(), PathAccess::kRemove) ||
      !ruleset.allow(tree.processDirectory, PathAccess::kRemoveEmptyDirectory)) {
    *why = "the server's Landlock ruleset could not be built";
    return false;
  }
  setup.landlockRuleset = ruleset.descriptor();
  ChildLimits limits;
  limits.wallClock = settings.timeout;
  limits.addressSpaceBytes = kAddressSpace;
  limits.fileSizeBytes = kLargestOutputFile;
  limits.cpuSeconds = kServerCpuSeconds;
  limits.openFiles = kOpenFiles;
  limits.mayStartProcesses = true;
  ChildOutcome failure;
  if (!server->child.start(setup, limits, &failure)) {
    *why = std::string("pdfTeX could not be started: ") + std::strerror(failure.startError);
    return false;
  }
  server->launched = std::chrono::steady_clock::now();
  ++s.starts;
  countPrestartedEngine();
  hostSocket.store(server->socket.get());
  s.server = std::move(server);
  return true;
}

enum class Readiness { kReady, kNotYet, kFailed };

// Waits for the started server's READY until `deadline`: not yet at the deadline, failed when the
// server ended first or has not primed itself long after it started.
Readiness waitUntilReady(RunningServer& server, std::chrono::steady_clock::time_point deadline) {
  if (server.ready) return Readiness::kReady;
  if (!waitReadable(server.socket.get(), deadline)) {
    return std::chrono::steady_clock::now() - server.launched > kLongestPriming ? Readiness::kFailed
                                                                                 : Readiness::kNotYet;
  }
  ZorForkMessage message;
  Descriptor passed;
  if (!receive(server.socket.get(), &message, &passed) || message.kind != ZOR_FORK_READY) return Readiness::kFailed;
  server.ready = true;
  return Readiness::kReady;
}

// A ready server for `key`, started (and waited for until `deadline`) when there is none. Null
// when there is none in time, or there can be none.
RunningServer* readyServer(ServerState& s, const StagedSupportTree& tree, const EngineSettings& settings,
                           const ServerKey& key, std::chrono::steady_clock::time_point deadline) {
  forgetInherited(s);
  if (s.unavailable.count(unavailableName(key)) != 0) return nullptr;
  if (s.server && !(s.server->key == key)) dropServer(s);
  if (s.server && s.server->ready && s.server->child.hasEnded()) dropServer(s);
  if (!s.server) {
    std::string why;
    if (!launch(s, tree, settings, key, &why)) {
      markUnavailable(s, key, why);
      return nullptr;
    }
  }
  switch (waitUntilReady(*s.server, deadline)) {
    case Readiness::kReady:
      return s.server.get();
    case Readiness::kNotYet:
      return nullptr;
    case Readiness::kFailed:
      break;
  }
  // A server that cannot even prime itself will not do better the next time.
  markUnavailable(s, key, "pdfTeX never became ready to serve");
  return nullptr;
}

// The server failed under a request: a new one starts at once, to be ready for the next label.
void replace(ServerState& s, const StagedSupportTree& tree, const EngineSettings& settings) {
  const ServerKey key = s.server ? s.server->key : ServerKey();
  dropServer(s);
  if (key.format.empty()) return;
  std::string why;
  if (!launch(s, tree, settings, key, &why)) markUnavailable(s, key, why);
}

ChildOutcome outcomeOf(int status) {
  ChildOutcome outcome;
  if (WIFEXITED(status)) {
    outcome.ending = ChildOutcome::Ending::kExited;
    outcome.exitStatus = WEXITSTATUS(status);
  } else {
    outcome.ending = ChildOutcome::Ending::kSignaled;
    outcome.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  }
  return outcome;
}

enum class Served { kDone, kServerFailed, kChildUnconfined };

// One request on a ready server: the child's outcome, or why the server could not give one.
Served serve(RunningServer& server, const JobDirectory& request, const EngineSettings& settings,
             std::chrono::steady_clock::time_point deadline, ChildOutcome* outcome) {
  const int socket = server.socket.get();
  if (!sendRequest(socket, request.descriptor(), cpuSecondsFor(settings.timeout))) return Served::kServerFailed;
  const auto answerBy = std::min(deadline, std::chrono::steady_clock::now() + kServerAnswerLimit);
  ZorForkMessage message;
  Descriptor child;
  if (!waitReadable(socket, answerBy) || !receive(socket, &message, &child) ||
      message.kind != ZOR_FORK_STARTED || !child.valid()) {
    return Served::kServerFailed;
  }
  bool timedOut = false;
  for (;;) {
    struct pollfd watched[2] = {{socket, POLLIN, 0}, {child.get(), POLLIN, 0}};
    const int ready = ::poll(watched, 2, remainingMilliseconds(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return Served::kServerFailed;
    if (watched[0].revents != 0) break;
    if (watched[1].revents != 0) {
      // The child has ended; its status follows at once from a server that works.
      if (!waitReadable(socket, std::chrono::steady_clock::now() + kServerAnswerLimit)) return Served::kServerFailed;
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      // Only this request's child, through its pidfd: no other process can be hit.
      ::syscall(SYS_pidfd_send_signal, child.get(), SIGKILL, nullptr, 0U);
      timedOut = true;
      if (!waitReadable(socket, std::chrono::steady_clock::now() + kServerAnswerLimit)) return Served::kServerFailed;
      break;
    }
  }
  if (!receive(socket, &message, &child) || message.kind != ZOR_FORK_DONE) return Served::kServerFailed;
  *outcome = outcomeOf(message.value);
  if (timedOut) {
    outcome->ending = ChildOutcome::Ending::kTimedOut;
    return Served::kDone;
  }
  if (outcome->ending == ChildOutcome::Ending::kExited && outcome->exitStatus == ZOR_FORK_CHILD_SETUP_FAILED) {
    return Served::kChildUnconfined;
  }
  return Served::kDone;
}

bool prepareRequest(JobDirectory* request, const RunningServer& server, const std::string& rest) {
  return request->create(server.directory.path()) && request->addFile(kForkPrologueFile, kForkPrologueText) &&
         request->addFile(kRequestFile, requestText(rest)) && request->addFile(dviOutputName(), std::string()) &&
         request->addFile(logOutputName(), std::string());
}

void cancelAtExit() {
  ServerState* s = currentState.load();
  if (s == nullptr) return;
  // Another thread may still hold the lock at exit; the server then ends by itself when this
  // process's end of the socket closes.
  std::unique_lock<std::mutex> lock(s->mutex, std::try_to_lock);
  if (!lock.owns_lock()) return;
  forgetInherited(*s);
  dropServer(*s);
}

}  // namespace

std::string forkHookPath() {
  Dl_info info;
  if (::dladdr(reinterpret_cast<void*>(&forkHookPath), &info) != 0 && info.dli_fname != nullptr) {
    const std::string library(info.dli_fname);
    const std::string::size_type slash = library.rfind('/');
    if (slash != std::string::npos) {
      const std::string installed = library.substr(0, slash) + kHookInstallSubdirectory + kHookFileName;
      if (fileExists(installed)) return installed;
    }
  }
#ifdef ZOR_FORK_HOOK_BUILD_PATH
  if (fileExists(ZOR_FORK_HOOK_BUILD_PATH)) return ZOR_FORK_HOOK_BUILD_PATH;
#endif
  return std::string();
}

bool typesetOnForkServer(const StagedSupportTree& tree, const EngineSettings& settings, const std::string& format,
                         Confinement confinement, const std::string& rest,
                         std::chrono::steady_clock::time_point deadline, ForkServerRun* run) {
  // Without the kernel's confinement a child could not be held to its own directory.
  if (confinement != Confinement::kLandlock) return false;
  ServerState& s = state();
  // One request at a time (the driver's lock already sees to that); a request that finds the
  // server busy, which only a caller of the engine outside the driver can make, runs cold beside
  // it rather than wait for it.
  std::unique_lock<std::mutex> lock(s.mutex, std::try_to_lock);
  if (!lock.owns_lock()) return false;
  setBeforeSupportTreeRemoval(cancelAtExit);
  const ServerKey key = {settings.pdftexPath, format, tree.path};
  // A label waits for a server that is still priming for at most half its time, then runs cold.
  const auto now = std::chrono::steady_clock::now();
  const auto readyBy = now < deadline ? now + (deadline - now) / 2 : now;
  RunningServer* server = readyServer(s, tree, settings, key, readyBy);
  if (server == nullptr) return false;
  JobDirectory request;
  if (!prepareRequest(&request, *server, rest)) return false;
  ChildOutcome outcome;
  Served served;
  {
    EngineRunScope counted;
    served = serve(*server, request, settings, deadline, &outcome);
  }
  if (served == Served::kServerFailed) {
    replace(s, tree, settings);
    return false;
  }
  if (served == Served::kChildUnconfined) {
    markUnavailable(s, key, "a child could not confine itself");
    return false;
  }
  countWarmRun();
  run->outcome = outcome;
  run->wroteDvi = request.readFile(dviOutputName(), kLargestOutputFile, &run->dvi) && !run->dvi.empty();
  if (!request.readFile(logOutputName(), kLargestOutputFile, &run->log)) run->log.clear();
  return true;
}

bool startForkServer(const StagedSupportTree& tree, const EngineSettings& settings, const std::string& format,
                     Confinement confinement) {
  if (confinement != Confinement::kLandlock) return false;
  ServerState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  setBeforeSupportTreeRemoval(cancelAtExit);
  const ServerKey key = {settings.pdftexPath, format, tree.path};
  return readyServer(s, tree, settings, key, std::chrono::steady_clock::now() + settings.timeout) != nullptr;
}

bool startEngineServer(FileOpener& opener, const std::string& documentStart) {
  const EngineSettings settings = currentEngineSettings();
  FormatRequest request;
  std::string rest;
  if (!settings.forkServer || !splitFormatRequest(documentStart, &request) ||
      !splitPrimedDocument(request.text, &rest)) {
    return false;
  }
  std::string refusal;
  const Confinement confinement = currentConfinement(settings, &refusal);
  const StagedSupportTree* tree = confinement == Confinement::kRefused ? nullptr : stagedSupportTree(opener);
  return tree != nullptr && startForkServer(*tree, settings, request.format, confinement);
}

bool runningForkServer(pid_t* pid, std::string* directory) {
  ServerState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  forgetInherited(s);
  if (!s.server) return false;
  *pid = s.server->child.pid();
  *directory = s.server->directory.path();
  return true;
}

std::uint64_t forkServerStartCount() {
  ServerState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.starts;
}

void stopForkServer() {
  ServerState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  forgetInherited(s);
  dropServer(s);
}

}  // namespace tex_base
