/*
 * Makes, fills and removes the private directory of one run: a mkdtemp directory under TMPDIR or
 * /tmp holding an `in` and an `out` subdirectory. create() must come first; it opens descriptors
 * for the root and both subdirectories, and every later file operation goes through those
 * descriptors with openat or unlinkat rather than through the stored paths. addInput and
 * addInputText fill `in`, clearOutputs and readOutput work on `out`, and the destructor removes
 * the whole tree through removeAll.
 */
#include "engine/engine_staging_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace tex_base {

const char kStagingDirectoryPrefix[] = "zortex-";

namespace {

const char kInputSubdirectory[] = "in";
const char kOutputSubdirectory[] = "out";
// TeX cannot make directories, so anything deeper than this was not made by a run.
const int kDeepestRemoval = 16;

bool isPlainPathCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
         c == '.' || c == '_' || c == '-';
}

// Accepts only an absolute path of at most 512 characters, each passing isPlainPathCharacter, that
// names an existing directory; null, relative or dangling values make stagingParentDirectory fall
// back to /tmp.
bool isUsableParent(const char* candidate) {
  if (candidate == nullptr || candidate[0] != '/') return false;
  std::string path(candidate);
  if (path.size() > 512) return false;
  for (char c : path) {
    if (!isPlainPathCharacter(c)) return false;
  }
  struct stat st;
  return ::stat(candidate, &st) == 0 && S_ISDIR(st.st_mode);
}

void closeIfOpen(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Loops because write may store fewer bytes than asked; retries on EINTR and gives up on any other
// error, so a false return may follow a partial write.
bool writeAll(int fd, const char* data, std::size_t length) {
  while (length > 0) {
    const ssize_t written = ::write(fd, data, length);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    length -= static_cast<std::size_t>(written);
  }
  return true;
}

// Removes the contents of the directory open as `fd` (which stays open); `depth` bounds the
// recursion. Symbolic links are removed, never followed.
void removeContents(int fd, int depth) {
  const int listFd = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listFd < 0) return;
  DIR* listing = ::fdopendir(listFd);
  if (listing == nullptr) {
    ::close(listFd);
    return;
  }
  // Names are collected and the listing closed before anything is removed, so unlinking never
  // changes the directory while readdir is still walking it.
  std::vector<std::string> names;
  while (struct dirent* entry = ::readdir(listing)) {
    const std::string name(entry->d_name);
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(listing);
  for (const std::string& name : names) {
    // unlinkat with flags 0 removes files and symbolic links but fails on a directory, which is
    // then opened with O_NOFOLLOW, emptied one level deeper and removed with AT_REMOVEDIR.
    if (::unlinkat(fd, name.c_str(), 0) == 0) continue;
    if (depth <= 0) continue;
    const int child = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (child < 0) continue;
    removeContents(child, depth - 1);
    ::close(child);
    ::unlinkat(fd, name.c_str(), AT_REMOVEDIR);
  }
}

}  // namespace

std::string stagingParentDirectory() {
  const char* fromEnvironment = std::getenv("TMPDIR");
  return isUsableParent(fromEnvironment) ? std::string(fromEnvironment) : std::string("/tmp");
}

StagingDirectory::StagingDirectory() : rootFd_(-1), inputFd_(-1), outputFd_(-1) {}

StagingDirectory::~StagingDirectory() { removeAll(); }

bool StagingDirectory::create() {
  // A second call fails; after a failed call path_ stays set, so the object cannot retry, and the
  // destructor still removes whatever was made.
  if (!path_.empty()) return false;
  std::string parent = stagingParentDirectory();
  while (parent.size() > 1 && parent.back() == '/') parent.pop_back();
  if (parent == "/") parent.clear();
  std::string pattern = parent + "/" + kStagingDirectoryPrefix + "XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  // mkdtemp makes the directory with mode 0700: only this user can look inside.
  if (::mkdtemp(buffer.data()) == nullptr) return false;
  path_.assign(buffer.data());
  inputPath_ = path_ + "/" + kInputSubdirectory;
  outputPath_ = path_ + "/" + kOutputSubdirectory;

  rootFd_ = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (rootFd_ < 0) return false;
  if (::mkdirat(rootFd_, kInputSubdirectory, 0700) != 0) return false;
  if (::mkdirat(rootFd_, kOutputSubdirectory, 0700) != 0) return false;
  inputFd_ = ::openat(rootFd_, kInputSubdirectory, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  outputFd_ = ::openat(rootFd_, kOutputSubdirectory, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  return inputFd_ >= 0 && outputFd_ >= 0;
}

void StagingDirectory::removeAll() {
  if (path_.empty()) return;
  if (rootFd_ >= 0) removeContents(rootFd_, kDeepestRemoval);
  closeIfOpen(inputFd_);
  closeIfOpen(outputFd_);
  closeIfOpen(rootFd_);
  ::rmdir(path_.c_str());
  path_.clear();
}

bool StagingDirectory::addInput(const std::string& name, std::streambuf& content, std::size_t maxBytes) {
  if (inputFd_ < 0) return false;
  // O_EXCL with O_NOFOLLOW makes the call fail when `name` already exists, even as a symbolic
  // link, instead of writing through it.
  const int fd = ::openat(inputFd_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  // Reads in 1 MiB chunks and checks the running total before writing, so with maxBytes 100 a
  // 150-byte stream fails on its first chunk and the partial file is unlinked.
  std::vector<char> chunk(1 << 20);
  std::size_t total = 0;
  bool ok = true;
  for (;;) {
    const std::streamsize got = content.sgetn(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    if (got <= 0) break;
    total += static_cast<std::size_t>(got);
    if (total > maxBytes || !writeAll(fd, chunk.data(), static_cast<std::size_t>(got))) {
      ok = false;
      break;
    }
  }
  if (::close(fd) != 0) ok = false;
  if (!ok) ::unlinkat(inputFd_, name.c_str(), 0);
  return ok;
}

bool StagingDirectory::addInputText(const std::string& name, const std::string& text) {
  if (inputFd_ < 0) return false;
  const int fd = ::openat(inputFd_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = writeAll(fd, text.data(), text.size());
  if (::close(fd) != 0) ok = false;
  return ok;
}

void StagingDirectory::clearOutputs() {
  if (outputFd_ >= 0) removeContents(outputFd_, kDeepestRemoval);
}

bool StagingDirectory::readOutput(const std::string& name, std::size_t maxBytes, std::string* content) const {
  if (outputFd_ < 0) return false;
  const int fd = ::openat(outputFd_, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  // The size comes from fstat on the descriptor that is then read, so the checked file is the read
  // file; non-regular entries are refused before any read.
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 &&
            static_cast<unsigned long long>(st.st_size) <= maxBytes;
  std::string bytes;
  if (ok) {
    bytes.resize(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t got = ::read(fd, &bytes[done], bytes.size() - done);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      done += static_cast<std::size_t>(got);
    }
    // The file was complete when the child exited; a short read means it changed under us.
    ok = done == bytes.size();
  }
  ::close(fd);
  // On every failure `content` is left as it was.
  if (ok) content->swap(bytes);
  return ok;
}

}  // namespace tex_base
