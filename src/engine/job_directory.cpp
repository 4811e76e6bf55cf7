#include "engine/job_directory.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <new>
#include <vector>

#include "engine/support_tree.h"
#include "engine/write_all.h"

namespace tex_base {

namespace {

const char kJobDirectoryPattern[] = "job-XXXXXX";
const int kCreateAttempts = 3;

bool isPlainPathCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
         c == '.' || c == '_' || c == '-';
}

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

}  // namespace

std::string stagingParentDirectory() {
  // The runtime directory is the user's own and is emptied at logout: the better home for a
  // tree that every process of the user shares.
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const char* temporary = std::getenv("TMPDIR");
  std::string parent = isUsableParent(runtime)     ? std::string(runtime)
                       : isUsableParent(temporary) ? std::string(temporary)
                                                   : std::string("/tmp");
  while (parent.size() > 1 && parent.back() == '/') parent.pop_back();
  return parent;
}

JobDirectory::JobDirectory() : parentFd_(-1), fd_(-1) {}

JobDirectory::~JobDirectory() { removeAll(); }

bool JobDirectory::create(const std::string& parent) {
  if (!path_.empty()) return false;
  for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
    std::string pattern = parent + "/" + kJobDirectoryPattern;
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    // mkdtemp makes the directory with mode 0700: only this user can look inside.
    if (::mkdtemp(buffer.data()) == nullptr) return false;
    path_.assign(buffer.data());
    name_ = path_.substr(path_.rfind('/') + 1);
    if (parentFd_ < 0) parentFd_ = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    fd_ = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (parentFd_ < 0 || fd_ < 0) return false;
    // Held for the directory's whole life: a sweep of another process removes only job
    // directories it can lock. One that locked this before us has removed it by now.
    struct stat byName;
    struct stat byDescriptor;
    if (::flock(fd_, LOCK_EX) == 0 && ::fstatat(parentFd_, name_.c_str(), &byName, AT_SYMLINK_NOFOLLOW) == 0 &&
        ::fstat(fd_, &byDescriptor) == 0 && byDescriptor.st_nlink > 0 && byName.st_dev == byDescriptor.st_dev &&
        byName.st_ino == byDescriptor.st_ino) {
      return true;
    }
    // Still there (the lock or a look failed for another reason): not left behind.
    if (::fstat(fd_, &byDescriptor) == 0 && byDescriptor.st_nlink > 0) removeTreeAt(parentFd_, name_);
    ::close(fd_);
    fd_ = -1;
    path_.clear();
  }
  return false;
}

void JobDirectory::removeAll() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (parentFd_ >= 0) {
    removeTreeAt(parentFd_, name_);
    ::close(parentFd_);
  } else if (!path_.empty()) {
    ::rmdir(path_.c_str());
  }
  parentFd_ = -1;
  path_.clear();
}

void JobDirectory::disown() {
  if (fd_ >= 0) ::close(fd_);
  if (parentFd_ >= 0) ::close(parentFd_);
  fd_ = -1;
  parentFd_ = -1;
  path_.clear();
}

bool JobDirectory::addFile(const std::string& name, const std::string& text) {
  if (fd_ < 0) return false;
  const int fd = ::openat(fd_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = writeAll(fd, text.data(), text.size());
  if (::close(fd) != 0) ok = false;
  return ok;
}

bool JobDirectory::addPipe(const std::string& name) {
  return fd_ >= 0 && ::mkfifoat(fd_, name.c_str(), 0600) == 0;
}

bool JobDirectory::readFile(const std::string& name, std::size_t maxBytes, std::string* content, int* error) const {
  int ignored = 0;
  int& why = error != nullptr ? *error : ignored;
  why = EBADF;
  if (fd_ < 0) return false;
  const int fd = ::openat(fd_, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    why = errno;
    return false;
  }
  struct stat st;
  why = 0;
  if (::fstat(fd, &st) != 0) {
    why = errno;
  } else if (!S_ISREG(st.st_mode) || st.st_size < 0) {
    why = EINVAL;
  } else if (static_cast<unsigned long long>(st.st_size) > maxBytes) {
    why = EFBIG;
  }
  std::string bytes;
  if (why == 0) {
    try {
      bytes.resize(static_cast<std::size_t>(st.st_size));
    } catch (const std::bad_alloc&) {
      why = ENOMEM;
    }
  }
  if (why == 0) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t got = ::read(fd, &bytes[done], bytes.size() - done);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) why = errno;
      if (got <= 0) break;
      done += static_cast<std::size_t>(got);
    }
    // The file was complete when the child exited; a short read means it changed under us.
    if (why == 0 && done != bytes.size()) why = EIO;
  }
  ::close(fd);
  if (why != 0) return false;
  content->swap(bytes);
  return true;
}

}  // namespace tex_base
