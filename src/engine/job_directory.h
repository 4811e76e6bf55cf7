#ifndef ZOR_ENGINE_JOB_DIRECTORY_H
#define ZOR_ENGINE_JOB_DIRECTORY_H

#include <cstddef>
#include <string>

namespace tex_base {

// Where the engine makes its directories: XDG_RUNTIME_DIR, else TMPDIR, the first that is an
// existing directory named by an absolute path of plain characters, else /tmp. Plain characters only, because the path ends up in kpathsea search
// paths, where ':', '$', '~', '!' and braces have meanings of their own.
std::string stagingParentDirectory();

// The private directory of one TeX run, TeX's working directory: the document, the kpathsea
// configuration and the outputs, nothing else. Removed with everything in it when the object
// goes.
class JobDirectory {
 public:
  JobDirectory();
  ~JobDirectory();
  JobDirectory(const JobDirectory&) = delete;
  JobDirectory& operator=(const JobDirectory&) = delete;

  // Makes a new directory "job-XXXXXX" (mode 0700) below `parent`, holding LOCK_EX on it for as
  // long as it exists; false when that fails.
  bool create(const std::string& parent);

  const std::string& path() const { return path_; }
  // Open descriptor of the directory, for the child to change into.
  int descriptor() const { return fd_; }

  // Writes `text` as the new file `name`; false when it exists already or cannot be written.
  bool addFile(const std::string& name, const std::string& text);
  // Makes the named pipe `name` (mode 0600).
  bool addPipe(const std::string& name);

  // Forgets the directory without removing it (in a forked process, where it is not ours).
  void disown();

  // The content of the file `name`; false when it is missing, not a regular file or larger than
  // `maxBytes`, with `error` (when given) saying why: ENOENT, EFBIG, EINVAL for a file that is
  // no regular file, EIO for one that changed while it was read, or the errno of open or read.
  bool readFile(const std::string& name, std::size_t maxBytes, std::string* content, int* error = nullptr) const;

 private:
  void removeAll();

  std::string path_;
  std::string name_;
  int parentFd_;
  int fd_;
};

}  // namespace tex_base

#endif
