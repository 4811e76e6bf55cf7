/* Preloaded into a test process to show it a kernel without Landlock: the library makes the
 * three Landlock system calls through syscall(2), and here they fail with ENOSYS as on a kernel
 * built without it. Every other call goes through unchanged. */

#define _GNU_SOURCE

#include <dlfcn.h>
#include <errno.h>
#include <stdarg.h>
#include <string.h>
#include <sys/syscall.h>

#define ZOR_EXPORT __attribute__((visibility("default")))

typedef long (*SyscallFunction)(long, ...);

static SyscallFunction realSyscall;

/* Resolved at load, so that a child sharing its parent's memory never runs the dynamic linker. */
__attribute__((constructor)) static void findRealSyscall(void) {
  void* found = dlsym(RTLD_NEXT, "syscall");
  memcpy(&realSyscall, &found, sizeof realSyscall);
}

ZOR_EXPORT long syscall(long number, ...) {
  va_list arguments;
  long a[6];
  int i;
  /* The C library's own syscall(2) reads six argument registers whatever the call takes; so does
   * this x86-64-only shim. */
  va_start(arguments, number);
  for (i = 0; i < 6; ++i) a[i] = va_arg(arguments, long);
  va_end(arguments);
  if (number == 444 || number == 445 || number == 446) {
    errno = ENOSYS;
    return -1;
  }
  return realSyscall(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}
