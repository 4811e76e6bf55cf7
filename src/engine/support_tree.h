#ifndef ZOR_ENGINE_SUPPORT_TREE_H
#define ZOR_ENGINE_SUPPORT_TREE_H

#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/tex_engine.h"

namespace tex_base {

// The file of the support tree that lists every file in it, one path per line, as the tree's
// build wrote it. The engine reads it through the file opener like any other support file.
extern const char kSupportManifestName[];

// Every directory of this process is named "<prefix><pid>-<start time>", so that a later process
// can tell whether its owner is still running.
extern const char kProcessDirectoryPrefix[];

// The support files of this process, staged once: a private read-only directory (files 0444,
// directory 0555) under the process directory, holding every file of the manifest as the file
// opener served it. Requests make their own directories beside it. The whole process directory
// is removed when the process exits or the library is unloaded.
struct StagedSupportTree {
  std::string processDirectory;
  std::string path;
  int descriptor;
  std::vector<std::string> names;
};

// The process's staged tree, staged on the first call through `opener`: the manifest, then
// every plain file name it lists (a name the opener does not serve is skipped, since TeX could
// not have it either). Null when staging failed; the next call tries again. Thread-safe.
const StagedSupportTree* stagedSupportTree(FileOpener& opener);

// Called once, before the process directory goes at exit, by whoever keeps processes that use
// it (the engines started ahead of time).
void setBeforeSupportTreeRemoval(void (*hook)());

// The start time of process `pid` in clock ticks since boot (field 22 of /proc/<pid>/stat), or
// 0 when there is no such process.
unsigned long long processStartTime(pid_t pid);

// "<prefix><pid>-<start>", and the reverse; false when `name` is not of that form.
std::string processDirectoryName(pid_t pid, unsigned long long startTime);
bool parseProcessDirectoryName(const std::string& name, pid_t* pid, unsigned long long* startTime);

// Removes the process directories under `parent` that belong to this user and whose process is
// gone (no such pid, or one started at another time). Returns how many it removed.
int removeOrphanedProcessDirectories(const std::string& parent);

// Removes `name` in the directory open as `parent`, with everything below it, making read-only
// directories writable first; links are removed, never followed.
void removeTreeAt(int parent, const std::string& name);

}  // namespace tex_base

#endif
