#include "engine/support_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>

#include "engine/names.h"
#include "engine/job_directory.h"
#include "engine/write_all.h"

namespace tex_base {

const char kSupportManifestName[] = "zorsupport.lst";
const char kProcessDirectoryPrefix[] = "zortex-";

namespace {

const char kTreeSubdirectory[] = "tree";
// One support file (the LaTeX format is about 18 MB), and the tree as a whole.
const std::size_t kLargestSupportFile = std::size_t(256) << 20;
const std::size_t kMostSupportFiles = 100000;
// TeX cannot make directories, so anything deeper than this was not made by us or TeX.
const int kDeepestRemoval = 16;
const std::size_t kCopyChunk = 1 << 20;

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

// Copies one file the opener serves into the tree; false when it cannot be written (a name the
// opener does not serve is not an error: `*served` says whether it did).
bool stageFile(FileOpener& opener, int tree, const std::string& name, bool* served) {
  std::unique_ptr<std::iostream> file(opener.openFile(name, std::ios_base::in | std::ios_base::binary));
  *served = file != nullptr;
  if (!file) return true;
  // An empty file comes as a stream in the failed state: still a file, with no bytes.
  std::streambuf* content = file->rdbuf();
  if (content == nullptr) return false;
  const int fd = ::openat(tree, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0444);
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
  return ok;
}

std::vector<std::string> manifestNames(FileOpener& opener, bool* found) {
  std::vector<std::string> names;
  std::unique_ptr<std::iostream> manifest(opener.openFile(kSupportManifestName, std::ios_base::in));
  *found = manifest != nullptr;
  if (!manifest) return names;
  std::set<std::string> seen;
  std::string line;
  while (std::getline(*manifest, line) && names.size() < kMostSupportFiles) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The opener serves files by name; the directories of the tree are its business.
    const std::string name = line.substr(line.rfind('/') == std::string::npos ? 0 : line.rfind('/') + 1);
    if (name == kSupportManifestName || !isStageableName(name)) continue;
    if (seen.insert(name).second) names.push_back(name);
  }
  return names;
}

struct ProcessState {
  std::mutex mutex;
  // Published once complete; never freed (usable while the process exits).
  std::atomic<StagedSupportTree*> tree{nullptr};
  std::atomic<pid_t> owner{0};
  std::atomic<void (*)()> beforeRemoval{nullptr};
};

ProcessState& state() {
  static ProcessState* s = new ProcessState;
  return *s;
}

bool stage(FileOpener& opener, StagedSupportTree* tree) {
  const std::string parent = stagingParentDirectory();
  removeOrphanedProcessDirectories(parent);
  const pid_t pid = ::getpid();
  const std::string name = processDirectoryName(pid, processStartTime(pid));
  tree->processDirectory = (parent == "/" ? std::string() : parent) + "/" + name;
  tree->path = tree->processDirectory + "/" + kTreeSubdirectory;
  const int parentFd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parentFd < 0) return false;
  // Left by an earlier attempt of this process that failed half-way.
  removeTreeAt(parentFd, name);
  bool ok = ::mkdirat(parentFd, name.c_str(), 0700) == 0;
  const int processFd = ok ? ::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC) : -1;
  ok = processFd >= 0 && ::mkdirat(processFd, kTreeSubdirectory, 0700) == 0;
  tree->descriptor =
      ok ? ::openat(processFd, kTreeSubdirectory, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC) : -1;
  ok = tree->descriptor >= 0;
  bool manifestFound = false;
  std::vector<std::string> names = ok ? manifestNames(opener, &manifestFound) : std::vector<std::string>();
  ok = ok && manifestFound;
  for (const std::string& file : names) {
    if (!ok) break;
    bool served = false;
    ok = stageFile(opener, tree->descriptor, file, &served);
    if (ok && served) tree->names.push_back(file);
  }
  ok = ok && ::fchmod(tree->descriptor, 0555) == 0;
  if (processFd >= 0) ::close(processFd);
  if (!ok) {
    if (tree->descriptor >= 0) ::close(tree->descriptor);
    tree->descriptor = -1;
    removeTreeAt(parentFd, name);
  }
  ::close(parentFd);
  return ok;
}

// Removes this process's directory when the process exits or the library is unloaded; a child
// the host forked leaves its parent's directory alone.
class ProcessDirectoryKeeper {
 public:
  ~ProcessDirectoryKeeper() {
    ProcessState& s = state();
    if (s.owner.load() != ::getpid()) return;
    if (void (*hook)() = s.beforeRemoval.load()) hook();
    StagedSupportTree* tree = s.tree.load();
    if (tree == nullptr) return;
    const std::string::size_type slash = tree->processDirectory.rfind('/');
    const std::string parent = slash == 0 ? std::string("/") : tree->processDirectory.substr(0, slash);
    const int parentFd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentFd < 0) return;
    removeTreeAt(parentFd, tree->processDirectory.substr(slash + 1));
    ::close(parentFd);
  }
};

ProcessDirectoryKeeper keeper;

}  // namespace

void removeTreeAt(int parent, const std::string& name) { removeTreeBelow(parent, name, kDeepestRemoval); }

unsigned long long processStartTime(pid_t pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/stat";
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char buffer[1024];
  const ssize_t got = ::read(fd, buffer, sizeof buffer - 1);
  ::close(fd);
  if (got <= 0) return 0;
  const std::string text(buffer, static_cast<std::size_t>(got));
  // The command name may hold anything, blanks and parentheses included; it ends at the last ')'.
  const std::string::size_type close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(text.substr(close + 1));
  std::string field;
  // Fields 3 (state) to 21, then 22, the start time.
  for (int i = 3; i <= 22; ++i) {
    if (!(fields >> field)) return 0;
  }
  return std::strtoull(field.c_str(), nullptr, 10);
}

std::string processDirectoryName(pid_t pid, unsigned long long startTime) {
  return std::string(kProcessDirectoryPrefix) + std::to_string(pid) + "-" + std::to_string(startTime);
}

bool parseProcessDirectoryName(const std::string& name, pid_t* pid, unsigned long long* startTime) {
  const std::string prefix = kProcessDirectoryPrefix;
  if (name.compare(0, prefix.size(), prefix) != 0) return false;
  const std::string rest = name.substr(prefix.size());
  const std::string::size_type dash = rest.find('-');
  if (dash == std::string::npos || dash == 0 || dash + 1 >= rest.size() || dash > 10) return false;
  for (std::string::size_type i = 0; i < rest.size(); ++i) {
    if (i != dash && (rest[i] < '0' || rest[i] > '9')) return false;
  }
  if (rest.size() - dash - 1 > 20) return false;
  const unsigned long long parsedPid = std::strtoull(rest.substr(0, dash).c_str(), nullptr, 10);
  if (parsedPid == 0 || parsedPid > 0x7fffffffULL) return false;
  *pid = static_cast<pid_t>(parsedPid);
  *startTime = std::strtoull(rest.substr(dash + 1).c_str(), nullptr, 10);
  return true;
}

int removeOrphanedProcessDirectories(const std::string& parent) {
  const int parentFd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parentFd < 0) return 0;
  int removed = 0;
  for (const std::string& name : entriesOf(parentFd)) {
    pid_t pid = 0;
    unsigned long long started = 0;
    if (!parseProcessDirectoryName(name, &pid, &started)) continue;
    struct stat st;
    if (::fstatat(parentFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode) ||
        st.st_uid != ::geteuid()) {
      continue;
    }
    // A pid that runs again belongs to another process when it started at another time.
    const unsigned long long running = processStartTime(pid);
    if (running != 0 && running == started) continue;
    removeTreeAt(parentFd, name);
    ++removed;
  }
  ::close(parentFd);
  return removed;
}

void setBeforeSupportTreeRemoval(void (*hook)()) { state().beforeRemoval.store(hook); }

const StagedSupportTree* stagedSupportTree(FileOpener& opener) {
  ProcessState& s = state();
  const pid_t pid = ::getpid();
  StagedSupportTree* tree = s.tree.load();
  if (tree != nullptr && s.owner.load() == pid) return tree;
  std::lock_guard<std::mutex> lock(s.mutex);
  tree = s.tree.load();
  if (tree != nullptr && s.owner.load() == pid) return tree;
  // A process forked from the one that staged stages its own: its parent's may go at any time.
  // This process's copy of the parent's record is of no further use (the fork left one thread,
  // and no engine of the parent's is used here).
  if (tree != nullptr) {
    s.tree.store(nullptr);
    if (tree->descriptor >= 0) ::close(tree->descriptor);
    delete tree;
  }
  std::unique_ptr<StagedSupportTree> fresh(new StagedSupportTree);
  fresh->descriptor = -1;
  if (!stage(opener, fresh.get())) return nullptr;
  s.owner.store(pid);
  s.tree.store(fresh.get());
  return fresh.release();
}

}  // namespace tex_base
