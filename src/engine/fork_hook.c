/* The fork server's hook, preloaded into pdfTeX.
 *
 * pdfTeX asks kpathsea for every file it reads. The server's document ends by reading the prologue
 * (ZOR_FORK_PROLOGUE_NAME), then the request (ZOR_FORK_REQUEST_NAME). The first lookup of the
 * prologue is where the primed pdfTeX becomes a server: it waits on its standard input (a socket
 * whose other end the host holds) for a request, forks, and goes on waiting; only the child
 * returns from the lookup. The child changes into the request's directory, takes its own log,
 * confines itself to that directory and the staged tree, and returns the prologue's path there:
 * from then on it is an ordinary pdfTeX run over the request's files.
 *
 * Built without the C++ runtime and without sanitizers: it runs inside pdfTeX. Lookups reach
 * the real kpathsea through dlsym(RTLD_NEXT), after any object preloaded before this one. */

#define _GNU_SOURCE

#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/fork_protocol.h"
#include "engine/seccomp.h"

#ifndef SYS_pidfd_open
#define SYS_pidfd_open 434
#endif
#ifndef SYS_landlock_create_ruleset
#define SYS_landlock_create_ruleset 444
#endif
#ifndef SYS_landlock_add_rule
#define SYS_landlock_add_rule 445
#endif
#ifndef SYS_landlock_restrict_self
#define SYS_landlock_restrict_self 446
#endif

typedef char* (*FindFile)(const char*, int, int);

enum { kSocket = 0, kLargestDescriptor = 1024, kDeepestRemoval = 16 };

/* How long the server looks for its host to be gone after the socket closed: closing comes first
 * when a process dies, reparenting right after. A host that executed another program keeps its
 * pid, and the server then leaves its directory alone. */
enum { kOrphanChecks = 100, kOrphanCheckMicroseconds = 5000 };

static pid_t hostPid;
static int forked;    /* in a child: the request is this process's */
static int serving;   /* the server has started waiting for requests */

__attribute__((constructor)) static void rememberHost(void) { hostPid = getppid(); }

static int isName(const char* name, const char* stem) {
  const size_t length = strlen(stem);
  if (strncmp(name, stem, length) != 0) return 0;
  return name[length] == '\0' || strcmp(name + length, ".tex") == 0;
}

static char* copyOf(const char* text) {
  char* copy = strdup(text);
  if (copy == NULL) _exit(ZOR_FORK_CHILD_SETUP_FAILED);
  return copy;
}

/* ---- Landlock, spelled out as the kernel defines it (include/uapi/linux/landlock.h) ---- */

struct RulesetAttributes {
  uint64_t handledAccessFs;
  uint64_t handledAccessNet;
  uint64_t scoped;
};

struct __attribute__((packed)) PathBeneath {
  uint64_t allowedAccess;
  int32_t parentFd;
};

#define FS_EXECUTE (1ULL << 0)
#define FS_WRITE_FILE (1ULL << 1)
#define FS_READ_FILE (1ULL << 2)
#define FS_READ_DIR (1ULL << 3)
#define FS_TRUNCATE (1ULL << 14)
#define FS_IOCTL_DEV (1ULL << 15)

static uint64_t handledFsFor(int abi) {
  uint64_t rights = (1ULL << 13) - 1; /* ABI 1: execute to make_sym */
  if (abi >= 2) rights |= 1ULL << 13; /* refer */
  if (abi >= 3) rights |= FS_TRUNCATE;
  if (abi >= 5) rights |= FS_IOCTL_DEV;
  return rights;
}

static int addRule(int ruleset, int pathFd, uint64_t rights, uint64_t handled) {
  struct stat st;
  struct PathBeneath rule;
  if (fstat(pathFd, &st) != 0) return -1;
  rights &= handled;
  if (!S_ISDIR(st.st_mode)) rights &= FS_EXECUTE | FS_WRITE_FILE | FS_READ_FILE | FS_TRUNCATE | FS_IOCTL_DEV;
  rule.allowedAccess = rights;
  rule.parentFd = pathFd;
  return (int)syscall(SYS_landlock_add_rule, ruleset, 1 /* path beneath */, &rule, 0U);
}

static int addRuleAt(int ruleset, int directory, const char* path, uint64_t rights, uint64_t handled) {
  const int fd = openat(directory, path, O_PATH | O_CLOEXEC);
  int result;
  if (fd < 0) return -1;
  result = addRule(ruleset, fd, rights, handled);
  close(fd);
  return result;
}

/* The child's own layer, on top of the server's: it may read the staged tree and its request's
 * directory, write its two outputs, and nothing else; no TCP, no abstract socket, no signal to
 * anyone outside its own layer. */
static int confineToRequest(int request) {
  const long abi = syscall(SYS_landlock_create_ruleset, NULL, 0, 1U);
  const char* tree = getenv(ZOR_FORK_TREE_VARIABLE);
  struct RulesetAttributes attributes;
  uint64_t handled;
  int ruleset;
  int ok;
  /* The server runs under Landlock or not at all: without it, a child has nothing to add. */
  if (abi <= 0) return 0;
  if (tree == NULL || tree[0] != '/') return -1;
  handled = handledFsFor((int)abi);
  attributes.handledAccessFs = handled;
  attributes.handledAccessNet = abi >= 4 ? 3 : 0;
  attributes.scoped = abi >= 6 ? 3 : 0;
  ruleset = (int)syscall(SYS_landlock_create_ruleset, &attributes, sizeof attributes, 0U);
  if (ruleset < 0) return -1;
  ok = addRuleAt(ruleset, AT_FDCWD, tree, FS_READ_FILE | FS_READ_DIR, handled) == 0 &&
       addRule(ruleset, request, FS_READ_FILE | FS_READ_DIR, handled) == 0 &&
       addRuleAt(ruleset, request, ZOR_FORK_DVI_NAME, FS_WRITE_FILE | FS_TRUNCATE | FS_READ_FILE, handled) == 0 &&
       addRuleAt(ruleset, request, ZOR_FORK_LOG_NAME, FS_WRITE_FILE | FS_TRUNCATE | FS_READ_FILE, handled) == 0 &&
       prctl(PR_SET_NO_NEW_PRIVS, 1UL, 0UL, 0UL, 0UL) == 0 &&
       syscall(SYS_landlock_restrict_self, ruleset, 0U) == 0;
  close(ruleset);
  return ok ? 0 : -1;
}

/* The typesetting profile as a second filter on top of the server's: no process creation, no
 * socket, nothing of what only a server may do. The program it may execute is none. */
static int enterTypesettingFilter(void) {
  struct sock_filter program[ZOR_SECCOMP_MOST_INSTRUCTIONS];
  const int length = zor_seccomp_build(ZOR_SECCOMP_TYPESETTING, 0, program, ZOR_SECCOMP_MOST_INSTRUCTIONS);
  if (length <= 0) return -1;
  return zor_seccomp_enter(program, length) == 0 ? 0 : -1;
}

/* ---- the log ---- */

/* The descriptor pdfTeX writes its log to: the open file that is this directory's log. */
static int findLog(void) {
  struct stat log;
  int fd;
  if (stat(ZOR_FORK_LOG_NAME, &log) != 0) return -1;
  for (fd = 0; fd < kLargestDescriptor; ++fd) {
    struct stat st;
    if (fstat(fd, &st) == 0 && st.st_dev == log.st_dev && st.st_ino == log.st_ino) return fd;
  }
  return -1;
}

/* Gives the child a log of its own in the request's directory, beginning with what the server
 * logged while priming, as a cold run's log would. */
static int takeOwnLog(int request, int serverLog) {
  char buffer[16384];
  off_t at = 0;
  const int own = openat(request, ZOR_FORK_LOG_NAME, O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
  if (own < 0) return -1;
  for (;;) {
    const ssize_t got = pread(serverLog, buffer, sizeof buffer, at);
    ssize_t done = 0;
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    while (done < got) {
      const ssize_t put = write(own, buffer + done, (size_t)(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) {
        close(own);
        return -1;
      }
      done += put;
    }
    at += got;
  }
  if (dup2(own, serverLog) < 0) {
    close(own);
    return -1;
  }
  close(own);
  return 0;
}

/* ---- the server ---- */

static void removeBelow(int parent, const char* name, int depth) {
  int fd;
  DIR* listing;
  struct dirent* entry;
  if (unlinkat(parent, name, 0) == 0 || errno == ENOENT) return;
  fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  fchmod(fd, 0700);
  if (depth > 0) {
    const int listFd = dup(fd);
    listing = listFd >= 0 ? fdopendir(listFd) : NULL;
    if (listing == NULL && listFd >= 0) close(listFd);
    while (listing != NULL && (entry = readdir(listing)) != NULL) {
      if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
      removeBelow(fd, entry->d_name, depth - 1);
    }
    if (listing != NULL) closedir(listing);
  }
  close(fd);
  unlinkat(parent, name, AT_REMOVEDIR);
}

/* The host is gone (the socket ended): if it died rather than executed another program, the
 * server's own directory (every request's inside it) would be left behind, so the server removes
 * it. The support tree beside it is shared with the user's other processes and is not touched. */
static void __attribute__((noreturn)) endServer(void) {
  const char* directory = getenv(ZOR_FORK_CLEANUP_VARIABLE);
  int i;
  for (i = 0; directory != NULL && directory[0] == '/' && i < kOrphanChecks; ++i) {
    if (getppid() != hostPid) {
      const char* slash = strrchr(directory, '/');
      char parent[4096];
      const size_t length = (size_t)(slash - directory);
      if (length < sizeof parent) {
        int parentFd;
        memcpy(parent, directory, length);
        parent[length] = '\0';
        /* A path descriptor: the server may remove an empty directory there, not list it. A
         * path from the library, not from a label: straight to the kernel, past the name
         * guard, which keeps pdfTeX's own lookups inside the run's directories. */
        parentFd = (int)syscall(SYS_openat, AT_FDCWD, length == 0 ? "/" : parent, O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (parentFd >= 0) {
          removeBelow(parentFd, slash + 1, kDeepestRemoval);
          close(parentFd);
        }
      }
      break;
    }
    usleep(kOrphanCheckMicroseconds);
  }
  _exit(0);
}

static int sendMessage(uint32_t kind, int32_t value, int descriptor) {
  struct ZorForkMessage message;
  struct iovec part;
  struct msghdr header;
  union {
    char bytes[CMSG_SPACE(sizeof(int))];
    struct cmsghdr align;
  } control;
  memset(&message, 0, sizeof message);
  memset(&header, 0, sizeof header);
  message.kind = kind;
  message.value = value;
  part.iov_base = &message;
  part.iov_len = sizeof message;
  header.msg_iov = &part;
  header.msg_iovlen = 1;
  if (descriptor >= 0) {
    struct cmsghdr* c;
    memset(&control, 0, sizeof control);
    header.msg_control = control.bytes;
    header.msg_controllen = sizeof control.bytes;
    c = CMSG_FIRSTHDR(&header);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int));
    memcpy(CMSG_DATA(c), &descriptor, sizeof(int));
  }
  for (;;) {
    const ssize_t sent = sendmsg(kSocket, &header, MSG_NOSIGNAL);
    if (sent == (ssize_t)sizeof message) return 0;
    if (sent < 0 && errno == EINTR) continue;
    return -1;
  }
}

/* The next request: 0 with its directory in `*request`, -1 when the host is gone or said
 * something that is not a request. */
static int receiveRequest(int* request, uint64_t* cpuSeconds) {
  struct ZorForkMessage message;
  struct iovec part;
  struct msghdr header;
  struct cmsghdr* c;
  ssize_t got;
  union {
    char bytes[CMSG_SPACE(sizeof(int))];
    struct cmsghdr align;
  } control;
  *request = -1;
  memset(&header, 0, sizeof header);
  part.iov_base = &message;
  part.iov_len = sizeof message;
  header.msg_iov = &part;
  header.msg_iovlen = 1;
  header.msg_control = control.bytes;
  header.msg_controllen = sizeof control.bytes;
  do {
    got = recvmsg(kSocket, &header, MSG_CMSG_CLOEXEC);
  } while (got < 0 && errno == EINTR);
  for (c = got > 0 ? CMSG_FIRSTHDR(&header) : NULL; c != NULL; c = CMSG_NXTHDR(&header, c)) {
    if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS && c->cmsg_len == CMSG_LEN(sizeof(int))) {
      memcpy(request, CMSG_DATA(c), sizeof(int));
    }
  }
  if (got != (ssize_t)sizeof message || message.kind != ZOR_FORK_REQUEST || *request < 0 ||
      (header.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) != 0) {
    if (*request >= 0) close(*request);
    return -1;
  }
  *cpuSeconds = message.cpuSeconds;
  return 0;
}

/* In the child, before it reads anything of the label. */
static void becomeRequest(int request, int serverLog, uint64_t cpuSeconds) {
  struct rlimit cpu;
  struct rlimit none = {0, 0};
  forked = 1;
  close(kSocket);
  /* Nobody reads the children's standard error: it goes where their terminal output goes. */
  dup2(STDOUT_FILENO, STDERR_FILENO);
  cpu.rlim_cur = (rlim_t)cpuSeconds;
  cpu.rlim_max = (rlim_t)cpuSeconds;
  if (setrlimit(RLIMIT_CPU, &cpu) != 0 || setrlimit(RLIMIT_NPROC, &none) != 0 || fchdir(request) != 0 ||
      takeOwnLog(request, serverLog) != 0 || confineToRequest(request) != 0 || enterTypesettingFilter() != 0) {
    _exit(ZOR_FORK_CHILD_SETUP_FAILED);
  }
  close(request);
}

/* Waits for the child, or for the host to go (then the child goes first). */
static void watchChild(pid_t child, int pidfd) {
  int status = 0;
  for (;;) {
    struct pollfd watched[2];
    watched[0].fd = kSocket;
    watched[0].events = POLLIN;
    watched[0].revents = 0;
    watched[1].fd = pidfd;
    watched[1].events = POLLIN;
    watched[1].revents = 0;
    if (poll(watched, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (watched[1].revents != 0) {
      pid_t reaped;
      do {
        reaped = waitpid(child, &status, 0);
      } while (reaped < 0 && errno == EINTR);
      if (reaped != child || sendMessage(ZOR_FORK_DONE, status, -1) != 0) break;
      return;
    }
    /* The host sends nothing while a child runs: anything here is its end. */
    if (watched[0].revents != 0) break;
  }
  kill(child, SIGKILL);
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  endServer();
}

/* Returns only in a child, ready to read its request. */
static void serve(void) {
  const int serverLog = findLog();
  serving = 1;
  /* Nothing of the priming may sit in a buffer that every child would then write out. */
  fflush(NULL);
  /* Memory freed while priming goes back to the kernel: every fork copies the page tables of
   * what is mapped. */
  malloc_trim(0);
  if (serverLog < 0 || sendMessage(ZOR_FORK_READY, (int32_t)getpid(), -1) != 0) endServer();
  for (;;) {
    int request;
    uint64_t cpuSeconds = 0;
    pid_t child;
    int pidfd;
    if (receiveRequest(&request, &cpuSeconds) != 0) endServer();
    child = fork();
    if (child == 0) {
      becomeRequest(request, serverLog, cpuSeconds);
      return;
    }
    close(request);
    if (child < 0) {
      if (sendMessage(ZOR_FORK_FAILED, errno, -1) != 0) endServer();
      continue;
    }
    /* Opened while the child is unreaped, so it can only ever name this child. */
    pidfd = (int)syscall(SYS_pidfd_open, child, 0U);
    if (pidfd < 0) {
      const int error = errno;
      int status;
      kill(child, SIGKILL);
      while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
      }
      if (sendMessage(ZOR_FORK_FAILED, error, -1) != 0) endServer();
      continue;
    }
    fcntl(pidfd, F_SETFD, FD_CLOEXEC);
    if (sendMessage(ZOR_FORK_STARTED, (int32_t)child, pidfd) != 0) {
      close(pidfd);
      kill(child, SIGKILL);
      endServer();
    }
    watchChild(child, pidfd);
    close(pidfd);
  }
}

/* ---- memory ----
 *
 * Every fork copies the page tables of what the server has touched: some 30 MB, nearly all of it
 * TeX's big arrays, filled from the format. Backed by huge pages where the kernel offers them, a
 * fork copies one entry per 2 MB instead of 512, and a child that writes to one splits only that
 * one. So TeX's large allocations are marked for huge pages as they are made. */

extern void* __libc_malloc(size_t size);
extern void* __libc_calloc(size_t count, size_t size);

enum { kHugePage = 2 << 20 };

static void adviseHugePages(void* block, size_t size) {
  const uintptr_t start = ((uintptr_t)block + kHugePage - 1) & ~(uintptr_t)(kHugePage - 1);
  const uintptr_t end = ((uintptr_t)block + size) & ~(uintptr_t)(kHugePage - 1);
  if (end > start) madvise((void*)start, end - start, MADV_HUGEPAGE);
}

__attribute__((visibility("default"))) void* malloc(size_t size) {
  void* block = __libc_malloc(size);
  if (block != NULL && size >= 2 * (size_t)kHugePage && !forked) adviseHugePages(block, size);
  return block;
}

__attribute__((visibility("default"))) void* calloc(size_t count, size_t size) {
  void* block = __libc_calloc(count, size);
  if (block != NULL && count != 0 && size >= 2 * (size_t)kHugePage / count && !forked) {
    adviseHugePages(block, count * size);
  }
  return block;
}

__attribute__((visibility("default"))) char* kpse_find_file(const char* name, int format, int mustExist) {
  static FindFile real;
  if (name != NULL && isName(name, ZOR_FORK_PROLOGUE_NAME)) {
    if (!forked && !serving) serve();
    if (forked) return copyOf("./" ZOR_FORK_PROLOGUE_NAME ".tex");
  }
  if (forked && name != NULL && isName(name, ZOR_FORK_REQUEST_NAME)) {
    return copyOf("./" ZOR_FORK_REQUEST_NAME ".tex");
  }
  if (real == NULL) {
    /* POSIX's way from dlsym's object pointer to a function pointer. */
    void* symbol = dlsym(RTLD_NEXT, "kpse_find_file");
    memcpy(&real, &symbol, sizeof real);
  }
  return real == NULL ? NULL : real(name, format, mustExist);
}
