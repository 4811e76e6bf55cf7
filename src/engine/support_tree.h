#ifndef ZOR_ENGINE_SUPPORT_TREE_H
#define ZOR_ENGINE_SUPPORT_TREE_H

#include <string>
#include <vector>

#include "platform/tex_engine.h"

namespace tex_base {

// The file of the support tree that lists every file in it, one a line: its path in the tree,
// optionally followed by blanks, its size in bytes and its SHA-256, as the tree's build wrote
// them. The engine reads it through the file opener like any other support file.
extern const char kSupportManifestName[];

// Every directory the engine makes directly under the staging parent starts with this.
extern const char kTreeDirectoryPrefix[];

// One file the manifest lists: its plain name and its size (-1 where the manifest gives none).
struct SupportFile {
  std::string name;
  long long size;
};

// The staged support files: a read-only directory `path` (files 0444, directory 0555) holding
// every file of the manifest as the file opener served it, inside `processDirectory`, where the
// job directories of this process are made too.
//
// The directory is shared by every process of one user and one support tree: it is named from
// the manifest's digest and the user ("zortex-<uid>-<digest>") under XDG_RUNTIME_DIR when that is
// set, else TMPDIR. It is made once, atomically (staged under a temporary name, then renamed),
// and used only once the library has checked that it and its parent belong to this user (a
// parent may also be root's) and that no one else can write to them (a parent that others may
// write must be sticky). A name that fails these checks is not used: the process then stages a
// private directory of its own (`shared` false), which is never a failure.
//
// Liveness is a lock, not a name: every process holds flock(LOCK_SH) on the directory for as
// long as it uses it, every job directory holds LOCK_EX on itself, and a sweep removes only what
// it can lock LOCK_EX|LOCK_NB (trees of other support trees or of no live process, job
// directories of processes that are gone). That holds across PID namespaces and pid reuse, and
// against cleaners of temporary directories that respect such locks (systemd-tmpfiles skips a
// locked directory).
struct StagedSupportTree {
  std::string processDirectory;
  std::string path;
  int descriptor;      // of `path`
  int lockDescriptor;  // of `processDirectory`, holding LOCK_SH
  bool shared;
  std::string manifestDigest;  // 64 hexadecimal digits
  std::vector<std::string> names;
  std::vector<SupportFile> files;
};

// The process's staged tree, found or staged on the first call through `opener`: the manifest,
// then every plain file name it lists. Null when staging failed (a listed file the opener does
// not serve, or one of another size than listed, fails it: a shared tree must be whole); the
// next call tries again. Thread-safe. Records are never freed, so a record stays usable by runs
// still under way after restageSupportTree() replaced it.
const StagedSupportTree* stagedSupportTree(FileOpener& opener);

// The record stagedSupportTree() would return now without staging, or null (for tests).
const StagedSupportTree* currentSupportTree();

// Whether the tree is as its manifest lists it: its directories still where they were, every
// listed file there as a regular file of the listed size.
bool supportTreeIsIntact(const StagedSupportTree& tree);

// After `damaged` was found damaged: stages what is missing or wrong again (in place when its
// directories are still there, else as a whole), and returns the record to use from now on, or
// null when that failed.
const StagedSupportTree* restageSupportTree(FileOpener& opener, const StagedSupportTree* damaged);

// The digest that names a tree staged from `manifest` (the manifest's bytes, with the layout's
// version), as 64 hexadecimal digits.
std::string supportManifestDigest(const std::string& manifest);
// "zortex-<uid>-<first 32 digits of the digest>".
std::string sharedTreeName(const std::string& manifestDigest);

// Removes, under `parent`, the engine's directories of this user that no process holds (trees
// and staging attempts); a tree held by anyone stays. Returns how many it removed.
int sweepUnusedTrees(const std::string& parent);
// Removes the job directories in the directory open as `directory` that no process holds.
int sweepUnusedJobDirectories(int directory);

// Called once, before the process's directories go at exit, by whoever keeps processes that
// use them (the engines started ahead of time).
void setBeforeSupportTreeRemoval(void (*hook)());

// Removes `name` in the directory open as `parent`, with everything below it, making read-only
// directories writable first; links are removed, never followed.
void removeTreeAt(int parent, const std::string& name);

}  // namespace tex_base

#endif
