#include "latex/file_opener.h"

#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "platform/host_services.h"

namespace zorlatex {

namespace {

// Directories under the installation root, in the order they are searched: the first one
// holding a file of the requested name wins.
const char* const kTfmSubdir = "/sys/tex/tfm/";
const char* const kTexSubdir = "/sys/tex/";
const char* const kLatexBaseSubdir = "/sys/tex/latex/base/";
const char* const kFormatSubdir = "/sys/tex/format/smallendian/";

// A directory (or a FIFO, or a device) opens as an ifstream on Linux but yields no content, or
// blocks; only regular files (also through symbolic links) are served.
bool isRegularFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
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

  // The file itself is only ever read: whatever else the mode asks for (out, trunc, app, ate)
  // is meant for the in-memory copy, never for the file in the support tree.
  const std::ios_base::openmode fileMode =
      (mode & std::ios_base::binary) | std::ios_base::in;

  const std::string* const directories[] = {&tfmDir, &texDir, &latexBaseDir, &formatDir};
  for (const std::string* directory : directories) {
    const std::string path = *directory + name;
    if (!isRegularFile(path)) continue;
    std::ifstream file(path.c_str(), fileMode);
    if (!file.good()) continue;
    std::unique_ptr<std::stringstream> copy(
        new std::stringstream(mode | std::ios_base::in | std::ios_base::out));
    // An empty file leaves the copy's fail state set: the engine then sees an empty, failed
    // stream rather than a missing file.
    *copy << file.rdbuf();
    file.close();
    return copy.release();
  }
  return nullptr;
}

}  // namespace zorlatex
