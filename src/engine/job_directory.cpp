#include "engine/job_directory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "engine/support_tree.h"
#include "engine/write_all.h"

namespace tex_base {

namespace {

const char kJobDirectoryPattern[] = "job-XXXXXX";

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
  const char* fromEnvironment = std::getenv("TMPDIR");
  std::string parent = isUsableParent(fromEnvironment) ? std::string(fromEnvironment) : std::string("/tmp");
  while (parent.size() > 1 && parent.back() == '/') parent.pop_back();
  return parent;
}

JobDirectory::JobDirectory() : parentFd_(-1), fd_(-1) {}

JobDirectory::~JobDirectory() { removeAll(); }

bool JobDirectory::create(const std::string& parent) {
  if (!path_.empty()) return false;
  std::string pattern = parent + "/" + kJobDirectoryPattern;
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  // mkdtemp makes the directory with mode 0700: only this user can look inside.
  if (::mkdtemp(buffer.data()) == nullptr) return false;
  path_.assign(buffer.data());
  name_ = path_.substr(path_.rfind('/') + 1);
  parentFd_ = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  fd_ = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  return parentFd_ >= 0 && fd_ >= 0;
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

bool JobDirectory::readFile(const std::string& name, std::size_t maxBytes, std::string* content) const {
  if (fd_ < 0) return false;
  const int fd = ::openat(fd_, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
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
  if (ok) content->swap(bytes);
  return ok;
}

}  // namespace tex_base
