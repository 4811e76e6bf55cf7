#include "engine/support_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>

#include "engine/descriptor.h"
#include "engine/job_directory.h"
#include "engine/names.h"
#include "engine/statistics.h"
#include "engine/write_all.h"
#include "platform/sha256.h"

namespace tex_base {

const char kSupportManifestName[] = "zorsupport.lst";
const char kTreeDirectoryPrefix[] = "zortex-";

namespace {

const char kTreeSubdirectory[] = "tree";
// Staging attempts, in the parent and inside a tree's directory, end in a random suffix.
const char kStagingSuffix[] = ".new-XXXXXX";
const char kJobDirectoryPrefix[] = "job-";
const char kPartialPrefix[] = ".part-";
// Changes whenever the staged layout does, so that two library builds that stage differently
// never share a directory.
const char kLayoutVersion[] = "zortex staged tree 2\n";
// One support file (the LaTeX format is about 18 MB), and the tree as a whole.
const std::size_t kLargestSupportFile = std::size_t(256) << 20;
const std::size_t kLargestManifest = std::size_t(16) << 20;
const std::size_t kMostSupportFiles = 100000;
// TeX cannot make directories, so anything deeper than this was not made by us or TeX.
const int kDeepestRemoval = 16;
const std::size_t kCopyChunk = 1 << 20;
// A directory found gone right after it was locked (a sweep removed it) is looked for again
// this many times before the process stages a private one.
const int kAttempts = 4;
const std::size_t kDigestDigitsInName = 32;

std::vector<std::string> entriesOf(int directory) {
  std::vector<std::string> names;
  const int listFd = ::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listFd < 0) return names;
  DIR* listing = ::fdopendir(listFd);
  if (listing == nullptr) {
    ::close(listFd);
    return names;
  }
  while (struct dirent* entry = ::readdir(listing)) {
    const std::string name(entry->d_name);
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(listing);
  return names;
}

void removeTreeBelow(int parent, const std::string& name, int depth) {
  if (::unlinkat(parent, name.c_str(), 0) == 0 || errno == ENOENT) return;
  const int child = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (child < 0) return;
  // A read-only directory (the staged tree) must become writable for its entries to go.
  ::fchmod(child, 0700);
  if (depth > 0) {
    for (const std::string& entry : entriesOf(child)) removeTreeBelow(child, entry, depth - 1);
  }
  ::close(child);
  ::unlinkat(parent, name.c_str(), AT_REMOVEDIR);
}

bool startsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

int openDirectoryAt(int parent, const std::string& name) {
  return ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// A directory that this user may build on: its own or root's, and either writable by no one else
// or sticky (others may then add entries, but not rename or remove ours).
bool isTrustedParent(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  if (st.st_uid != ::geteuid() && st.st_uid != 0) return false;
  return (st.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (st.st_mode & S_ISVTX) != 0;
}

// A directory of this user that no one else can write to.
bool isOwnPrivateDirectory(int fd) {
  struct stat st;
  return ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
         (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Whether `name` in `parent` is still the directory open as `fd` (not removed, not replaced).
bool stillNamed(int parent, const std::string& name, int fd) {
  struct stat byName;
  struct stat byDescriptor;
  return ::fstatat(parent, name.c_str(), &byName, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &byDescriptor) == 0 &&
         byDescriptor.st_nlink > 0 && sameFile(byName, byDescriptor);
}

std::string pathJoin(const std::string& parent, const std::string& name) {
  return (parent == "/" ? std::string() : parent) + "/" + name;
}

// mkdtemp for `pattern` (ending in XXXXXX) in `parent`; the new name, or "" on failure.
std::string makeUniqueDirectory(const std::string& parent, const std::string& pattern) {
  std::string path = pathJoin(parent, pattern);
  std::vector<char> buffer(path.begin(), path.end());
  buffer.push_back('\0');
  if (::mkdtemp(buffer.data()) == nullptr) return std::string();
  path.assign(buffer.data());
  return path.substr(path.rfind('/') + 1);
}

// renameat that never replaces what is there (an empty directory would otherwise be replaced).
bool renameWithoutReplacing(int fromDir, const std::string& from, int toDir, const std::string& to) {
#ifdef SYS_renameat2
  const long rc = ::syscall(SYS_renameat2, fromDir, from.c_str(), toDir, to.c_str(), 1U /* RENAME_NOREPLACE */);
  if (rc == 0) return true;
  if (errno != ENOSYS && errno != EINVAL) return false;
#endif
  return ::renameat(fromDir, from.c_str(), toDir, to.c_str()) == 0;
}

// Reads the whole manifest through the opener; false when it serves none.
bool readManifest(FileOpener& opener, std::string* text) {
  std::unique_ptr<std::iostream> manifest(opener.openFile(kSupportManifestName, std::ios_base::in | std::ios_base::binary));
  if (!manifest) return false;
  std::streambuf* content = manifest->rdbuf();
  text->clear();
  if (content == nullptr) return true;
  char chunk[16384];
  for (;;) {
    const std::streamsize got = content->sgetn(chunk, sizeof chunk);
    if (got <= 0) break;
    text->append(chunk, static_cast<std::size_t>(got));
    if (text->size() > kLargestManifest) return false;
  }
  return true;
}

bool parseSize(const std::string& field, long long* size) {
  if (field.empty() || field.size() > 15) return false;
  long long value = 0;
  for (char c : field) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  *size = value;
  return true;
}

std::vector<SupportFile> manifestFiles(const std::string& text) {
  std::vector<SupportFile> files;
  std::set<std::string> seen;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line) && files.size() < kMostSupportFiles) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream fields(line);
    std::string path;
    std::string sizeField;
    if (!(fields >> path)) continue;
    long long size = -1;
    if (fields >> sizeField && !parseSize(sizeField, &size)) size = -1;
    // The opener serves files by name; the directories of the tree are its business.
    const std::string name = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
    if (name == kSupportManifestName || !isStageableName(name)) continue;
    if (seen.insert(name).second) files.push_back({name, size});
  }
  return files;
}

// Copies one file the opener serves into the directory open as `tree`, as `target`; false when
// the opener does not serve it, it is not of the listed size, or it cannot be written.
bool stageFile(FileOpener& opener, int tree, const SupportFile& file, const std::string& target) {
  std::unique_ptr<std::iostream> served(opener.openFile(file.name, std::ios_base::in | std::ios_base::binary));
  if (!served) return false;
  // An empty file comes as a stream in the failed state: still a file, with no bytes.
  std::streambuf* content = served->rdbuf();
  if (content == nullptr) return false;
  const int fd = ::openat(tree, target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0444);
  if (fd < 0) return false;
  std::vector<char> chunk(kCopyChunk);
  std::size_t total = 0;
  bool ok = true;
  for (;;) {
    const std::streamsize got = content->sgetn(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    if (got <= 0) break;
    total += static_cast<std::size_t>(got);
    if (total > kLargestSupportFile || !writeAll(fd, chunk.data(), static_cast<std::size_t>(got))) {
      ok = false;
      break;
    }
  }
  if (::close(fd) != 0) ok = false;
  if (file.size >= 0 && static_cast<long long>(total) != file.size) ok = false;
  if (!ok) ::unlinkat(tree, target.c_str(), 0);
  return ok;
}

// Whether `file` is in the directory open as `tree` as the manifest lists it.
bool fileIsIntact(int tree, const SupportFile& file) {
  struct stat st;
  return ::fstatat(tree, file.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
         (file.size < 0 || st.st_size == file.size);
}

// Stages every file into the new, empty directory open as `tree` and makes it read-only.
bool stageAllInto(FileOpener& opener, int tree, const std::vector<SupportFile>& files) {
  for (const SupportFile& file : files) {
    if (!stageFile(opener, tree, file, file.name)) return false;
  }
  return ::fchmod(tree, 0555) == 0;
}

// Stages the tree subdirectory inside the directory open as `directory` (of path `path`): under a
// temporary name, then renamed into place; another process that did the same first wins.
bool stageTreeSubdirectory(FileOpener& opener, int directory, const std::string& path,
                           const std::vector<SupportFile>& files) {
  const std::string temporary = makeUniqueDirectory(path, std::string(kTreeSubdirectory) + kStagingSuffix);
  if (temporary.empty()) return false;
  Descriptor tree(openDirectoryAt(directory, temporary));
  // Held while staging, so that a sweep can tell a live attempt from an abandoned one.
  bool ok = tree.valid() && ::flock(tree.get(), LOCK_EX) == 0 && stageAllInto(opener, tree.get(), files);
  countSupportTreeStaging();
  if (ok && !renameWithoutReplacing(directory, temporary, directory, kTreeSubdirectory)) {
    ok = errno == EEXIST || errno == ENOTEMPTY;
    removeTreeAt(directory, temporary);
    return ok;
  }
  if (!ok) removeTreeAt(directory, temporary);
  return ok;
}

// Puts back, in the tree open as `tree`, every file that is missing or not as listed. Repairers
// take turns by a lock on the tree directory; users never wait for it.
bool repairInPlace(FileOpener& opener, int tree, const std::vector<SupportFile>& files) {
  if (::flock(tree, LOCK_EX) != 0) return false;
  bool ok = ::fchmod(tree, 0700) == 0;
  bool repaired = false;
  for (const SupportFile& file : files) {
    if (!ok) break;
    if (fileIsIntact(tree, file)) continue;
    const std::string partial = std::string(kPartialPrefix) + file.name;
    ::unlinkat(tree, partial.c_str(), 0);
    ok = stageFile(opener, tree, file, partial) && ::renameat(tree, partial.c_str(), tree, file.name.c_str()) == 0;
    repaired = true;
  }
  if (::fchmod(tree, 0555) != 0) ok = false;
  if (repaired) countSupportTreeStaging();
  ::flock(tree, LOCK_UN);
  return ok;
}

struct Found {
  Descriptor directory;
  Descriptor tree;
  std::string path;
  bool shared = false;
};

// Uses the directory `name` in `parent` (path `parentPath`) once it is locked and checked, with
// its tree staged or repaired as needed. kRetry when it went away meanwhile, kForeign when it is
// not this user's private directory.
enum class Use { kUsed, kRetry, kForeign, kFailed };

Use useDirectory(FileOpener& opener, int parent, const std::string& parentPath, const std::string& name,
                 Descriptor directory, const std::vector<SupportFile>& files, Found* found) {
  if (!isOwnPrivateDirectory(directory.get())) return Use::kForeign;
  if (::flock(directory.get(), LOCK_SH) != 0) return Use::kFailed;
  // A sweep that held the lock before us has removed it by now.
  if (!stillNamed(parent, name, directory.get())) return Use::kRetry;
  const std::string path = pathJoin(parentPath, name);
  Descriptor tree(openDirectoryAt(directory.get(), kTreeSubdirectory));
  if (!tree.valid()) {
    if (errno != ENOENT || !stageTreeSubdirectory(opener, directory.get(), path, files)) return Use::kFailed;
    tree.reset(openDirectoryAt(directory.get(), kTreeSubdirectory));
    if (!tree.valid()) return Use::kFailed;
  }
  if (!isOwnPrivateDirectory(tree.get())) return Use::kForeign;
  for (const SupportFile& file : files) {
    if (fileIsIntact(tree.get(), file)) continue;
    if (!repairInPlace(opener, tree.get(), files)) return Use::kFailed;
    break;
  }
  found->directory = std::move(directory);
  found->tree = std::move(tree);
  found->path = path;
  return Use::kUsed;
}

// Stages a whole new directory under a temporary name in `parent`, holding it exclusively; its
// name, or "" on failure.
std::string stageNewDirectory(FileOpener& opener, int parent, const std::string& parentPath, const std::string& stem,
                              const std::vector<SupportFile>& files, Descriptor* held) {
  const std::string temporary = makeUniqueDirectory(parentPath, stem + kStagingSuffix);
  if (temporary.empty()) return std::string();
  Descriptor directory(openDirectoryAt(parent, temporary));
  bool ok = directory.valid() && ::flock(directory.get(), LOCK_EX) == 0 &&
            ::mkdirat(directory.get(), kTreeSubdirectory, 0700) == 0;
  if (ok) {
    Descriptor tree(openDirectoryAt(directory.get(), kTreeSubdirectory));
    ok = tree.valid() && stageAllInto(opener, tree.get(), files);
  }
  countSupportTreeStaging();
  if (!ok) {
    removeTreeAt(parent, temporary);
    return std::string();
  }
  *held = std::move(directory);
  return temporary;
}

// Finds or stages the shared directory `name`; false when this process must use a private one.
bool findShared(FileOpener& opener, int parent, const std::string& parentPath, const std::string& name,
                const std::vector<SupportFile>& files, Found* found) {
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    Descriptor directory(openDirectoryAt(parent, name));
    if (!directory.valid()) {
      // Anything there that is no directory (a file, a link) is someone else's.
      if (errno != ENOENT) return false;
      Descriptor staged;
      const std::string temporary = stageNewDirectory(opener, parent, parentPath, name, files, &staged);
      if (temporary.empty()) return false;
      if (!renameWithoutReplacing(parent, temporary, parent, name)) {
        // Another process was first: use its tree.
        removeTreeAt(parent, temporary);
        continue;
      }
      // Not atomic: a sweep may take it in between, which the check after locking notices.
      ::flock(staged.get(), LOCK_UN);
      directory = std::move(staged);
    }
    switch (useDirectory(opener, parent, parentPath, name, std::move(directory), files, found)) {
      case Use::kUsed:
        found->shared = true;
        return true;
      case Use::kRetry:
        continue;
      case Use::kForeign:
      case Use::kFailed:
        return false;
    }
  }
  return false;
}

bool stagePrivate(FileOpener& opener, int parent, const std::string& parentPath, const std::string& stem,
                  const std::vector<SupportFile>& files, Found* found) {
  Descriptor held;
  const std::string name = stageNewDirectory(opener, parent, parentPath, stem + "-private", files, &held);
  if (name.empty()) return false;
  // Shared, like any tree in use: a sweep then leaves it alone.
  ::flock(held.get(), LOCK_SH);
  found->tree.reset(openDirectoryAt(held.get(), kTreeSubdirectory));
  if (!found->tree.valid()) {
    removeTreeAt(parent, name);
    return false;
  }
  found->directory = std::move(held);
  found->path = pathJoin(parentPath, name);
  found->shared = false;
  return true;
}

// Finds, checks and if need be stages the tree for `opener`'s manifest.
StagedSupportTree* acquire(FileOpener& opener) {
  std::string manifest;
  if (!readManifest(opener, &manifest)) return nullptr;
  const std::vector<SupportFile> files = manifestFiles(manifest);
  const std::string digest = supportManifestDigest(manifest);
  const std::string name = sharedTreeName(digest);
  const std::string parentPath = stagingParentDirectory();
  Descriptor parent(::open(parentPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!parent.valid()) return nullptr;
  Found found;
  const bool shared = isTrustedParent(parent.get()) && findShared(opener, parent.get(), parentPath, name, files, &found);
  if (!shared && !stagePrivate(opener, parent.get(), parentPath, name, files, &found)) return nullptr;
  // Whatever no live process holds goes: other trees, abandoned attempts, job directories of
  // processes that ended without removing them.
  sweepUnusedTrees(parentPath);
  sweepUnusedJobDirectories(found.directory.get());
  std::unique_ptr<StagedSupportTree> tree(new StagedSupportTree);
  tree->processDirectory = found.path;
  tree->path = pathJoin(found.path, kTreeSubdirectory);
  tree->shared = found.shared;
  tree->manifestDigest = digest;
  tree->files = files;
  for (const SupportFile& file : files) tree->names.push_back(file.name);
  tree->descriptor = found.tree.release();
  tree->lockDescriptor = found.directory.release();
  return tree.release();
}

struct ProcessState {
  std::mutex mutex;
  // Published once complete; never freed (usable while the process exits and by runs under way
  // when a record is replaced).
  std::atomic<StagedSupportTree*> tree{nullptr};
  // Records replaced by a restaging, kept for the runs that may still hold them.
  std::vector<StagedSupportTree*> retired;
  std::atomic<pid_t> owner{0};
  std::atomic<void (*)()> beforeRemoval{nullptr};
};

ProcessState& state() {
  static ProcessState* s = new ProcessState;
  return *s;
}

// Called with the state's mutex held.
void publish(ProcessState& s, StagedSupportTree* tree) {
  StagedSupportTree* previous = s.tree.load();
  if (previous != nullptr && s.owner.load() == ::getpid()) s.retired.push_back(previous);
  s.owner.store(::getpid());
  s.tree.store(tree);
}

// At exit or unload: stops what uses the tree, and removes a private tree (a shared one stays
// for the next process; the lock goes with the process).
class ProcessDirectoryKeeper {
 public:
  ~ProcessDirectoryKeeper() {
    ProcessState& s = state();
    if (s.owner.load() != ::getpid()) return;
    if (void (*hook)() = s.beforeRemoval.load()) hook();
    StagedSupportTree* tree = s.tree.load();
    if (tree == nullptr || tree->shared) return;
    const std::string::size_type slash = tree->processDirectory.rfind('/');
    const std::string parent = slash == 0 ? std::string("/") : tree->processDirectory.substr(0, slash);
    const int parentFd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentFd < 0) return;
    removeTreeAt(parentFd, tree->processDirectory.substr(slash + 1));
    ::close(parentFd);
  }
};

ProcessDirectoryKeeper keeper;

int sweepEntries(int directory, const std::vector<std::string>& names) {
  int removed = 0;
  for (const std::string& name : names) {
    struct stat st;
    if (::fstatat(directory, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode) ||
        st.st_uid != ::geteuid()) {
      continue;
    }
    // Only what is plainly this user's own and no one else's to change.
    Descriptor entry(openDirectoryAt(directory, name));
    if (!entry.valid() || !isOwnPrivateDirectory(entry.get()) || ::flock(entry.get(), LOCK_EX | LOCK_NB) != 0) {
      continue;
    }
    if (!stillNamed(directory, name, entry.get())) continue;
    // Held until it is gone: whoever opens it meanwhile waits, then finds it removed.
    removeTreeAt(directory, name);
    ++removed;
  }
  return removed;
}

}  // namespace

std::string supportManifestDigest(const std::string& manifest) {
  return zor_platform::sha256Hex(std::string(kLayoutVersion) + manifest);
}

std::string sharedTreeName(const std::string& manifestDigest) {
  return std::string(kTreeDirectoryPrefix) + std::to_string(::geteuid()) + "-" +
         manifestDigest.substr(0, kDigestDigitsInName);
}

void removeTreeAt(int parent, const std::string& name) { removeTreeBelow(parent, name, kDeepestRemoval); }

int sweepUnusedTrees(const std::string& parent) {
  Descriptor parentFd(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!parentFd.valid()) return 0;
  const std::string mine = std::string(kTreeDirectoryPrefix) + std::to_string(::geteuid()) + "-";
  std::vector<std::string> candidates;
  for (const std::string& name : entriesOf(parentFd.get())) {
    if (startsWith(name, mine)) candidates.push_back(name);
  }
  return sweepEntries(parentFd.get(), candidates);
}

int sweepUnusedJobDirectories(int directory) {
  std::vector<std::string> candidates;
  const std::string abandonedTree = std::string(kTreeSubdirectory) + ".new-";
  for (const std::string& name : entriesOf(directory)) {
    if (startsWith(name, kJobDirectoryPrefix) || startsWith(name, abandonedTree)) candidates.push_back(name);
  }
  return sweepEntries(directory, candidates);
}

void setBeforeSupportTreeRemoval(void (*hook)()) { state().beforeRemoval.store(hook); }

const StagedSupportTree* currentSupportTree() {
  ProcessState& s = state();
  StagedSupportTree* tree = s.tree.load();
  return tree != nullptr && s.owner.load() == ::getpid() ? tree : nullptr;
}

const StagedSupportTree* stagedSupportTree(FileOpener& opener) {
  ProcessState& s = state();
  const pid_t pid = ::getpid();
  StagedSupportTree* tree = s.tree.load();
  if (tree != nullptr && s.owner.load() == pid) return tree;
  std::lock_guard<std::mutex> lock(s.mutex);
  tree = s.tree.load();
  if (tree != nullptr && s.owner.load() == pid) return tree;
  // A process forked from the one that found the tree looks for its own: a private tree of its
  // parent's may go at any time. This process's copy of the parent's record is of no further use
  // (the fork left one thread, and no engine of the parent's is used here).
  if (tree != nullptr) {
    s.tree.store(nullptr);
    s.retired.push_back(tree);
    for (StagedSupportTree* old : s.retired) {
      if (old->descriptor >= 0) ::close(old->descriptor);
      if (old->lockDescriptor >= 0) ::close(old->lockDescriptor);
      delete old;
    }
    s.retired.clear();
  }
  StagedSupportTree* fresh = acquire(opener);
  if (fresh == nullptr) return nullptr;
  publish(s, fresh);
  return fresh;
}

bool supportTreeIsIntact(const StagedSupportTree& tree) {
  struct stat byPath;
  struct stat byDescriptor;
  if (::stat(tree.processDirectory.c_str(), &byPath) != 0 || ::fstat(tree.lockDescriptor, &byDescriptor) != 0 ||
      !sameFile(byPath, byDescriptor) || byDescriptor.st_nlink == 0) {
    return false;
  }
  if (!stillNamed(tree.lockDescriptor, kTreeSubdirectory, tree.descriptor)) return false;
  for (const SupportFile& file : tree.files) {
    if (!fileIsIntact(tree.descriptor, file)) return false;
  }
  return true;
}

const StagedSupportTree* restageSupportTree(FileOpener& opener, const StagedSupportTree* damaged) {
  ProcessState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  StagedSupportTree* current = s.tree.load();
  if (s.owner.load() == ::getpid() && current != nullptr && current != damaged && supportTreeIsIntact(*current)) {
    return current;
  }
  if (damaged != nullptr) {
    struct stat byPath;
    struct stat byDescriptor;
    const bool inPlace = ::stat(damaged->processDirectory.c_str(), &byPath) == 0 &&
                         ::fstat(damaged->lockDescriptor, &byDescriptor) == 0 && sameFile(byPath, byDescriptor) &&
                         byDescriptor.st_nlink > 0 &&
                         stillNamed(damaged->lockDescriptor, kTreeSubdirectory, damaged->descriptor);
    if (inPlace && repairInPlace(opener, damaged->descriptor, damaged->files) && supportTreeIsIntact(*damaged)) {
      return damaged;
    }
  }
  // Its directories are gone or replaced: found or staged again from the start. The old record
  // stays for runs that still hold it.
  StagedSupportTree* fresh = acquire(opener);
  if (fresh == nullptr) return nullptr;
  publish(s, fresh);
  return fresh;
}

}  // namespace tex_base
