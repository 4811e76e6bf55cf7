#ifndef ZOR_ENGINE_PRELOAD_NAME_RULES_H
#define ZOR_ENGINE_PRELOAD_NAME_RULES_H

/* Which names a confined pdfTeX may look up, and which paths may reach the C library. Shared by
 * the name guard preloaded into pdfTeX (C, no C++ runtime) and the library's tests.
 *
 * Two gates:
 *  - A name as the label wrote it (before kpathsea expands anything) must be relative, must not
 *    climb with a ".." component, and must hold no '$' or '~' (kpathsea's variable and home
 *    expansions, which turn a harmless-looking name into any path of the machine).
 *  - A path that reaches the C library must be relative without a ".." component (the working
 *    directory is the run's own), or absolute and at or below one of the run's directories.
 *    Questions about a file's metadata may also name the program and the directories above it,
 *    which kpathsea inspects to find its own place; they hold nothing a label does not know.
 * Everything else is answered as if the file did not exist, whether it does or not. */

#include <stddef.h>

#ifdef __cplusplus
#define ZOR_NAME_RULES_INLINE inline
#else
#define ZOR_NAME_RULES_INLINE static inline
#endif

/* The next component of the path between *at and end, skipping separators and "." components.
 * 0 at the end. */
ZOR_NAME_RULES_INLINE int zor_next_component(const char** at, const char* end, const char** start, size_t* length) {
  for (;;) {
    while (*at < end && **at == '/') ++*at;
    if (*at >= end) return 0;
    *start = *at;
    while (*at < end && **at != '/') ++*at;
    *length = (size_t)(*at - *start);
    if (*length == 1 && (*start)[0] == '.') continue;
    return 1;
  }
}

ZOR_NAME_RULES_INLINE const char* zor_end_of(const char* text, char stop) {
  while (*text != '\0' && *text != stop) ++text;
  return text;
}

ZOR_NAME_RULES_INLINE int zor_climbs(const char* path) {
  const char* at = path;
  const char* end = zor_end_of(path, '\0');
  const char* start;
  size_t length;
  while (zor_next_component(&at, end, &start, &length)) {
    if (length == 2 && start[0] == '.' && start[1] == '.') return 1;
  }
  return 0;
}

/* Whether the components of [prefix, prefixEnd) are the first components of [path, pathEnd). */
ZOR_NAME_RULES_INLINE int zor_starts_with_components(const char* path, const char* pathEnd, const char* prefix,
                                                     const char* prefixEnd) {
  const char* p = path;
  const char* q = prefix;
  const char* ps;
  const char* qs;
  size_t pl;
  size_t ql;
  size_t i;
  while (zor_next_component(&q, prefixEnd, &qs, &ql)) {
    if (!zor_next_component(&p, pathEnd, &ps, &pl) || pl != ql) return 0;
    for (i = 0; i < ql; ++i) {
      if (ps[i] != qs[i]) return 0;
    }
  }
  return 1;
}

/* The gate for a name a label wrote: 1 when it may be looked up. */
ZOR_NAME_RULES_INLINE int zor_label_name_allowed(const char* name) {
  const char* c;
  if (name == NULL || name[0] == '/') return 0;
  for (c = name; *c != '\0'; ++c) {
    if (*c == '$' || *c == '~') return 0;
  }
  return !zor_climbs(name);
}

/* The gate for a path on its way to the C library: 1 when it may pass. `roots` lists the run's
 * directories, absolute and separated by ':' (null: none); `program` is the running program's
 * absolute path, whose ancestors a metadata question (`metadata` 1) may name (null: none). */
ZOR_NAME_RULES_INLINE int zor_path_allowed(const char* path, const char* roots, const char* program, int metadata) {
  const char* pathEnd;
  if (path == NULL || zor_climbs(path)) return 0;
  if (path[0] != '/') return 1;
  pathEnd = zor_end_of(path, '\0');
  while (roots != NULL && *roots != '\0') {
    const char* rootEnd = zor_end_of(roots, ':');
    /* A root that is not absolute, that climbs or that names the root directory itself is no
     * root: it could stand for anything. */
    if (roots[0] == '/') {
      int rootClimbs = 0;
      int rootComponents = 0;
      const char* at = roots;
      const char* start;
      size_t length;
      while (zor_next_component(&at, rootEnd, &start, &length)) {
        ++rootComponents;
        if (length == 2 && start[0] == '.' && start[1] == '.') rootClimbs = 1;
      }
      if (!rootClimbs && rootComponents > 0 && zor_starts_with_components(path, pathEnd, roots, rootEnd)) return 1;
    }
    roots = *rootEnd == ':' ? rootEnd + 1 : rootEnd;
  }
  /* The program and the directories above it: the path is a leading part of the program's. */
  if (metadata && program != NULL && program[0] == '/' && !zor_climbs(program)) {
    return zor_starts_with_components(program, zor_end_of(program, '\0'), path, pathEnd);
  }
  return 0;
}

#undef ZOR_NAME_RULES_INLINE

#endif
