// The fork server against its peers, on the labels of one ordinary figure (ticks, axis labels, a
// legend, a title: 36 labels of the corpus's kinds):
//   - one label with the server idle, and the same from a thread that never typeset before;
//   - the figure's 36 labels back to back, through the server and cold (ZOR_TEX_WARM=0);
//   - pdfTeX run directly for each label, and TeX Live's latex + dvipng for each label;
// with the CPU per label of the host and of the server and its children, and the server's
// resident memory. The engine is called directly, so that the driver's cache never answers.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/fork_server.h"
#include "engine/kpathsea.h"
#include "latex/document.h"
#include "latex/file_opener.h"
#include "platform/host_services.h"
#include "platform/tex_engine.h"
#include "support/temp_dir.h"

extern char** environ;

namespace {

const char* const kFigure[] = {
    // ticks
    "$0$", "$0.2$", "$0.4$", "$0.6$", "$0.8$", "$1.0$", "$10^{-3}$", "$10^{-2}$", "$10^{-1}$", "$10^{0}$",
    "$10^{1}$", "$10^{2}$", "$-1$", "$-0.5$", "$0.5$", "$1$", "$\\pi/2$", "$\\pi$", "$3\\pi/2$", "$2\\pi$",
    // axis labels
    "Time $t$ (s)", "Temperature ($^\\circ$C)", "Velocity (m\\,s$^{-1}$)", "$\\frac{\\partial u}{\\partial t}$",
    // legend
    "$\\sin(\\omega t)$", "$\\cos(\\omega t)$", "$e^{-\\lambda t}$", "fit, $R^2=0.98$", "$\\alpha = 0.05$",
    "measured", "$\\mathbf{x}_{i}$", "$\\mathbb{E}[X]$", "$\\sigma^2$", "$\\hat{\\theta}$",
    // title and a note
    "Damped oscillation of a driven pendulum", "{\\small data: run 7}",
};
const int kFigureLabels = sizeof kFigure / sizeof kFigure[0];

std::string documentFor(const std::string& text) {
  const unsigned char* strings[] = {reinterpret_cast<const unsigned char*>(text.c_str())};
  return zorlatex::makeDocumentText(zorlatex::makeBodyText(strings, 1));
}

// Through the engine itself, as the driver calls it on a cache miss.
bool typeset(const std::string& text) {
  zorlatex::MyFileOpener opener;
  std::istringstream input(documentFor(text), std::ios_base::in);
  tex_base::Engine engine(input, false, opener);
  return engine.process();
}

double hostCpuMilliseconds() {
  struct rusage usage;
  ::getrusage(RUSAGE_SELF, &usage);
  return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The server's own CPU and its reaped children's (utime, stime, cutime, cstime), in ms.
double serverCpuMilliseconds() {
  pid_t pid = 0;
  std::string directory;
  if (!tex_base::runningForkServer(&pid, &directory)) return 0;
  const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
  const std::string::size_type close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; i <= 17 && fields >> field; ++i) {
    if (i >= 14) ticks += std::atof(field.c_str());
  }
  return ticks * 1e3 / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

double serverResidentMegabytes() {
  pid_t pid = 0;
  std::string directory;
  if (!tex_base::runningForkServer(&pid, &directory)) return 0;
  std::istringstream status(readFile("/proc/" + std::to_string(pid) + "/status"));
  for (std::string line; std::getline(status, line);) {
    if (line.compare(0, 6, "VmRSS:") == 0) return std::atof(line.c_str() + 6) / 1024.0;
  }
  return 0;
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void startServer() {
  ::unsetenv("ZOR_TEX_WARM");
  typeset("warm-up");
}

// One label with the server idle between labels.
void BM_ServerSingleLabel(benchmark::State& state) {
  startServer();
  std::vector<double> times;
  double hostCpu = 0;
  double serverCpu = 0;
  int label = 0;
  for (auto _ : state) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::string text = kFigure[label++ % kFigureLabels];
    const double hostBefore = hostCpuMilliseconds();
    const double serverBefore = serverCpuMilliseconds();
    const auto start = std::chrono::steady_clock::now();
    const bool ok = typeset(text);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    hostCpu += hostCpuMilliseconds() - hostBefore;
    serverCpu += serverCpuMilliseconds() - serverBefore;
    state.SetIterationTime(took.count());
    times.push_back(took.count() * 1e3);
    if (!ok) {
      state.SkipWithError("typesetting failed");
      return;
    }
  }
  state.counters["median_ms"] = median(times);
  state.counters["host_cpu_ms"] = benchmark::Counter(hostCpu, benchmark::Counter::kAvgIterations);
  state.counters["server_cpu_ms"] = benchmark::Counter(serverCpu, benchmark::Counter::kAvgIterations);
  state.counters["server_rss_mb"] = serverResidentMegabytes();
}
BENCHMARK(BM_ServerSingleLabel)->Unit(benchmark::kMillisecond)->Iterations(200)->UseManualTime();

// The same from a thread that never typeset before: each label on a new thread, timed inside it.
void BM_ServerNewThread(benchmark::State& state) {
  startServer();
  std::vector<double> times;
  int label = 0;
  for (auto _ : state) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::string text = kFigure[label++ % kFigureLabels];
    double took = 0;
    bool ok = false;
    std::thread([&] {
      const auto start = std::chrono::steady_clock::now();
      ok = typeset(text);
      took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }).join();
    state.SetIterationTime(took);
    times.push_back(took * 1e3);
    if (!ok) {
      state.SkipWithError("typesetting failed");
      return;
    }
  }
  state.counters["median_ms"] = median(times);
}
BENCHMARK(BM_ServerNewThread)->Unit(benchmark::kMillisecond)->Iterations(200)->UseManualTime();

// The figure's 36 labels back to back, through the server (1) or cold (0).
void BM_Figure(benchmark::State& state) {
  const bool warm = state.range(0) != 0;
  startServer();
  if (!warm) ::setenv("ZOR_TEX_WARM", "0", 1);
  std::vector<double> times;
  double hostCpu = 0;
  double serverCpu = 0;
  for (auto _ : state) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const double hostBefore = hostCpuMilliseconds();
    const double serverBefore = serverCpuMilliseconds();
    const auto start = std::chrono::steady_clock::now();
    for (const char* text : kFigure) {
      if (!typeset(text)) {
        state.SkipWithError("typesetting failed");
        return;
      }
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    hostCpu += hostCpuMilliseconds() - hostBefore;
    serverCpu += serverCpuMilliseconds() - serverBefore;
    state.SetIterationTime(took.count());
    times.push_back(took.count() * 1e3);
  }
  ::unsetenv("ZOR_TEX_WARM");
  const double figures = static_cast<double>(times.size());
  state.counters["median_ms"] = median(times);
  state.counters["per_label_ms"] = median(times) / kFigureLabels;
  state.counters["host_cpu_per_label_ms"] = hostCpu / figures / kFigureLabels;
  if (warm) {
    state.counters["server_cpu_per_label_ms"] = serverCpu / figures / kFigureLabels;
    state.counters["server_rss_mb"] = serverResidentMegabytes();
  }
}
BENCHMARK(BM_Figure)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

// Runs `argv` in `dir`, output to /dev/null; true when it exits with status 0.
bool run(const std::vector<std::string>& argv, const std::vector<std::string>& environment, const std::string& dir) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<char*> env;
  for (const std::string& e : environment) env.push_back(const_cast<char*>(e.c_str()));
  env.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// pdfTeX run directly for each label of the figure, on the support tree's own format and files,
// with the library's command line: no confinement, no staging, no server.
void BM_FigureDirectPdftex(benchmark::State& state) {
  zor_test::TempDir dir;
  const std::string root = std::string(svKelvoRoot()) + "/sys/tex";
  const std::string searchPath = dir.path() + ":" + root + "/tfm:" + root + ":" + root + "/latex/base:" + root +
                                 "/format/smallendian";
  zor_test::writeFile(dir.path() + "/texmf.cnf", tex_base::privateTexmfCnf(searchPath));
  const std::vector<std::string> environment = tex_base::confinedEnvironment(searchPath, dir.path());
  const std::vector<std::string> argv = {"/usr/bin/pdftex", "-fmt=latex", "-jobname=zorarticle",
                                         "-no-parse-first-line", "-interaction=nonstopmode", "-output-format=dvi",
                                         "-no-shell-escape", "zorjob.tex"};
  std::vector<double> times;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (const char* text : kFigure) {
      zor_test::writeFile(dir.path() + "/zorjob.tex", documentFor(text).substr(sizeof "%&latex " - 1));
      if (!run(argv, environment, dir.path())) {
        state.SkipWithError("pdftex failed");
        return;
      }
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    state.SetIterationTime(took.count());
    times.push_back(took.count() * 1e3);
  }
  state.counters["median_ms"] = median(times);
  state.counters["per_label_ms"] = median(times) / kFigureLabels;
}
BENCHMARK(BM_FigureDirectPdftex)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

// What a plotting library's usetex mode does: TeX Live's latex, then dvipng, for each label.
void BM_FigureLatexDvipng(benchmark::State& state) {
  zor_test::TempDir dir;
  zor_test::writeFile(dir.path() + "/zorarticle.cls",
                      readFile(std::string(svKelvoRoot()) + "/sys/tex/zorarticle.cls"));
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) environment.push_back(*entry);
  const std::vector<std::string> latex = {"/usr/bin/latex", "-interaction=nonstopmode", "-jobname=zorarticle",
                                          "label.tex"};
  const std::vector<std::string> dvipng = {"/usr/bin/dvipng", "-D", "100", "-T", "tight", "-o", "label.png",
                                           "zorarticle.dvi"};
  std::vector<double> times;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (const char* text : kFigure) {
      zor_test::writeFile(dir.path() + "/label.tex", documentFor(text).substr(sizeof "%&latex " - 1));
      if (!run(latex, environment, dir.path()) || !run(dvipng, environment, dir.path())) {
        state.SkipWithError("latex or dvipng failed");
        return;
      }
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    state.SetIterationTime(took.count());
    times.push_back(took.count() * 1e3);
  }
  state.counters["median_ms"] = median(times);
  state.counters["per_label_ms"] = median(times) / kFigureLabels;
}
BENCHMARK(BM_FigureLatexDvipng)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
