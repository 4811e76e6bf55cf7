#ifndef ZOR_TESTS_CORPUS_DIRECT_LATEX_H
#define ZOR_TESTS_CORPUS_DIRECT_LATEX_H

// TeX Live's own latex, run outside the library on a label document, with a copy of our
// document class beside it: the reference the library's typesetting is held against.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace zor_corpus_test {

// A directory of the test's own, removed with its (flat) contents.
class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = "/tmp/zor-corpus-test-XXXXXX";
    if (::mkdtemp(&pattern[0]) != nullptr) path_ = pattern;
  }
  ~ScratchDir() {
    if (path_.empty()) return;
    if (DIR* listing = ::opendir(path_.c_str())) {
      while (struct dirent* entry = ::readdir(listing)) {
        const std::string name(entry->d_name);
        if (name != "." && name != "..") ::unlink((path_ + "/" + name).c_str());
      }
      ::closedir(listing);
    }
    ::rmdir(path_.c_str());
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

inline std::string readWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool writeWholeFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary);
  out << content;
  return static_cast<bool>(out);
}

struct DirectRun {
  bool started = false;    // latex could be run at all
  bool succeeded = false;  // it ended without an error
  std::string dvi;
};

// Runs latex in nonstop mode over `text` (a document without the library's format line), with
// the job name the library's engine uses.
inline DirectRun runLatexDirectly(const std::string& text) {
  DirectRun run;
  ScratchDir dir;
  if (dir.path().empty()) return run;
  if (!writeWholeFile(dir.path() + "/label.tex", text) ||
      !writeWholeFile(dir.path() + "/zorarticle.cls", readWholeFile(ZOR_SUPPORT_CLASS_FILE))) {
    return run;
  }
  const pid_t pid = ::fork();
  if (pid < 0) return run;
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    if (null < 0 || ::dup2(null, 0) < 0 || ::dup2(null, 1) < 0 || ::dup2(null, 2) < 0 ||
        ::chdir(dir.path().c_str()) != 0) {
      ::_exit(127);
    }
    char* const argv[] = {const_cast<char*>("latex"), const_cast<char*>("-interaction=nonstopmode"),
                          const_cast<char*>("-no-shell-escape"), const_cast<char*>("-jobname=zorarticle"),
                          const_cast<char*>("label.tex"), nullptr};
    ::execv("/usr/bin/latex", argv);
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) == 127) return run;
  run.started = true;
  run.succeeded = WEXITSTATUS(status) == 0;
  run.dvi = readWholeFile(dir.path() + "/zorarticle.dvi");
  return run;
}

}  // namespace zor_corpus_test

#endif
