#ifndef ZOR_TESTS_SUPPORT_DIRECT_LATEX_H
#define ZOR_TESTS_SUPPORT_DIRECT_LATEX_H

// TeX Live's own latex, run outside the library on a label document, with a copy of our
// document class beside it: the reference the library's typesetting is held against.
// ZOR_SUPPORT_CLASS_FILE names the class's source.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "engine/kpathsea.h"
#include "support/temp_dir.h"

namespace zor_test {

struct DirectLatexRun {
  bool started = false;    // latex could be run at all
  bool succeeded = false;  // it ended without an error
  std::string dvi;         // what it wrote, also after an error
};

// Runs latex in nonstop mode over `text` (a document without the library's format line), with
// the job name the library's engine uses and the engine's fixed date, so that the DVI can be
// compared byte for byte.
inline DirectLatexRun runLatexDirectly(const std::string& text) {
  DirectLatexRun run;
  TempDir dir;
  if (dir.path().empty()) return run;
  if (!writeFile(dir.path() + "/label.tex", text) ||
      !writeFile(dir.path() + "/zorarticle.cls", readFile(ZOR_SUPPORT_CLASS_FILE))) {
    return run;
  }
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) environment.push_back(*entry);
  environment.push_back(std::string("SOURCE_DATE_EPOCH=") + tex_base::kFixedSourceDateEpoch);
  environment.push_back("FORCE_SOURCE_DATE=1");
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(&entry[0]);
  envp.push_back(nullptr);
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
    ::execve("/usr/bin/latex", argv, envp.data());
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) == 127) return run;
  run.started = true;
  run.succeeded = WEXITSTATUS(status) == 0;
  run.dvi = readFile(dir.path() + "/zorarticle.dvi");
  return run;
}

}  // namespace zor_test

#endif
