/* Tries what a confined pdfTeX must not do and what a fork server may, and prints one line per
 * try, "name errno" (0: it worked), then its own capability and filter lines of /proc/self/status.
 * Run by the seccomp tests under each profile. With the argument "typesetting-on-top" it first
 * enters the typesetting profile itself, as a process forked from a fork server does, from the
 * same header the library builds its filters from. C, without sanitizers: it must make no
 * system call of its own beyond those it reports. */

#define _GNU_SOURCE

#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/seccomp.h"

static void report(const char* name, long result) {
  char line[128];
  const int length = snprintf(line, sizeof line, "%s %d\n", name, result < 0 ? errno : 0);
  if (length > 0) (void)!write(STDOUT_FILENO, line, (size_t)length);
}

/* A clone with `flags`: the child leaves at once; the parent reaps it. */
static long tryClone(unsigned long flags) {
  const long pid = syscall(SYS_clone, flags | SIGCHLD, 0L, 0L, 0L, 0L);
  if (pid == 0) syscall(SYS_exit_group, 0);
  if (pid > 0) {
    const int saved = errno;
    waitpid((pid_t)pid, NULL, 0);
    errno = saved;
  }
  return pid;
}

static void copyStatusLines(void) {
  char buffer[8192];
  const int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  ssize_t got = fd >= 0 ? read(fd, buffer, sizeof buffer - 1) : -1;
  char* line;
  char* save = NULL;
  if (got <= 0) return;
  buffer[got] = '\0';
  for (line = strtok_r(buffer, "\n", &save); line != NULL; line = strtok_r(NULL, "\n", &save)) {
    if (strncmp(line, "Cap", 3) == 0 || strncmp(line, "NoNewPrivs", 10) == 0 || strncmp(line, "Seccomp", 7) == 0) {
      (void)!write(STDOUT_FILENO, line, strlen(line));
      (void)!write(STDOUT_FILENO, "\n", 1);
    }
  }
  close(fd);
}

int main(int argc, char** argv) {
  char* const trueArguments[] = {(char*)"true", NULL};
  if (argc > 1 && strcmp(argv[1], "typesetting-on-top") == 0) {
    static struct sock_filter program[ZOR_SECCOMP_MOST_INSTRUCTIONS];
    const int length = zor_seccomp_build(ZOR_SECCOMP_TYPESETTING, 0, program, ZOR_SECCOMP_MOST_INSTRUCTIONS);
    const int failed = length > 0 ? zor_seccomp_enter(program, length) : EINVAL;
    errno = failed;
    report("typesetting-on-top", failed != 0 ? -1 : 0);
  }
  report("socket", socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  /* Not tracing itself: ESRCH where ptrace may be called at all (PTRACE_TRACEME would leave the
   * probe stopped at its first signal). */
  report("ptrace", ptrace(PTRACE_CONT, getpid(), NULL, NULL));
  report("mount", mount("none", "/nonexistent-zor-mount", "tmpfs", 0, NULL));
  report("fork", tryClone(0));
  report("clone-files", tryClone(CLONE_FILES));
  report("clone-newuser", tryClone(CLONE_NEWUSER));
  report("clone3", syscall(SYS_clone3, NULL, (size_t)0));
  report("kill-self", kill(getpid(), 0));
  report("kill-group", kill(0, 0));
  report("wait", wait4(-1, NULL, WNOHANG, NULL));
  report("landlock", syscall(SYS_landlock_create_ruleset, NULL, (size_t)0, 1U));
  copyStatusLines();
  /* Last: where it works, the probe is gone. */
  report("execve", execve("/bin/true", trueArguments, argv + argc));
  return 0;
}
