// Typesetting a LaTeX label through the library, cold (ZOR_TEX_WARM=0) and through the fork
// server, against pdfTeX run directly on the support tree's own (uncompressed) format with
// the same document, against TeX Live's latex, a burst of 50 labels, and a cache hit. A process
// that typesets one label and exits (this program, started again) is measured against a pdfTeX
// process started directly (BM_DirectPdftex): the staged tree is shared across processes, so only
// the first process of a user stages it; and, with the disk cache on, for a label an earlier
// process typeset. Each
// typesetting iteration uses a text not seen before, so the cache never answers it. The
// library's runs are also measured in a host that holds 2 GiB of touched memory (":2048"), with
// the CPU the host's own process spends per request as the counter host_cpu_ms.

#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "engine/child_process.h"
#include "engine/kpathsea.h"
#include "latex/document.h"
#include "platform/host_services.h"
#include "zorlatex/latex_parser.h"

extern char** environ;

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

// What TeX reads for `text`: the library's document without its format line.
std::string documentFor(const std::string& text) {
  const unsigned char* strings[] = {reinterpret_cast<const unsigned char*>(text.c_str())};
  return zorlatex::makeDocumentText(zorlatex::makeBodyText(strings, 1)).substr(sizeof "%&latex " - 1);
}

// Makes the host hold exactly `megabytes` of memory, every page touched, until the next call.
// Mapped directly, so that releasing it really gives it back (malloc may keep freed memory).
void holdBallast(std::size_t megabytes) {
  static void* held = nullptr;
  static std::size_t heldMegabytes = 0;
  if (heldMegabytes == megabytes) return;
  if (held != nullptr) ::munmap(held, heldMegabytes << 20);
  held = nullptr;
  heldMegabytes = 0;
  if (megabytes == 0) return;
  void* block = ::mmap(nullptr, megabytes << 20, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) return;
  std::memset(block, 1, megabytes << 20);
  held = block;
  heldMegabytes = megabytes;
}

double hostCpuMilliseconds() {
  struct rusage usage;
  ::getrusage(RUSAGE_SELF, &usage);
  return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// The first request of a process stages the support tree; measure after that.
void warmUp() {
  static bool done = false;
  if (!done) done = typeset("warm-up");
}

void BM_ColdTypeset(benchmark::State& state) {
  ::setenv("ZOR_TEX_WARM", "0", 1);
  holdBallast(static_cast<std::size_t>(state.range(0)));
  warmUp();
  double hostCpu = 0;
  for (auto _ : state) {
    const std::string text = freshText();
    const double before = hostCpuMilliseconds();
    const bool ok = typeset(text);
    hostCpu += hostCpuMilliseconds() - before;
    if (!ok) {
      state.SkipWithError("typesetting failed");
      break;
    }
  }
  state.counters["host_cpu_ms"] = benchmark::Counter(hostCpu, benchmark::Counter::kAvgIterations);
}
// Most of the work is in the child process: iterations are counted by the wall clock.
BENCHMARK(BM_ColdTypeset)->Arg(0)->Arg(2048)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

// Distinct labels served by the fork server: before each timed request the host waits (untimed),
// so that the server is idle. Timed from the call to its
// return; median_ms is the median of those times.
void BM_WarmTypeset(benchmark::State& state) {
  ::setenv("ZOR_TEX_WARM", "1", 1);
  holdBallast(static_cast<std::size_t>(state.range(0)));
  warmUp();
  std::vector<double> times;
  double hostCpu = 0;
  for (auto _ : state) {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    const std::string text = freshText();
    const double cpuBefore = hostCpuMilliseconds();
    const auto start = std::chrono::steady_clock::now();
    const bool ok = typeset(text);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    hostCpu += hostCpuMilliseconds() - cpuBefore;
    state.SetIterationTime(took.count());
    times.push_back(took.count() * 1e3);
    if (!ok) {
      state.SkipWithError("typesetting failed");
      break;
    }
  }
  std::sort(times.begin(), times.end());
  state.counters["median_ms"] = times.empty() ? 0.0 : times[times.size() / 2];
  state.counters["host_cpu_ms"] = benchmark::Counter(hostCpu, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_WarmTypeset)->Arg(0)->Arg(2048)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseManualTime();

// A burst of 50 distinct labels back to back, as a plot asks for its tick labels: per_label_ms
// is the burst's time divided by 50, with the fork server on (ZOR_TEX_WARM=1) or off (0).
void BM_Burst50(benchmark::State& state) {
  ::setenv("ZOR_TEX_WARM", state.range(0) != 0 ? "1" : "0", 1);
  holdBallast(0);
  warmUp();
  const int kLabels = 50;
  double total = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::vector<std::string> texts;
    for (int i = 0; i < kLabels; ++i) texts.push_back(freshText());
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    for (const std::string& text : texts) {
      if (!typeset(text)) {
        state.SkipWithError("typesetting failed");
        return;
      }
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    state.SetIterationTime(took.count());
    total += took.count();
  }
  state.counters["per_label_ms"] =
      benchmark::Counter(total * 1e3 / kLabels, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_Burst50)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

// Runs `argv` in `dir` with `environment`, output to /dev/null, started without copying the host
// (posix_spawn); true when it exits with status 0.
bool spawnAndWait(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                  const std::string& dir) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<char*> env;
  for (const std::string& e : environment) env.push_back(const_cast<char*>(e.c_str()));
  env.push_back(nullptr);
  const std::string program = argv[0];
  // posix_spawn has no chdir before glibc 2.29's addchdir_np; a shell-free way is to run from
  // the directory itself.
  char previous[4096];
  if (::getcwd(previous, sizeof previous) == nullptr || ::chdir(dir.c_str()) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, args.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  const bool back = ::chdir(previous) == 0;
  if (spawned != 0 || !back) return false;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class ScratchDirectory {
 public:
  ScratchDirectory() {
    char pattern[] = "/tmp/zor-latex-bench-XXXXXX";
    if (::mkdtemp(pattern) != nullptr) path_ = pattern;
  }
  ~ScratchDirectory() {
    for (const std::string& name : created_) ::unlink((path_ + "/" + name).c_str());
    ::rmdir(path_.c_str());
  }
  const std::string& path() const { return path_; }
  void write(const std::string& name, const std::string& content) {
    std::ofstream(path_ + "/" + name, std::ios::binary) << content;
    created_.push_back(name);
  }
  void expect(const std::string& name) { created_.push_back(name); }

 private:
  std::string path_;
  std::vector<std::string> created_;
};

// pdfTeX run directly on the support tree's uncompressed format, with the library's command line
// and configuration (searching the tree's four directories), no confinement and no staging.
void BM_DirectPdftex(benchmark::State& state) {
  holdBallast(0);
  ScratchDirectory dir;
  const std::string root = std::string(svKelvoRoot()) + "/sys/tex";
  const std::string searchPath = dir.path() + ":" + root + "/tfm:" + root + ":" + root + "/latex/base:" + root +
                                 "/format/smallendian";
  dir.write("texmf.cnf", tex_base::privateTexmfCnf(searchPath));
  dir.expect("zorarticle.dvi");
  dir.expect("zorarticle.log");
  dir.expect("zorjob.tex");
  std::vector<std::string> environment = tex_base::confinedEnvironment(searchPath, dir.path());
  const std::vector<std::string> argv = {"/usr/bin/pdftex", "-fmt=latex", "-jobname=zorarticle",
                                         "-no-parse-first-line", "-interaction=nonstopmode", "-output-format=dvi",
                                         "-no-shell-escape", "zorjob.tex"};
  for (auto _ : state) {
    std::ofstream(dir.path() + "/zorjob.tex", std::ios::binary) << documentFor(freshText());
    if (!spawnAndWait(argv, environment, dir.path())) {
      state.SkipWithError("pdftex failed");
      break;
    }
  }
}
BENCHMARK(BM_DirectPdftex)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

// TeX Live's latex (its own configuration, compressed format) on the same document, in a
// directory prepared beforehand with our document class.
void BM_BareLatex(benchmark::State& state) {
  ScratchDirectory dir;
  dir.write("zorarticle.cls", readFile(std::string(svKelvoRoot()) + "/sys/tex/zorarticle.cls"));
  dir.expect("zorarticle.dvi");
  dir.expect("zorarticle.log");
  dir.expect("label.tex");
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) environment.push_back(*entry);
  const std::vector<std::string> argv = {"/usr/bin/latex", "-interaction=nonstopmode", "-jobname=zorarticle",
                                         "label.tex"};
  for (auto _ : state) {
    std::ofstream(dir.path() + "/label.tex", std::ios::binary) << documentFor(freshText());
    if (!spawnAndWait(argv, environment, dir.path())) {
      state.SkipWithError("latex failed");
      break;
    }
  }
}
BENCHMARK(BM_BareLatex)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

// Starting a trivial program, the library's way (no copy of the host's address space) against
// fork(), with and without 2 GiB held by the host.
void BM_StartChild(benchmark::State& state) {
  holdBallast(static_cast<std::size_t>(state.range(0)));
  tex_base::ChildSetup setup;
  setup.program = "/bin/true";
  setup.arguments = {"true"};
  tex_base::ChildLimits limits;
  limits.wallClock = std::chrono::milliseconds(5000);
  limits.addressSpaceBytes = 1ull << 30;
  limits.fileSizeBytes = 0;
  limits.cpuSeconds = 5;
  limits.openFiles = 64;
  for (auto _ : state) {
    const tex_base::ChildOutcome outcome = tex_base::runConfinedChild(setup, limits, 0);
    if (outcome.ending != tex_base::ChildOutcome::Ending::kExited) {
      state.SkipWithError("child failed");
      break;
    }
  }
}
BENCHMARK(BM_StartChild)->Arg(0)->Arg(2048)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ForkChild(benchmark::State& state) {
  holdBallast(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      char* const argv[] = {const_cast<char*>("true"), nullptr};
      ::execv("/bin/true", argv);
      ::_exit(127);
    }
    int status = 0;
    while (pid > 0 && ::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
}
BENCHMARK(BM_ForkChild)->Arg(0)->Arg(2048)->Unit(benchmark::kMillisecond)->UseRealTime();

const char kOneLabelFlag[] = "--zor-typeset-one-label";

// This program started again to typeset one label and exit, as a command-line host or a script
// per plot would, with engines started ahead of time as the argument says (the default is 1) and
// no disk cache. Its environment is the benchmark's own otherwise, so it shares the staged tree.
// The one-label process's environment: the benchmark's own, with engines started ahead of time as
// `warm` says and the disk cache in `cacheDirectory` (none when empty).
std::vector<std::string> oneLabelEnvironment(int warm, const std::string& cacheDirectory) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string variable(*entry);
    if (variable.compare(0, 13, "ZOR_TEX_WARM=") != 0 && variable.compare(0, 18, "ZOR_TEX_CACHE_DIR=") != 0) {
      environment.push_back(variable);
    }
  }
  environment.push_back("ZOR_TEX_WARM=" + std::to_string(warm));
  if (!cacheDirectory.empty()) environment.push_back("ZOR_TEX_CACHE_DIR=" + cacheDirectory);
  return environment;
}

std::string thisProgram() {
  char self[4096];
  const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
  return length <= 0 ? std::string() : std::string(self, static_cast<std::size_t>(length));
}

void BM_OneLabelProcess(benchmark::State& state) {
  holdBallast(0);
  const std::vector<std::string> environment = oneLabelEnvironment(static_cast<int>(state.range(0)), "");
  const std::string program = thisProgram();
  char cwd[4096];
  if (program.empty() || ::getcwd(cwd, sizeof cwd) == nullptr) {
    state.SkipWithError("cannot find this program or the working directory");
    return;
  }
  // The first process of the user stages the tree; the measured ones find it.
  if (!spawnAndWait({program, kOneLabelFlag, freshText()}, environment, cwd)) {
    state.SkipWithError("the one-label process failed");
    return;
  }
  for (auto _ : state) {
    if (!spawnAndWait({program, kOneLabelFlag, freshText()}, environment, cwd)) {
      state.SkipWithError("the one-label process failed");
      break;
    }
  }
}
BENCHMARK(BM_OneLabelProcess)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

// The same process for a label that an earlier process typeset into the disk cache: served
// without pdfTeX.
void BM_OneLabelProcessCached(benchmark::State& state) {
  holdBallast(0);
  char pattern[] = "/tmp/zor-latex-bench-cache-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) {
    state.SkipWithError("no cache directory");
    return;
  }
  const std::string cache = pattern;
  const std::vector<std::string> environment = oneLabelEnvironment(0, cache);
  const std::string program = thisProgram();
  char cwd[4096];
  const std::string text = "cached across processes $\\sum_{i=1}^n x_i$";
  if (program.empty() || ::getcwd(cwd, sizeof cwd) == nullptr ||
      !spawnAndWait({program, kOneLabelFlag, text}, environment, cwd)) {
    state.SkipWithError("the first process failed");
  } else {
    for (auto _ : state) {
      if (!spawnAndWait({program, kOneLabelFlag, text}, environment, cwd)) {
        state.SkipWithError("the one-label process failed");
        break;
      }
    }
  }
  spawnAndWait({"/bin/rm", "-rf", cache}, {}, "/");
}
BENCHMARK(BM_OneLabelProcessCached)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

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

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], kOneLabelFlag) == 0) return typeset(argv[2]) ? 0 : 1;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
