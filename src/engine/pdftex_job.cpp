#include "engine/pdftex_job.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

#include "engine/document_files.h"
#include "engine/kpathsea.h"
#include "engine/landlock.h"
#include "engine/name_guard.h"
#include "engine/names.h"
#include "engine/seccomp.h"

namespace tex_base {

const unsigned long long kLargestOutputFile = 1ull << 20;
const unsigned long long kLargestOutputTotal = 2 * kLargestOutputFile;

namespace {

// pdfTeX with the LaTeX format needs under 100 MB of address space.
const unsigned long long kAddressSpace = 1ull << 30;
const unsigned long long kOpenFiles = 256;
// What is kept of pdfTeX's standard error; nothing reads it but a person debugging.
const std::size_t kLargestDiagnostics = 1 << 16;

unsigned long long cpuSecondsFor(std::chrono::milliseconds wallClock) {
  // The CPU limit backs up the wall-clock one; one second more, so that it never fires first.
  return static_cast<unsigned long long>(wallClock.count() / 1000) + 2;
}

}  // namespace

std::vector<std::string> pdftexArguments(const EngineSettings& settings, const std::string& format) {
  return {
      settings.pdftexPath,
      "-fmt=" + format,
      std::string("-jobname=") + kJobName,
      "-no-parse-first-line",
      "-interaction=nonstopmode",
      "-output-format=dvi",
      "-no-shell-escape",
      "-no-mktex=tfm",
      "-no-mktex=tex",
      "-no-mktex=pk",
      kDocumentFileName,
  };
}

std::string dviOutputName() { return std::string(kJobName) + ".dvi"; }
std::string logOutputName() { return std::string(kJobName) + ".log"; }

PdftexJob::PdftexJob(const StagedSupportTree& tree) : tree_(tree) {}

// The child goes before its directory (ChildProcess's destructor kills and reaps it).
PdftexJob::~PdftexJob() = default;

bool PdftexJob::prepare(const std::string& text) {
  if (!directory_.create(tree_.processDirectory)) return false;
  const std::string searchPath = runSearchPath(tree_.path, directory_.path());
  if (!directory_.addFile(kConfigurationFileName, privateTexmfCnf(searchPath))) return false;
  if (!directory_.addFile(dviOutputName(), std::string()) || !directory_.addFile(logOutputName(), std::string())) {
    return false;
  }
  for (const DocumentFile& file : coldDocumentFiles(text)) {
    if (!directory_.addFile(file.name, file.text)) return false;
  }
  return true;
}

bool PdftexJob::start(const EngineSettings& settings, const std::string& format, Confinement confinement,
                      ChildOutcome* failure) {
  *failure = ChildOutcome();
  if (confinement == Confinement::kRefused) return false;
  ChildSetup setup;
  setup.program = settings.pdftexPath;
  setup.arguments = pdftexArguments(settings, format);
  setup.environment = confinedEnvironment(runSearchPath(tree_.path, directory_.path()), directory_.path());
  // Every name pdfTeX looks up stays inside these two, with or without Landlock.
  if (nameGuardPath().empty()) return false;
  for (std::string& entry : nameGuardEnvironment(nameGuardPath(), {tree_.path, directory_.path()})) {
    setup.environment.push_back(std::move(entry));
  }
  setup.seccompProfile = ZOR_SECCOMP_TYPESETTING;
  setup.workingDirectory = directory_.descriptor();
  // What pdfTeX says on its terminal, so that a failure before its log exists (a format it
  // cannot load) can be reported.
  setup.standardOutputToDiagnostics = true;
  LandlockRuleset ruleset;
  if (confinement == Confinement::kLandlock) {
    const std::vector<std::string> readable = {tree_.path, directory_.path()};
    const std::vector<std::string> writable = {directory_.path() + "/" + dviOutputName(),
                                               directory_.path() + "/" + logOutputName()};
    if (!buildRunRuleset(settings.pdftexPath, readable, writable, &ruleset)) return false;
    setup.landlockRuleset = ruleset.descriptor();
  } else {
    setup.watchedDirectory = directory_.descriptor();
    setup.watchedBytes = kLargestOutputTotal;
  }
  ChildLimits limits;
  limits.wallClock = settings.timeout;
  limits.addressSpaceBytes = kAddressSpace;
  limits.fileSizeBytes = kLargestOutputFile;
  limits.cpuSeconds = cpuSecondsFor(settings.timeout);
  limits.openFiles = kOpenFiles;
  return child_.start(setup, limits, failure);
}

ChildOutcome PdftexJob::finish(std::chrono::steady_clock::time_point deadline) {
  return child_.wait(deadline, kLargestDiagnostics);
}

bool PdftexJob::readOutput(const std::string& name, std::string* content, int* error) const {
  content->clear();
  *error = 0;
  return directory_.readFile(name, kLargestOutputFile, content, error);
}

}  // namespace tex_base
