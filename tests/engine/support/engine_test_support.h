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
#include "engine/kpathsea.h"
#include "engine/job_directory.h"
#include "engine/support_tree.h"
#include "engine/fork_server.h"
#include "platform/tex_engine.h"
#include "support/direct_latex.h"
#include "support/temp_dir.h"

namespace zor_engine_test {

using zor_test::directoryEntries;
using zor_test::pathExists;
using zor_test::readFile;
using zor_test::removeTree;
using zor_test::TempDir;
using zor_test::writeFile;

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
    // The runtime directory would come first.
    ::unsetenv("XDG_RUNTIME_DIR");
  }

 private:
  TempDir dir_;
};

// The engine's directory this process uses (staged tree and job directories), or "" before it
// has one.
inline std::string processDirectory() {
  const tex_base::StagedSupportTree* tree = tex_base::currentSupportTree();
  return tree == nullptr ? std::string() : tree->processDirectory;
}

// What runs left behind: job directories in this process's directory (but the fork server's,
// which waits for requests, and is itself left only with no request directory in it), and
// directories of the engine under the parent directory that are not this process's.
inline std::vector<std::string> stagingLeftovers() {
  std::vector<std::string> waiting;
  pid_t server = 0;
  std::string serverDirectory;
  if (tex_base::runningForkServer(&server, &serverDirectory)) {
    waiting.push_back(serverDirectory.substr(serverDirectory.rfind('/') + 1));
  }
  std::vector<std::string> left;
  const std::string prefix = tex_base::kTreeDirectoryPrefix;
  const std::string own = processDirectory();
  for (const std::string& name : directoryEntries(tex_base::stagingParentDirectory())) {
    const std::string path = tex_base::stagingParentDirectory() + "/" + name;
    if (name.compare(0, prefix.size(), prefix) == 0 && path != own) left.push_back(name);
  }
  for (const std::string& name : directoryEntries(own)) {
    if (name != "tree" && std::find(waiting.begin(), waiting.end(), name) == waiting.end()) left.push_back(name);
  }
  // Request directories live inside the server's.
  for (const std::string& name : serverDirectory.empty() ? std::vector<std::string>() : directoryEntries(serverDirectory)) {
    if (name.compare(0, 4, "job-") == 0) left.push_back(name);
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

// The DVI that TeX Live's own latex writes for `text` (a document without any format line), or
// "" when it stops with an error.
inline std::string runLatexDirectly(const std::string& text) {
  const zor_test::DirectLatexRun run = zor_test::runLatexDirectly(text);
  return run.succeeded ? run.dvi : std::string();
}

}  // namespace zor_engine_test

#endif
