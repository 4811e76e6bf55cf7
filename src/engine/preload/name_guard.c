/* The name guard: preloaded into every pdfTeX the library runs, so that no name a label writes
 * reaches a file outside the run's staged tree and its own directory, whether or not the kernel
 * confines the process.
 *
 * First gate: kpathsea's lookups, which pdfTeX calls with the names a label wrote (\input,
 * \openin, fonts, \pdffilesize, \pdffilemoddate, \pdfmdfivesum, \pdffiledump, ...). A name that
 * is absolute, climbs with "..", or holds '$' or '~' is not found, before kpathsea expands it.
 * Second gate: the C library's calls that open, inspect or change a file by name, made by pdfTeX
 * and the libraries it links. A path outside the run's directories does not exist for them.
 * Both answer a refused name exactly as a missing file, so that nothing tells the two apart.
 *
 * The run's directories come from ZOR_NAME_GUARD_ROOTS (absolute, ':'-separated), set by the
 * library in pdfTeX's environment; without it no absolute path passes. Written in C: it must not
 * bring a C++ runtime into pdfTeX, and it is loaded before anything else of pdfTeX's. */

#define _GNU_SOURCE

#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "engine/preload/name_rules.h"

#define ZOR_EXPORT __attribute__((visibility("default")))

static const char kRootsVariable[] = "ZOR_NAME_GUARD_ROOTS";

/* The program as execve named it: kpathsea inspects it and the directories above it. */
static const char* programPath(void) { return (const char*)getauxval(AT_EXECFN); }

static int refused(void) {
  errno = ENOENT;
  return 0;
}

/* 1 when `path` may reach the C library; else errno is ENOENT. */
static int mayOpen(const char* path) {
  return zor_path_allowed(path, getenv(kRootsVariable), NULL, 0) ? 1 : refused();
}

static int mayInspect(const char* path) {
  return zor_path_allowed(path, getenv(kRootsVariable), programPath(), 1) ? 1 : refused();
}

/* Relative to a directory descriptor other than the working directory: that descriptor came
 * through this guard, so only climbing out of it is refused. */
static int mayOpenAt(int directory, const char* path) {
  if (directory != AT_FDCWD && path != NULL && path[0] != '/') return zor_climbs(path) ? refused() : 1;
  return mayOpen(path);
}

static int mayInspectAt(int directory, const char* path) {
  if (directory != AT_FDCWD && path != NULL && path[0] != '/') return zor_climbs(path) ? refused() : 1;
  return mayInspect(path);
}

/* The next definition of `name` after this object's: the C library's or kpathsea's. */
static void* next(const char* name) {
  void* found = dlsym(RTLD_NEXT, name);
  if (found == NULL) errno = ENOSYS;
  return found;
}

/* The next definition as a function pointer, looked up once (memcpy: ISO C has no conversion
 * from an object pointer to a function pointer). */
#define ZOR_NEXT(type, name, variable)                                 \
  static __typeof__(type) variable##Found_;                            \
  __typeof__(type) variable = __atomic_load_n(&variable##Found_, __ATOMIC_RELAXED); \
  if (variable == NULL) {                                              \
    void* symbol_ = next(name);                                        \
    memcpy(&variable, &symbol_, sizeof variable);                      \
    __atomic_store_n(&variable##Found_, variable, __ATOMIC_RELAXED);   \
  }

/* ---- kpathsea: the names as the label wrote them ---- */

ZOR_EXPORT char* kpse_find_file(const char* name, int format, int mustExist) {
  ZOR_NEXT(char* (*)(const char*, int, int), "kpse_find_file", real);
  if (!zor_label_name_allowed(name) || real == NULL) return NULL;
  return real(name, format, mustExist);
}

ZOR_EXPORT char** kpse_find_file_generic(const char* name, int format, int mustExist, int all) {
  ZOR_NEXT(char** (*)(const char*, int, int, int), "kpse_find_file_generic", real);
  if (!zor_label_name_allowed(name) || real == NULL) {
    /* What kpathsea returns for nothing found, whether one or all were asked for: a list
     * holding only its end. */
    return (char**)calloc(1, sizeof(char*));
  }
  return real(name, format, mustExist, all);
}

ZOR_EXPORT char* kpse_find_glyph(const char* name, unsigned dpi, int format, void* glyphFile) {
  ZOR_NEXT(char* (*)(const char*, unsigned, int, void*), "kpse_find_glyph", real);
  if (!zor_label_name_allowed(name) || real == NULL) return NULL;
  return real(name, dpi, format, glyphFile);
}

/* ---- the C library: opening ---- */

static mode_t modeArgument(int flags, va_list arguments) {
  return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? (mode_t)va_arg(arguments, int) : 0;
}

ZOR_EXPORT int open(const char* path, int flags, ...) {
  va_list arguments;
  mode_t mode;
  ZOR_NEXT(int (*)(const char*, int, ...), "open", real);
  va_start(arguments, flags);
  mode = modeArgument(flags, arguments);
  va_end(arguments);
  if (!mayOpen(path) || real == NULL) return -1;
  return real(path, flags, mode);
}

ZOR_EXPORT int open64(const char* path, int flags, ...) {
  va_list arguments;
  mode_t mode;
  ZOR_NEXT(int (*)(const char*, int, ...), "open64", real);
  va_start(arguments, flags);
  mode = modeArgument(flags, arguments);
  va_end(arguments);
  if (!mayOpen(path) || real == NULL) return -1;
  return real(path, flags, mode);
}

ZOR_EXPORT int openat(int directory, const char* path, int flags, ...) {
  va_list arguments;
  mode_t mode;
  ZOR_NEXT(int (*)(int, const char*, int, ...), "openat", real);
  va_start(arguments, flags);
  mode = modeArgument(flags, arguments);
  va_end(arguments);
  if (!mayOpenAt(directory, path) || real == NULL) return -1;
  return real(directory, path, flags, mode);
}

ZOR_EXPORT int openat64(int directory, const char* path, int flags, ...) {
  va_list arguments;
  mode_t mode;
  ZOR_NEXT(int (*)(int, const char*, int, ...), "openat64", real);
  va_start(arguments, flags);
  mode = modeArgument(flags, arguments);
  va_end(arguments);
  if (!mayOpenAt(directory, path) || real == NULL) return -1;
  return real(directory, path, flags, mode);
}

/* What _FORTIFY_SOURCE builds call instead of open and openat. */
ZOR_EXPORT int __open_2(const char* path, int flags) {
  ZOR_NEXT(int (*)(const char*, int), "__open_2", real);
  if (!mayOpen(path) || real == NULL) return -1;
  return real(path, flags);
}

ZOR_EXPORT int __open64_2(const char* path, int flags) {
  ZOR_NEXT(int (*)(const char*, int), "__open64_2", real);
  if (!mayOpen(path) || real == NULL) return -1;
  return real(path, flags);
}

ZOR_EXPORT int __openat_2(int directory, const char* path, int flags) {
  ZOR_NEXT(int (*)(int, const char*, int), "__openat_2", real);
  if (!mayOpenAt(directory, path) || real == NULL) return -1;
  return real(directory, path, flags);
}

ZOR_EXPORT int __openat64_2(int directory, const char* path, int flags) {
  ZOR_NEXT(int (*)(int, const char*, int), "__openat64_2", real);
  if (!mayOpenAt(directory, path) || real == NULL) return -1;
  return real(directory, path, flags);
}

ZOR_EXPORT int creat(const char* path, mode_t mode) {
  ZOR_NEXT(int (*)(const char*, mode_t), "creat", real);
  if (!mayOpen(path) || real == NULL) return -1;
  return real(path, mode);
}

ZOR_EXPORT int creat64(const char* path, mode_t mode) {
  ZOR_NEXT(int (*)(const char*, mode_t), "creat64", real);
  if (!mayOpen(path) || real == NULL) return -1;
  return real(path, mode);
}

ZOR_EXPORT FILE* fopen(const char* path, const char* mode) {
  ZOR_NEXT(FILE* (*)(const char*, const char*), "fopen", real);
  if (!mayOpen(path) || real == NULL) return NULL;
  return real(path, mode);
}

ZOR_EXPORT FILE* fopen64(const char* path, const char* mode) {
  ZOR_NEXT(FILE* (*)(const char*, const char*), "fopen64", real);
  if (!mayOpen(path) || real == NULL) return NULL;
  return real(path, mode);
}

ZOR_EXPORT FILE* freopen(const char* path, const char* mode, FILE* stream) {
  ZOR_NEXT(FILE* (*)(const char*, const char*, FILE*), "freopen", real);
  /* A null path reopens the stream's own file, which passed this guard when it was opened. */
  if ((path != NULL && !mayOpen(path)) || real == NULL) return NULL;
  return real(path, mode, stream);
}

ZOR_EXPORT FILE* freopen64(const char* path, const char* mode, FILE* stream) {
  ZOR_NEXT(FILE* (*)(const char*, const char*, FILE*), "freopen64", real);
  if ((path != NULL && !mayOpen(path)) || real == NULL) return NULL;
  return real(path, mode, stream);
}

ZOR_EXPORT DIR* opendir(const char* path) {
  ZOR_NEXT(DIR* (*)(const char*), "opendir", real);
  if (!mayOpen(path) || real == NULL) return NULL;
  return real(path);
}

ZOR_EXPORT int truncate(const char* path, off_t length) {
  ZOR_NEXT(int (*)(const char*, off_t), "truncate", real);
  if (!mayOpen(path) || real == NULL) return -1;
  return real(path, length);
}

ZOR_EXPORT int truncate64(const char* path, off64_t length) {
  ZOR_NEXT(int (*)(const char*, off64_t), "truncate64", real);
  if (!mayOpen(path) || real == NULL) return -1;
  return real(path, length);
}

/* ---- the C library: a file's metadata ---- */

ZOR_EXPORT int stat(const char* path, struct stat* st) {
  ZOR_NEXT(int (*)(const char*, struct stat*), "stat", real);
  if (!mayInspect(path) || real == NULL) return -1;
  return real(path, st);
}

ZOR_EXPORT int stat64(const char* path, struct stat64* st) {
  ZOR_NEXT(int (*)(const char*, struct stat64*), "stat64", real);
  if (!mayInspect(path) || real == NULL) return -1;
  return real(path, st);
}

ZOR_EXPORT int lstat(const char* path, struct stat* st) {
  ZOR_NEXT(int (*)(const char*, struct stat*), "lstat", real);
  if (!mayInspect(path) || real == NULL) return -1;
  return real(path, st);
}

ZOR_EXPORT int lstat64(const char* path, struct stat64* st) {
  ZOR_NEXT(int (*)(const char*, struct stat64*), "lstat64", real);
  if (!mayInspect(path) || real == NULL) return -1;
  return real(path, st);
}

ZOR_EXPORT int fstatat(int directory, const char* path, struct stat* st, int flags) {
  ZOR_NEXT(int (*)(int, const char*, struct stat*, int), "fstatat", real);
  if (!mayInspectAt(directory, path) || real == NULL) return -1;
  return real(directory, path, st, flags);
}

ZOR_EXPORT int fstatat64(int directory, const char* path, struct stat64* st, int flags) {
  ZOR_NEXT(int (*)(int, const char*, struct stat64*, int), "fstatat64", real);
  if (!mayInspectAt(directory, path) || real == NULL) return -1;
  return real(directory, path, st, flags);
}

ZOR_EXPORT int statx(int directory, const char* path, int flags, unsigned mask, struct statx* st) {
  ZOR_NEXT(int (*)(int, const char*, int, unsigned, struct statx*), "statx", real);
  if (!mayInspectAt(directory, path) || real == NULL) return -1;
  return real(directory, path, flags, mask, st);
}

ZOR_EXPORT int access(const char* path, int mode) {
  ZOR_NEXT(int (*)(const char*, int), "access", real);
  if (!mayInspect(path) || real == NULL) return -1;
  return real(path, mode);
}

ZOR_EXPORT int faccessat(int directory, const char* path, int mode, int flags) {
  ZOR_NEXT(int (*)(int, const char*, int, int), "faccessat", real);
  if (!mayInspectAt(directory, path) || real == NULL) return -1;
  return real(directory, path, mode, flags);
}

ZOR_EXPORT int euidaccess(const char* path, int mode) {
  ZOR_NEXT(int (*)(const char*, int), "euidaccess", real);
  if (!mayInspect(path) || real == NULL) return -1;
  return real(path, mode);
}

ZOR_EXPORT int eaccess(const char* path, int mode) {
  ZOR_NEXT(int (*)(const char*, int), "eaccess", real);
  if (!mayInspect(path) || real == NULL) return -1;
  return real(path, mode);
}

ZOR_EXPORT ssize_t readlink(const char* path, char* buffer, size_t size) {
  ZOR_NEXT(ssize_t (*)(const char*, char*, size_t), "readlink", real);
  if (!mayInspect(path) || real == NULL) return -1;
  return real(path, buffer, size);
}

ZOR_EXPORT ssize_t readlinkat(int directory, const char* path, char* buffer, size_t size) {
  ZOR_NEXT(ssize_t (*)(int, const char*, char*, size_t), "readlinkat", real);
  if (!mayInspectAt(directory, path) || real == NULL) return -1;
  return real(directory, path, buffer, size);
}

ZOR_EXPORT char* realpath(const char* path, char* resolved) {
  ZOR_NEXT(char* (*)(const char*, char*), "realpath", real);
  if (!mayInspect(path) || real == NULL) return NULL;
  return real(path, resolved);
}

ZOR_EXPORT char* canonicalize_file_name(const char* path) {
  ZOR_NEXT(char* (*)(const char*), "canonicalize_file_name", real);
  if (!mayInspect(path) || real == NULL) return NULL;
  return real(path);
}

/* ---- the C library: changing the file system ---- */

ZOR_EXPORT int mkdir(const char* path, mode_t mode) {
  ZOR_NEXT(int (*)(const char*, mode_t), "mkdir", real);
  if (!mayOpen(path) || real == NULL) return -1;
  return real(path, mode);
}

ZOR_EXPORT int mkdirat(int directory, const char* path, mode_t mode) {
  ZOR_NEXT(int (*)(int, const char*, mode_t), "mkdirat", real);
  if (!mayOpenAt(directory, path) || real == NULL) return -1;
  return real(directory, path, mode);
}

ZOR_EXPORT int unlink(const char* path) {
  ZOR_NEXT(int (*)(const char*), "unlink", real);
  if (!mayOpen(path) || real == NULL) return -1;
  return real(path);
}

ZOR_EXPORT int unlinkat(int directory, const char* path, int flags) {
  ZOR_NEXT(int (*)(int, const char*, int), "unlinkat", real);
  if (!mayOpenAt(directory, path) || real == NULL) return -1;
  return real(directory, path, flags);
}

ZOR_EXPORT int rmdir(const char* path) {
  ZOR_NEXT(int (*)(const char*), "rmdir", real);
  if (!mayOpen(path) || real == NULL) return -1;
  return real(path);
}

ZOR_EXPORT int remove(const char* path) {
  ZOR_NEXT(int (*)(const char*), "remove", real);
  if (!mayOpen(path) || real == NULL) return -1;
  return real(path);
}

ZOR_EXPORT int rename(const char* from, const char* to) {
  ZOR_NEXT(int (*)(const char*, const char*), "rename", real);
  if (!mayOpen(from) || !mayOpen(to) || real == NULL) return -1;
  return real(from, to);
}

ZOR_EXPORT int renameat(int fromDirectory, const char* from, int toDirectory, const char* to) {
  ZOR_NEXT(int (*)(int, const char*, int, const char*), "renameat", real);
  if (!mayOpenAt(fromDirectory, from) || !mayOpenAt(toDirectory, to) || real == NULL) return -1;
  return real(fromDirectory, from, toDirectory, to);
}

ZOR_EXPORT int chdir(const char* path) {
  ZOR_NEXT(int (*)(const char*), "chdir", real);
  if (!mayOpen(path) || real == NULL) return -1;
  return real(path);
}

/* ---- no commands at all ---- */

ZOR_EXPORT FILE* popen(const char* command, const char* mode) {
  (void)command;
  (void)mode;
  errno = EPERM;
  return NULL;
}

ZOR_EXPORT int system(const char* command) {
  /* system(NULL) asks whether a shell is there: there is none. */
  if (command == NULL) return 0;
  errno = EPERM;
  return -1;
}
