#include "engine/pdftex_job.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "engine/document_files.h"
#include "engine/kpathsea.h"
#include "engine/landlock.h"
#include "engine/names.h"

namespace tex_base {

const unsigned long long kLargestOutputFile = 32ull << 20;
const unsigned long long kLargestOutputTotal = 2 * kLargestOutputFile;

namespace {

// pdfTeX with the LaTeX format needs under 100 MB of address space.
const unsigned long long kAddressSpace = 1ull << 30;
const unsigned long long kOpenFiles = 256;
// How often the parent looks whether TeX has read the whole document from the pipe (TeX opens
// the pipe after loading the format, some tens of milliseconds after its start).
const useconds_t kPipeDrainPollMicroseconds = 200;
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

PdftexJob::PdftexJob(const StagedSupportTree& tree) : tree_(tree), pipeFd_(-1), starter_(0) {}

PdftexJob::~PdftexJob() {
  endFeed();
  // The child goes before its directory (ChildProcess's destructor kills and reaps it).
}

bool PdftexJob::prepare(const std::string& text, bool viaPipe) {
  if (!directory_.create(tree_.processDirectory)) return false;
  const std::string searchPath = runSearchPath(tree_.path, directory_.path());
  if (!directory_.addFile(kConfigurationFileName, privateTexmfCnf(searchPath))) return false;
  if (!directory_.addFile(dviOutputName(), std::string()) || !directory_.addFile(logOutputName(), std::string())) {
    return false;
  }
  if (!viaPipe) {
    for (const DocumentFile& file : coldDocumentFiles(text)) {
      if (!directory_.addFile(file.name, file.text)) return false;
    }
    return true;
  }
  if (!directory_.addPipe(kDocumentFileName)) return false;
  // Opened for reading and writing, so that the open does not wait for a reader and TeX's open
  // does not wait for a writer.
  pipeFd_ = ::openat(directory_.descriptor(), kDocumentFileName, O_RDWR | O_NONBLOCK | O_CLOEXEC);
  return pipeFd_ >= 0;
}

bool PdftexJob::start(const EngineSettings& settings, const std::string& format, Confinement confinement,
                      bool ahead, ChildOutcome* failure) {
  *failure = ChildOutcome();
  if (confinement == Confinement::kRefused) return false;
  ChildSetup setup;
  setup.program = settings.pdftexPath;
  setup.arguments = pdftexArguments(settings, format);
  setup.environment = confinedEnvironment(runSearchPath(tree_.path, directory_.path()), directory_.path());
  setup.workingDirectory = directory_.descriptor();
  setup.killWithParent = ahead;
  starter_ = static_cast<pid_t>(::syscall(SYS_gettid));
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

bool PdftexJob::feed(const std::string& text) {
  if (pipeFd_ < 0) return false;
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t written = ::write(pipeFd_, text.data() + done, text.size() - done);
    if (written < 0 && errno == EINTR) continue;
    // A full pipe means a document larger than the caller promised; never wait on TeX here.
    if (written <= 0) return false;
    done += static_cast<std::size_t>(written);
  }
  return true;
}

void PdftexJob::endFeed() {
  if (pipeFd_ >= 0) ::close(pipeFd_);
  pipeFd_ = -1;
}

ChildOutcome PdftexJob::finish(std::chrono::steady_clock::time_point deadline) {
  while (pipeFd_ >= 0) {
    int unread = 0;
    if (::ioctl(pipeFd_, FIONREAD, &unread) != 0 || unread == 0 || child_.hasEnded() ||
        std::chrono::steady_clock::now() >= deadline) {
      endFeed();
      break;
    }
    ::usleep(kPipeDrainPollMicroseconds);
  }
  return child_.wait(deadline, kLargestDiagnostics);
}

void PdftexJob::disown() {
  endFeed();
  child_.disown();
  directory_.disown();
  delete this;
}

bool PdftexJob::readOutput(const std::string& name, std::string* content) const {
  std::string bytes;
  if (!directory_.readFile(name, kLargestOutputFile, &bytes) || bytes.empty()) return false;
  content->swap(bytes);
  return true;
}

}  // namespace tex_base
