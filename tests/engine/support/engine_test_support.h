#ifndef ZOR_TESTS_ENGINE_SUPPORT_ENGINE_TEST_SUPPORT_H
#define ZOR_TESTS_ENGINE_SUPPORT_ENGINE_TEST_SUPPORT_H

// Shared pieces of the engine tests: a private TMPDIR per test program (so that leftover staging
// directories are this program's own), an opener that records what TeX asked for, and a direct
// run of TeX Live's latex outside the library.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "latex/file_opener.h"
#include "engine/engine_kpathsea.h"
#include "engine/engine_job_directory.h"
#include "engine/engine_support_tree.h"
#include "engine/engine_warm_pool.h"
#include "platform/tex_engine.h"

namespace zor_engine_test {

inline bool pathExists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

inline std::vector<std::string> directoryEntries(const std::string& path) {
  std::vector<std::string> names;
  DIR* listing = ::opendir(path.c_str());
  if (listing == nullptr) return names;
  while (struct dirent* entry = ::readdir(listing)) {
    const std::string name(entry->d_name);
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(listing);
  return names;
}

inline void removeTree(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return;
  if (S_ISDIR(st.st_mode)) {
    for (const std::string& name : directoryEntries(path)) removeTree(path + "/" + name);
    ::rmdir(path.c_str());
  } else {
    ::unlink(path.c_str());
  }
}

// A directory of the test's own, removed with its contents by the process that made it (not by
// a child a test forked, which exits through the same destructors).
class TempDir {
 public:
  TempDir() : owner_(::getpid()) {
    char pattern[] = "/tmp/zor-engine-test-XXXXXX";
    if (::mkdtemp(pattern) != nullptr) path_ = pattern;
  }
  ~TempDir() {
    if (::getpid() == owner_) removeTree(path_);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  pid_t owner_;
  std::string path_;
};

inline bool writeFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary);
  out << content;
  return static_cast<bool>(out);
}

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string readStream(std::istream* stream) {
  if (stream == nullptr) return std::string();
  stream->clear();
  stream->seekg(0, std::ios_base::beg);
  return std::string(std::istreambuf_iterator<char>(*stream), std::istreambuf_iterator<char>());
}

// Points TMPDIR at a directory of this test program for its whole run, so staging directories
// made by the engine can be counted without seeing other programs' runs.
class PrivateTmpdirEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    ::setenv("TMPDIR", dir_.path().c_str(), 1);
  }

 private:
  TempDir dir_;
};

// This process's directory of the engine (staged tree and job directories).
inline std::string processDirectory() {
  return tex_base::stagingParentDirectory() + "/" +
         tex_base::processDirectoryName(::getpid(), tex_base::processStartTime(::getpid()));
}

// What runs left behind: job directories in this process's directory (but those of engines
// started ahead of time, which wait for a request), and directories of the engine under the
// parent directory that are not this process's.
inline std::vector<std::string> stagingLeftovers() {
  std::vector<std::string> waiting;
  for (const tex_base::WaitingEngine& engine : tex_base::waitingWarmEngines()) {
    waiting.push_back(engine.directory.substr(engine.directory.rfind('/') + 1));
  }
  std::vector<std::string> left;
  const std::string prefix = tex_base::kProcessDirectoryPrefix;
  const std::string own = processDirectory();
  for (const std::string& name : directoryEntries(tex_base::stagingParentDirectory())) {
    const std::string path = tex_base::stagingParentDirectory() + "/" + name;
    if (name.compare(0, prefix.size(), prefix) == 0 && path != own) left.push_back(name);
  }
  for (const std::string& name : directoryEntries(own)) {
    if (name != "tree" && std::find(waiting.begin(), waiting.end(), name) == waiting.end()) left.push_back(name);
  }
  return left;
}

// The library's own file opener, noting every name it is asked for.
class RecordingOpener : public tex_base::FileOpener {
 public:
  std::iostream* openFile(const std::string& name, std::ios_base::openmode mode) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      requested_.push_back(name);
    }
    return inner_.openFile(name, mode);
  }
  std::vector<std::string> requested() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requested_;
  }
  bool wasAskedFor(const std::string& name) const {
    for (const std::string& r : requested()) {
      if (r == name) return true;
    }
    return false;
  }

 private:
  zorlatex::MyFileOpener inner_;
  mutable std::mutex mutex_;
  std::vector<std::string> requested_;
};

// The outputs of one engine run, copied out before the engine goes.
struct EngineRun {
  bool succeeded = false;
  std::vector<std::string> outputNames;
  std::string dvi;
  std::string log;
};

inline EngineRun runEngine(const std::string& document, tex_base::FileOpener& opener) {
  EngineRun run;
  std::istringstream input(document, std::ios_base::in);
  tex_base::Engine engine(input, false, opener);
  run.succeeded = engine.process();
  for (const tex_base::EngineOutput* output : engine.getOutputs()) {
    run.outputNames.push_back(output->name);
    if (output->name == "zorarticle.dvi") run.dvi = readStream(output->stream);
    if (output->name == "zorarticle.log") run.log = readStream(output->stream);
  }
  return run;
}

// The label document around `body`, as the library's driver writes it.
inline std::string labelDocument(const std::string& body) {
  return "%&latex \\nofiles \\documentclass{zorarticle} \\begin{document}\\setbox0=\\hbox{\\strut " +
         body + "}\\topskip 0pt \\copy0\\special{bounds: \\the\\wd0 \\the\\ht0 \\the\\dp0} \\end{document}";
}

// Typesets `text` (a document without any format line) with TeX Live's own latex, in a temporary
// directory holding a copy of our document class, and returns the DVI it wrote ("" on failure).
// The date is fixed to the engine's, so the DVI can be compared byte for byte.
inline std::string runLatexDirectly(const std::string& text) {
  TempDir dir;
  if (dir.path().empty()) return std::string();
  if (!writeFile(dir.path() + "/label.tex", text)) return std::string();
  if (!writeFile(dir.path() + "/zorarticle.cls", readFile(ZOR_SUPPORT_CLASS_FILE))) return std::string();
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) environment.push_back(*entry);
  environment.push_back(std::string("SOURCE_DATE_EPOCH=") + tex_base::kFixedSourceDateEpoch);
  environment.push_back("FORCE_SOURCE_DATE=1");
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(&entry[0]);
  envp.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) return std::string();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    if (null < 0 || ::dup2(null, 0) < 0 || ::dup2(null, 1) < 0 || ::dup2(null, 2) < 0 ||
        ::chdir(dir.path().c_str()) != 0) {
      ::_exit(127);
    }
    char* const argv[] = {const_cast<char*>("latex"), const_cast<char*>("-interaction=nonstopmode"),
                          const_cast<char*>("-no-shell-escape"), const_cast<char*>("-jobname=zorarticle"),
                          const_cast<char*>("label.tex"), nullptr};
    ::execve("/usr/bin/latex", argv, envp.data());
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::string();
  return readFile(dir.path() + "/zorarticle.dvi");
}

}  // namespace zor_engine_test

#endif
