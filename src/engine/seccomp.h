#ifndef ZOR_ENGINE_SECCOMP_H
#define ZOR_ENGINE_SECCOMP_H

/* The system calls pdfTeX may make, as one table, and the seccomp filter program built from it.
 *
 * Written in the common subset of C and C++ with nothing but the kernel's and the C library's
 * headers, so that the preloaded objects inside pdfTeX (which link no C++ runtime) compile the
 * same table as the library: a process forked from a pdfTeX that serves labels enters the
 * typesetting profile as a second filter before it reads its label.
 *
 * Two profiles:
 *   typesetting  reading and writing files it already may, memory, time, its own exit; no new
 *                process or thread, no socket, no ptrace, no mount, no namespace.
 *   fork server  the same, and it may fork (clone without namespace, thread or shared-memory
 *                flags), wait for its children, signal a single process, send and receive on
 *                descriptors it already holds, and confine its children further (Landlock,
 *                seccomp, no_new_privs). Still no socket, connect, bind, ptrace or mount.
 * Whatever a profile does not allow fails with EPERM (clone3 with ENOSYS, so that the C library
 * falls back to clone, which the filter can inspect). A system call of another ABI (x32, i386)
 * kills the process: its numbers mean other calls. */

#if !defined(__cplusplus) && !defined(_GNU_SOURCE) && !defined(_DEFAULT_SOURCE)
#error "define _GNU_SOURCE before any include: zor_seccomp_enter needs syscall(2)"
#endif

#include <errno.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <stddef.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#ifndef SYS_clone3
#define SYS_clone3 435
#endif
#ifndef SYS_close_range
#define SYS_close_range 436
#endif
#ifndef SYS_faccessat2
#define SYS_faccessat2 439
#endif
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

#ifdef __cplusplus
#define ZOR_SECCOMP_INLINE inline
#else
#define ZOR_SECCOMP_INLINE static inline
#endif
/* For what a child runs while it shares its parent's memory: no instrumentation. */
#define ZOR_SECCOMP_RAW __attribute__((no_sanitize("address", "undefined", "thread")))

enum {
  ZOR_SECCOMP_TYPESETTING = 1,
  ZOR_SECCOMP_FORK_SERVER = 2,
  ZOR_SECCOMP_BOTH = 3
};

/* When a listed call is allowed. */
enum {
  ZOR_SECCOMP_ALWAYS,        /* whatever its arguments */
  ZOR_SECCOMP_ARG_IN,        /* argument `arg` (a 32-bit int or command for the kernel) is one of `values` */
  ZOR_SECCOMP_ARG_NONE_OF,   /* argument `arg` has none of the bits of values[0], and no upper half */
  ZOR_SECCOMP_ARG_POSITIVE,  /* argument `arg`, a 32-bit pid, names one process (above 0) */
  ZOR_SECCOMP_EXEC_PROGRAM,  /* execve of the very program string the filter was built for */
  ZOR_SECCOMP_NOT_THERE      /* refused with ENOSYS */
};

struct zor_seccomp_rule {
  int number;
  int profiles;
  int condition;
  int arg;
  unsigned values[3];
  int valueCount;
};

/* The clone flags a fork server may use: the exit signal (CSIGNAL) and the thread-id bookkeeping
 * of fork() (CLONE_CHILD_SETTID, CLONE_CHILD_CLEARTID, CLONE_PARENT_SETTID), by their values in
 * the kernel's ABI, which every C library header spells differently or not at all. */
#define ZOR_SECCOMP_FORK_FLAGS (0x000000ffU | 0x01000000U | 0x00200000U | 0x00100000U)

#define ZOR_ALLOW(nr, profiles) {nr, profiles, ZOR_SECCOMP_ALWAYS, 0, {0, 0, 0}, 0}

static const struct zor_seccomp_rule zor_seccomp_rules[] = {
    /* Files: what Landlock and the name guard let through. */
    ZOR_ALLOW(SYS_read, ZOR_SECCOMP_BOTH),
    ZOR_ALLOW(SYS_write, ZOR_SECCOMP_BOTH),
    ZOR_ALLOW(SYS_readv, ZOR_SECCOMP_BOTH),
    ZOR_ALLOW(SYS_writev, ZOR_SECCOMP_BOTH),
    ZOR_ALLOW(SYS_pread64, ZOR_SECCOMP_BOTH),
    ZOR_ALLOW(SYS_pwrite64, ZOR_SECCOMP_BOTH),
    ZOR_ALLOW(SYS_lseek, ZOR_SECCOMP_BOTH),
    ZOR_ALLOW(SYS_open, ZOR_SECCOMP_BOTH),
    ZOR_ALLOW(SYS_openat, ZOR_SECCOMP_BOTH),
    ZOR_ALLOW(SYS_close, ZOR_SECCOMP_BOTH),
    ZOR_ALLOW(SYS_close_range, ZOR_SECCOMP_BOTH),
    ZOR_ALLOW(SYS_stat, ZOR_SECCOMP_BOTH),
    ZOR_ALLOW(SYS_fstat, ZOR_SECCOMP_BOTH),
    ZOR_ALLOW(SYS_lstat, ZOR_SECCOMP_BOTH),
    ZOR_ALLOW(SYS_newfstatat, ZOR_SECCOMP_BOTH),
    ZOR_ALLOW(SYS_statx, ZOR_SECCOMP_BOTH),
    ZOR_ALLOW(SYS_access, ZOR_SECCOMP_BOTH),
    ZOR_ALLOW(SYS_faccessat, ZOR_SECCOMP_BOTH),
    ZOR_ALLOW(SYS_faccessat2, ZOR_SECCOMP_BOTH),
    ZOR_ALLOW(SYS_readlink, ZOR_SECCOMP_BOTH),
    ZOR_ALLOW(SYS_readlinkat, ZOR_SECCOMP_BOTH),
    ZOR_ALLOW(SYS_getcwd, ZOR_SECCOMP_BOTH),
    ZOR_ALLOW(SYS_getdents64, ZOR_SECCOMP_BOTH),
    ZOR_ALLOW(SYS_fcntl, ZOR_SECCOMP_BOTH),
    ZOR_ALLOW(SYS_dup, ZOR_SECCOMP_BOTH),
    ZOR_ALLOW(SYS_dup2, ZOR_SECCOMP_BOTH),
    ZOR_ALLOW(SYS_dup3, ZOR_SECCOMP_BOTH),
    ZOR_ALLOW(SYS_ftruncate, ZOR_SECCOMP_BOTH),
    ZOR_ALLOW(SYS_fsync, ZOR_SECCOMP_BOTH),
    ZOR_ALLOW(SYS_fdatasync, ZOR_SECCOMP_BOTH),
    ZOR_ALLOW(SYS_fadvise64, ZOR_SECCOMP_BOTH),
    ZOR_ALLOW(SYS_unlink, ZOR_SECCOMP_BOTH),
    ZOR_ALLOW(SYS_unlinkat, ZOR_SECCOMP_BOTH),
    ZOR_ALLOW(SYS_rename, ZOR_SECCOMP_BOTH),
    ZOR_ALLOW(SYS_renameat, ZOR_SECCOMP_BOTH),
    ZOR_ALLOW(SYS_renameat2, ZOR_SECCOMP_BOTH),
    ZOR_ALLOW(SYS_mkdir, ZOR_SECCOMP_BOTH),
    ZOR_ALLOW(SYS_mkdirat, ZOR_SECCOMP_BOTH),
    ZOR_ALLOW(SYS_umask, ZOR_SECCOMP_BOTH),
    ZOR_ALLOW(SYS_poll, ZOR_SECCOMP_BOTH),
    ZOR_ALLOW(SYS_ppoll, ZOR_SECCOMP_BOTH),
    /* Is standard output a terminal, how wide, how much is waiting. */
    {SYS_ioctl, ZOR_SECCOMP_BOTH, ZOR_SECCOMP_ARG_IN, 1, {TCGETS, TIOCGWINSZ, FIONREAD}, 3},
    /* Memory. */
    ZOR_ALLOW(SYS_mmap, ZOR_SECCOMP_BOTH),
    ZOR_ALLOW(SYS_mprotect, ZOR_SECCOMP_BOTH),
    ZOR_ALLOW(SYS_munmap, ZOR_SECCOMP_BOTH),
    ZOR_ALLOW(SYS_mremap, ZOR_SECCOMP_BOTH),
    ZOR_ALLOW(SYS_brk, ZOR_SECCOMP_BOTH),
    ZOR_ALLOW(SYS_madvise, ZOR_SECCOMP_BOTH),
    /* Signals, its own. */
    ZOR_ALLOW(SYS_rt_sigaction, ZOR_SECCOMP_BOTH),
    ZOR_ALLOW(SYS_rt_sigprocmask, ZOR_SECCOMP_BOTH),
    ZOR_ALLOW(SYS_rt_sigreturn, ZOR_SECCOMP_BOTH),
    ZOR_ALLOW(SYS_sigaltstack, ZOR_SECCOMP_BOTH),
    ZOR_ALLOW(SYS_restart_syscall, ZOR_SECCOMP_BOTH),
    /* Who it is, what time it is. */
    ZOR_ALLOW(SYS_getpid, ZOR_SECCOMP_BOTH),
    ZOR_ALLOW(SYS_gettid, ZOR_SECCOMP_BOTH),
    ZOR_ALLOW(SYS_getppid, ZOR_SECCOMP_BOTH),
    ZOR_ALLOW(SYS_getuid, ZOR_SECCOMP_BOTH),
    ZOR_ALLOW(SYS_geteuid, ZOR_SECCOMP_BOTH),
    ZOR_ALLOW(SYS_getgid, ZOR_SECCOMP_BOTH),
    ZOR_ALLOW(SYS_getegid, ZOR_SECCOMP_BOTH),
    ZOR_ALLOW(SYS_getresuid, ZOR_SECCOMP_BOTH),
    ZOR_ALLOW(SYS_getresgid, ZOR_SECCOMP_BOTH),
    ZOR_ALLOW(SYS_uname, ZOR_SECCOMP_BOTH),
    ZOR_ALLOW(SYS_clock_gettime, ZOR_SECCOMP_BOTH),
    ZOR_ALLOW(SYS_clock_getres, ZOR_SECCOMP_BOTH),
    ZOR_ALLOW(SYS_gettimeofday, ZOR_SECCOMP_BOTH),
    ZOR_ALLOW(SYS_time, ZOR_SECCOMP_BOTH),
    ZOR_ALLOW(SYS_times, ZOR_SECCOMP_BOTH),
    ZOR_ALLOW(SYS_getrusage, ZOR_SECCOMP_BOTH),
    ZOR_ALLOW(SYS_nanosleep, ZOR_SECCOMP_BOTH),
    ZOR_ALLOW(SYS_clock_nanosleep, ZOR_SECCOMP_BOTH),
    ZOR_ALLOW(SYS_sched_yield, ZOR_SECCOMP_BOTH),
    ZOR_ALLOW(SYS_getrandom, ZOR_SECCOMP_BOTH),
    /* What the C library does at start and for its locks. */
    ZOR_ALLOW(SYS_arch_prctl, ZOR_SECCOMP_BOTH),
    ZOR_ALLOW(SYS_set_tid_address, ZOR_SECCOMP_BOTH),
    ZOR_ALLOW(SYS_set_robust_list, ZOR_SECCOMP_BOTH),
    ZOR_ALLOW(SYS_rseq, ZOR_SECCOMP_BOTH),
    ZOR_ALLOW(SYS_futex, ZOR_SECCOMP_BOTH),
    ZOR_ALLOW(SYS_getrlimit, ZOR_SECCOMP_BOTH),
    /* Raising a limit beyond its hard value needs a capability the process no longer has. */
    ZOR_ALLOW(SYS_prlimit64, ZOR_SECCOMP_BOTH),
    ZOR_ALLOW(SYS_exit, ZOR_SECCOMP_BOTH),
    ZOR_ALLOW(SYS_exit_group, ZOR_SECCOMP_BOTH),
    /* Further filters only take rights away. */
    ZOR_ALLOW(SYS_seccomp, ZOR_SECCOMP_BOTH),
    /* The one program the filter was made for; nothing else, ever. */
    {SYS_execve, ZOR_SECCOMP_BOTH, ZOR_SECCOMP_EXEC_PROGRAM, 0, {0, 0, 0}, 0},
    {SYS_clone3, ZOR_SECCOMP_BOTH, ZOR_SECCOMP_NOT_THERE, 0, {0, 0, 0}, 0},
    /* A fork server forks, waits, and confines its children. */
    {SYS_clone, ZOR_SECCOMP_FORK_SERVER, ZOR_SECCOMP_ARG_NONE_OF, 0, {~(unsigned)ZOR_SECCOMP_FORK_FLAGS, 0, 0}, 1},
    ZOR_ALLOW(SYS_wait4, ZOR_SECCOMP_FORK_SERVER),
    ZOR_ALLOW(SYS_waitid, ZOR_SECCOMP_FORK_SERVER),
    {SYS_kill, ZOR_SECCOMP_FORK_SERVER, ZOR_SECCOMP_ARG_POSITIVE, 0, {0, 0, 0}, 0},
    ZOR_ALLOW(SYS_sendmsg, ZOR_SECCOMP_FORK_SERVER),
    ZOR_ALLOW(SYS_recvmsg, ZOR_SECCOMP_FORK_SERVER),
    ZOR_ALLOW(SYS_sendto, ZOR_SECCOMP_FORK_SERVER),
    ZOR_ALLOW(SYS_recvfrom, ZOR_SECCOMP_FORK_SERVER),
    ZOR_ALLOW(SYS_landlock_create_ruleset, ZOR_SECCOMP_FORK_SERVER),
    ZOR_ALLOW(SYS_landlock_add_rule, ZOR_SECCOMP_FORK_SERVER),
    ZOR_ALLOW(SYS_landlock_restrict_self, ZOR_SECCOMP_FORK_SERVER),
    {SYS_prctl, ZOR_SECCOMP_FORK_SERVER, ZOR_SECCOMP_ARG_IN, 0, {PR_SET_NO_NEW_PRIVS, PR_SET_SECCOMP, PR_SET_PDEATHSIG}, 3},
    /* A pidfd for each child, which only ever names that child; a child changes into its
     * request's directory before it enters the typesetting profile; a server whose host died
     * makes the host's read-only staged directories removable. */
    ZOR_ALLOW(SYS_pidfd_open, ZOR_SECCOMP_FORK_SERVER),
    ZOR_ALLOW(SYS_fchdir, ZOR_SECCOMP_FORK_SERVER),
    ZOR_ALLOW(SYS_fchmod, ZOR_SECCOMP_FORK_SERVER),
};

#undef ZOR_ALLOW

/* More than any profile needs (about six instructions per rule at most). */
#define ZOR_SECCOMP_MOST_INSTRUCTIONS 1024

#define ZOR_SECCOMP_ARG_LOW(n) ((unsigned)(offsetof(struct seccomp_data, args) + 8 * (n)))
#define ZOR_SECCOMP_ARG_HIGH(n) (ZOR_SECCOMP_ARG_LOW(n) + 4)

ZOR_SECCOMP_INLINE int zor_seccomp_put(struct sock_filter* out, int capacity, int* count, unsigned short code,
                                       unsigned char jt, unsigned char jf, unsigned k) {
  if (*count >= capacity) return 0;
  out[*count].code = code;
  out[*count].jt = jt;
  out[*count].jf = jf;
  out[*count].k = k;
  ++*count;
  return 1;
}

/* The filter program of `profile` into `out` (room for `capacity` instructions); `program` is the
 * address of the path string the one allowed execve will pass (0: execve refused). Returns the
 * instruction count, or -1 when `out` is too small or the profile unknown. */
ZOR_SECCOMP_INLINE int zor_seccomp_build(int profile, unsigned long long program, struct sock_filter* out,
                                         int capacity) {
  const unsigned kAllow = SECCOMP_RET_ALLOW;
  const unsigned kRefuse = SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA);
  const unsigned kAbsent = SECCOMP_RET_ERRNO | (ENOSYS & SECCOMP_RET_DATA);
  const unsigned kX32Bit = 0x40000000U;
  int n = 0;
  int ok = 1;
  size_t r;
  if (profile != ZOR_SECCOMP_TYPESETTING && profile != ZOR_SECCOMP_FORK_SERVER) return -1;
  ok &= zor_seccomp_put(out, capacity, &n, BPF_LD | BPF_W | BPF_ABS, 0, 0, offsetof(struct seccomp_data, arch));
  ok &= zor_seccomp_put(out, capacity, &n, BPF_JMP | BPF_JEQ | BPF_K, 1, 0, AUDIT_ARCH_X86_64);
  ok &= zor_seccomp_put(out, capacity, &n, BPF_RET | BPF_K, 0, 0, SECCOMP_RET_KILL_PROCESS);
  ok &= zor_seccomp_put(out, capacity, &n, BPF_LD | BPF_W | BPF_ABS, 0, 0, offsetof(struct seccomp_data, nr));
  ok &= zor_seccomp_put(out, capacity, &n, BPF_JMP | BPF_JGE | BPF_K, 0, 1, kX32Bit);
  ok &= zor_seccomp_put(out, capacity, &n, BPF_RET | BPF_K, 0, 0, SECCOMP_RET_KILL_PROCESS);
  for (r = 0; r < sizeof zor_seccomp_rules / sizeof zor_seccomp_rules[0]; ++r) {
    const struct zor_seccomp_rule* rule = &zor_seccomp_rules[r];
    int jump;
    int body;
    int i;
    if ((rule->profiles & profile) == 0) continue;
    /* The comparison with the call's number; its false branch skips the body, patched below. */
    jump = n;
    ok &= zor_seccomp_put(out, capacity, &n, BPF_JMP | BPF_JEQ | BPF_K, 0, 0, (unsigned)rule->number);
    body = n;
    switch (rule->condition) {
      case ZOR_SECCOMP_ALWAYS:
        ok &= zor_seccomp_put(out, capacity, &n, BPF_RET | BPF_K, 0, 0, kAllow);
        break;
      case ZOR_SECCOMP_NOT_THERE:
        ok &= zor_seccomp_put(out, capacity, &n, BPF_RET | BPF_K, 0, 0, kAbsent);
        break;
      case ZOR_SECCOMP_ARG_IN:
        ok &= zor_seccomp_put(out, capacity, &n, BPF_LD | BPF_W | BPF_ABS, 0, 0, ZOR_SECCOMP_ARG_LOW(rule->arg));
        for (i = 0; i < rule->valueCount; ++i) {
          ok &= zor_seccomp_put(out, capacity, &n, BPF_JMP | BPF_JEQ | BPF_K,
                                (unsigned char)(rule->valueCount - i), 0, rule->values[i]);
        }
        ok &= zor_seccomp_put(out, capacity, &n, BPF_RET | BPF_K, 0, 0, kRefuse);
        ok &= zor_seccomp_put(out, capacity, &n, BPF_RET | BPF_K, 0, 0, kAllow);
        break;
      case ZOR_SECCOMP_ARG_NONE_OF:
        ok &= zor_seccomp_put(out, capacity, &n, BPF_LD | BPF_W | BPF_ABS, 0, 0, ZOR_SECCOMP_ARG_HIGH(rule->arg));
        ok &= zor_seccomp_put(out, capacity, &n, BPF_JMP | BPF_JEQ | BPF_K, 0, 3, 0);
        ok &= zor_seccomp_put(out, capacity, &n, BPF_LD | BPF_W | BPF_ABS, 0, 0, ZOR_SECCOMP_ARG_LOW(rule->arg));
        ok &= zor_seccomp_put(out, capacity, &n, BPF_JMP | BPF_JSET | BPF_K, 1, 0, rule->values[0]);
        ok &= zor_seccomp_put(out, capacity, &n, BPF_RET | BPF_K, 0, 0, kAllow);
        ok &= zor_seccomp_put(out, capacity, &n, BPF_RET | BPF_K, 0, 0, kRefuse);
        break;
      case ZOR_SECCOMP_ARG_POSITIVE:
        ok &= zor_seccomp_put(out, capacity, &n, BPF_LD | BPF_W | BPF_ABS, 0, 0, ZOR_SECCOMP_ARG_LOW(rule->arg));
        ok &= zor_seccomp_put(out, capacity, &n, BPF_JMP | BPF_JGE | BPF_K, 2, 0, 0x80000000U);
        ok &= zor_seccomp_put(out, capacity, &n, BPF_JMP | BPF_JEQ | BPF_K, 1, 0, 0);
        ok &= zor_seccomp_put(out, capacity, &n, BPF_RET | BPF_K, 0, 0, kAllow);
        ok &= zor_seccomp_put(out, capacity, &n, BPF_RET | BPF_K, 0, 0, kRefuse);
        break;
      case ZOR_SECCOMP_EXEC_PROGRAM:
        if (program == 0) {
          ok &= zor_seccomp_put(out, capacity, &n, BPF_RET | BPF_K, 0, 0, kRefuse);
          break;
        }
        ok &= zor_seccomp_put(out, capacity, &n, BPF_LD | BPF_W | BPF_ABS, 0, 0, ZOR_SECCOMP_ARG_LOW(rule->arg));
        ok &= zor_seccomp_put(out, capacity, &n, BPF_JMP | BPF_JEQ | BPF_K, 0, 3, (unsigned)(program & 0xffffffffULL));
        ok &= zor_seccomp_put(out, capacity, &n, BPF_LD | BPF_W | BPF_ABS, 0, 0, ZOR_SECCOMP_ARG_HIGH(rule->arg));
        ok &= zor_seccomp_put(out, capacity, &n, BPF_JMP | BPF_JEQ | BPF_K, 0, 1, (unsigned)(program >> 32));
        ok &= zor_seccomp_put(out, capacity, &n, BPF_RET | BPF_K, 0, 0, kAllow);
        ok &= zor_seccomp_put(out, capacity, &n, BPF_RET | BPF_K, 0, 0, kRefuse);
        break;
      default:
        return -1;
    }
    if (!ok) return -1;
    /* A body that loaded an argument ends in returns on every path, so the next rule never sees
     * an argument where it expects the call's number. */
    if (n - body > 255) return -1;
    out[jump].jf = (unsigned char)(n - body);
  }
  ok &= zor_seccomp_put(out, capacity, &n, BPF_RET | BPF_K, 0, 0, kRefuse);
  return ok ? n : -1;
}

/* Enters the filter: raw system calls only, fit for a child that shares its parent's memory.
 * The caller has set no_new_privs (or holds CAP_SYS_ADMIN). 0, or the errno of the failure. */
ZOR_SECCOMP_RAW ZOR_SECCOMP_INLINE int zor_seccomp_enter(const struct sock_filter* program, int count) {
  struct sock_fprog fprog;
  fprog.len = (unsigned short)count;
  fprog.filter = (struct sock_filter*)program;
  if (syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0U, &fprog) != 0) return errno != 0 ? errno : EINVAL;
  return 0;
}

#undef ZOR_SECCOMP_INLINE
#undef ZOR_SECCOMP_RAW

#endif
