#include "latex/file_opener.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <sstream>
#include <string>

#include "platform/host_services.h"

namespace zorlatex {

namespace {

// Directories under the installation root, in the order they are searched: the first one
// holding a file of the requested name wins.
const char* const kTfmSubdir = "/sys/tex/tfm/";
const char* const kTexSubdir = "/sys/tex/";
const char* const kLatexBaseSubdir = "/sys/tex/latex/base/";
const char* const kFormatSubdir = "/sys/tex/format/smallendian/";

// A support file larger than this is not one (the LaTeX format, the largest, is about 18 MB).
const off_t kLargestSupportFile = off_t(256) << 20;

// The whole content of the regular file at `path`, or false when there is none. The descriptor
// is what is checked, not the name, so that nothing can swap the file between a look and the
// open; the open does not block, so that a FIFO or a device put under a support name cannot
// stall the engine (it is then refused as not a regular file).
bool readRegularFile(const std::string& path, std::string* content) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  struct stat st;
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 && st.st_size <= kLargestSupportFile;
  std::string bytes;
  if (ok) {
    bytes.resize(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    for (;;) {
      if (done == bytes.size()) {
        // The file may have grown since fstat; what it holds now is what is served, within the bound.
        if (bytes.size() >= static_cast<std::size_t>(kLargestSupportFile)) break;
        bytes.resize(bytes.size() + 4096);
      }
      const ssize_t got = ::read(fd, &bytes[done], bytes.size() - done);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        ok = false;
        break;
      }
      if (got == 0) break;
      done += static_cast<std::size_t>(got);
    }
    bytes.resize(done);
  }
  ::close(fd);
  if (ok) content->swap(bytes);
  return ok;
}

}  // namespace

bool isContainedSupportFileName(const std::string& name) {
  if (name.empty() || name[0] == '/') return false;
  if (name.find('\0') != std::string::npos) return false;
  std::string::size_type start = 0;
  while (start <= name.size()) {
    std::string::size_type slash = name.find('/', start);
    if (slash == std::string::npos) slash = name.size();
    if (name.compare(start, slash - start, "..") == 0) return false;
    start = slash + 1;
  }
  return true;
}

MyFileOpener::MyFileOpener() {
  const std::string root(svKelvoRoot());
  tfmDir = root + kTfmSubdir;
  texDir = root + kTexSubdir;
  latexBaseDir = root + kLatexBaseSubdir;
  formatDir = root + kFormatSubdir;
}

MyFileOpener::~MyFileOpener() = default;

std::iostream* MyFileOpener::openFile(const std::string& name, std::ios_base::openmode mode) {
  // The engine passes names taken from the document it typesets, and the document comes from
  // the caller: a name must not reach files outside the support tree.
  if (!isContainedSupportFileName(name)) return nullptr;

  // The file itself is only ever read, and as bytes: whatever else the mode asks for (out,
  // trunc, app, ate) is meant for the in-memory copy, never for the file in the support tree.
  const std::string* const directories[] = {&tfmDir, &texDir, &latexBaseDir, &formatDir};
  for (const std::string* directory : directories) {
    std::string content;
    if (!readRegularFile(*directory + name, &content)) continue;
    std::unique_ptr<std::stringstream> copy(
        new std::stringstream(mode | std::ios_base::in | std::ios_base::out));
    if (content.empty()) {
      // As inserting an empty file's buffer would: the engine then sees an empty, failed stream
      // rather than a missing file.
      copy->setstate(std::ios_base::failbit);
    } else {
      copy->write(content.data(), static_cast<std::streamsize>(content.size()));
      copy->seekg(0, std::ios_base::beg);
    }
    return copy.release();
  }
  return nullptr;
}

}  // namespace zorlatex
