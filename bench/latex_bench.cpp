// Typesetting a LaTeX label through the library, against TeX Live's latex run by hand on the
// same document, and a cache hit. Each cold iteration typesets a text not seen before, so the
// cache never answers it.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "latex/document.h"
#include "platform/host_services.h"
#include "zorlatex/latex_parser.h"

namespace {

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool typeset(const std::string& text) {
  zorlatex::LaTeXParser parser;
  const unsigned char* strings[] = {reinterpret_cast<const unsigned char*>(text.c_str())};
  zorlatex::DVI* dvi = nullptr;
  const bool ok = parser.parse(strings, 1, &dvi);
  parser.destroyDVI(dvi);
  return ok;
}

// A text no earlier iteration (of any benchmark here) has typeset.
std::string freshText() {
  static unsigned long serial = 0;
  ++serial;
  return "label " + std::to_string(serial) + " $x^{" + std::to_string(serial % 97) + "}_i$";
}

// The library learns which support files a label needs on its first request; measure after that.
void warmUp() {
  static bool done = false;
  if (!done) done = typeset("warm-up");
}

void BM_ColdTypeset(benchmark::State& state) {
  warmUp();
  for (auto _ : state) {
    const std::string text = freshText();
    if (!typeset(text)) {
      state.SkipWithError("typesetting failed");
      break;
    }
  }
}
// Most of the work is in the child process: iterations are counted by the wall clock.
BENCHMARK(BM_ColdTypeset)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

// TeX Live's latex (its own configuration, compressed format) run on the document the library
// would give its engine, in a directory prepared beforehand with our document class.
void BM_BareLatex(benchmark::State& state) {
  char pattern[] = "/tmp/zor-latex-bench-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) {
    state.SkipWithError("no temporary directory");
    return;
  }
  const std::string dir = pattern;
  const std::string classFile = std::string(svKelvoRoot()) + "/sys/tex/zorarticle.cls";
  std::ofstream(dir + "/zorarticle.cls", std::ios::binary) << readFile(classFile);
  for (auto _ : state) {
    const std::string text = freshText();
    const unsigned char* strings[] = {reinterpret_cast<const unsigned char*>(text.c_str())};
    const std::string document = zorlatex::makeDocumentText(zorlatex::makeBodyText(strings, 1));
    // What follows "%&latex " is what TeX reads.
    std::ofstream(dir + "/label.tex", std::ios::binary) << document.substr(8);
    const pid_t pid = ::fork();
    if (pid == 0) {
      const int null = ::open("/dev/null", O_RDWR);
      if (null < 0 || ::dup2(null, 0) < 0 || ::dup2(null, 1) < 0 || ::dup2(null, 2) < 0 ||
          ::chdir(dir.c_str()) != 0) {
        ::_exit(127);
      }
      char* const argv[] = {const_cast<char*>("latex"), const_cast<char*>("-interaction=nonstopmode"),
                            const_cast<char*>("-jobname=zorarticle"), const_cast<char*>("label.tex"), nullptr};
      ::execv("/usr/bin/latex", argv);
      ::_exit(127);
    }
    int status = 0;
    while (pid > 0 && ::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (pid < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("latex failed");
      break;
    }
  }
  for (const char* name : {"zorarticle.cls", "label.tex", "zorarticle.dvi", "zorarticle.log"}) {
    ::unlink((dir + "/" + name).c_str());
  }
  ::rmdir(dir.c_str());
}
BENCHMARK(BM_BareLatex)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

void BM_CacheHit(benchmark::State& state) {
  warmUp();
  const std::string text = "cached $\\alpha+\\beta$";
  if (!typeset(text)) {
    state.SkipWithError("typesetting failed");
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(typeset(text));
  }
}
BENCHMARK(BM_CacheHit)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
