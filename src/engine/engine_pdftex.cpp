// tex_base::Engine over TeX Live's pdfTeX, run as a confined child process.
//
// Each process() works in a private staging directory. Every file TeX may read is put there
// first, fetched through the FileOpener, so the opener's search is all TeX sees. TeX is told the
// names of no other places: its kpathsea configuration and environment point every search at the
// staging directory. When a run fails because a file was missing, kpathsea's search trace names
// it; the engine fetches it through the opener and runs TeX again. The names fetched that way
// are remembered for the whole process, so later requests stage them up front and need one run.

#include "platform/tex_engine.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/engine_child_process.h"
#include "engine/engine_file_memory.h"
#include "engine/engine_kpathsea.h"
#include "engine/engine_missing_files.h"
#include "engine/engine_names.h"
#include "engine/engine_settings.h"
#include "engine/engine_staging_dir.h"
#include "engine/engine_statistics.h"

namespace tex_base {

namespace {

// Runs for one request, the first included. Each round of files TeX could not find costs one
// more run; the bound stops a document that keeps asking for more.
const int kMostRuns = 12;
// Documents are label-sized; anything this large is not one.
const std::size_t kLargestDocument = 1 << 20;
// One support file (the LaTeX format is about 18 MB).
const std::size_t kLargestSupportFile = std::size_t(256) << 20;
// What TeX may write, per file: a label's DVI and log are a few kilobytes. A flood of pages or
// messages hits this long before the disk fills.
const unsigned long long kLargestOutputFile = 16ull << 20;
// pdfTeX with the LaTeX format needs under 100 MB of address space.
const unsigned long long kAddressSpace = 1ull << 30;
const unsigned long long kOpenFiles = 256;
// kpathsea's search trace of one run; a run that searches more than this is misbehaving.
const std::size_t kLargestTrace = 1 << 20;

const char* const kOutputExtensions[] = {".dvi", ".log"};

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

unsigned long long cpuSecondsFor(std::chrono::milliseconds wallClock) {
  // The CPU limit backs up the wall-clock one; one second more, so that it never fires first.
  return static_cast<unsigned long long>(wallClock.count() / 1000) + 2;
}

}  // namespace

class EngineImpl {
 public:
  EngineImpl(std::istringstream& input, FileOpener& opener) : input_(input), opener_(opener) {}

  bool process();
  const std::vector<EngineOutput*>& outputs() const { return outputPointers_; }

 private:
  // Fetches `name` through the opener into the staging directory; false when the opener has no
  // such file or it cannot be written.
  bool stage(StagingDirectory& directory, const std::string& name);
  void collectOutputs(const StagingDirectory& directory);
  void clearOutputs();

  std::istringstream& input_;
  FileOpener& opener_;
  std::vector<std::unique_ptr<std::istringstream>> streams_;
  std::vector<std::unique_ptr<EngineOutput>> outputRecords_;
  std::vector<EngineOutput*> outputPointers_;
};

bool EngineImpl::stage(StagingDirectory& directory, const std::string& name) {
  std::unique_ptr<std::iostream> file(opener_.openFile(name, std::ios_base::in | std::ios_base::binary));
  if (!file) return false;
  // An empty file comes as a stream in the failed state: still a file, with no bytes.
  std::streambuf* content = file->rdbuf();
  if (content == nullptr) return false;
  return directory.addInput(name, *content, kLargestSupportFile);
}

void EngineImpl::clearOutputs() {
  outputPointers_.clear();
  outputRecords_.clear();
  streams_.clear();
}

void EngineImpl::collectOutputs(const StagingDirectory& directory) {
  clearOutputs();
  for (const char* extension : kOutputExtensions) {
    const std::string name = std::string(kJobName) + extension;
    std::string content;
    if (!directory.readOutput(name, kLargestOutputFile, &content)) continue;
    streams_.emplace_back(new std::istringstream(std::move(content), std::ios_base::in | std::ios_base::binary));
    outputRecords_.emplace_back(new EngineOutput{streams_.back().get(), name});
    outputPointers_.push_back(outputRecords_.back().get());
  }
}

bool EngineImpl::process() {
  clearOutputs();
  const std::string document = input_.str();
  if (document.size() > kLargestDocument) return false;
  FormatRequest request;
  if (!splitFormatRequest(document, &request)) return false;

  const EngineSettings settings = currentEngineSettings();
  const auto deadline = std::chrono::steady_clock::now() + settings.timeout;

  StagingDirectory directory;
  if (!directory.create()) return false;
  if (!directory.addInputText(kConfigurationFileName, privateTexmfCnf(directory.inputPath()))) return false;
  if (!directory.addInputText(kDocumentFileName, request.text)) return false;

  std::set<std::string> tried;
  const std::string formatFile = request.format + ".fmt";
  tried.insert(formatFile);
  if (!stage(directory, formatFile)) return false;
  for (const std::string& name : rememberedNeededFiles()) {
    if (tried.insert(name).second && isStageableName(name)) stage(directory, name);
  }

  const std::vector<std::string> arguments = pdftexArguments(settings, request.format);
  const std::vector<std::string> environment = confinedEnvironment(directory.inputPath());

  for (int run = 0; run < kMostRuns; ++run) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    ChildLimits limits;
    limits.wallClock = left;
    limits.addressSpaceBytes = kAddressSpace;
    limits.fileSizeBytes = kLargestOutputFile;
    limits.cpuSeconds = cpuSecondsFor(left);
    limits.openFiles = kOpenFiles;

    directory.clearOutputs();
    ChildOutcome outcome;
    {
      EngineRunScope counted;
      outcome = runConfinedChild(settings.pdftexPath, arguments, environment,
                                 directory.outputDirectoryDescriptor(), limits, kLargestTrace);
    }
    if (outcome.ending == ChildOutcome::Ending::kTimedOut) return false;
    collectOutputs(directory);
    const bool wroteDvi = std::any_of(outputPointers_.begin(), outputPointers_.end(), [](const EngineOutput* o) {
      return o->name == std::string(kJobName) + ".dvi";
    });
    if (outcome.ending == ChildOutcome::Ending::kExited && outcome.exitStatus == 0 && wroteDvi) return true;
    if (outcome.ending != ChildOutcome::Ending::kExited) return false;

    // TeX stopped with an error. Worth another run only if it looked for a file that the opener
    // can supply and that is not staged yet.
    bool fetched = false;
    for (const std::string& name : namesNotFound(outcome.diagnostics)) {
      if (!isStageableName(name) || !tried.insert(name).second) continue;
      if (stage(directory, name)) {
        rememberNeededFile(name);
        fetched = true;
      }
    }
    if (!fetched) return false;
  }
  return false;
}

Engine::Engine(std::istringstream& input, bool /*flag: no meaning for this engine*/, FileOpener& opener)
    : impl_(new EngineImpl(input, opener)) {}

Engine::~Engine() = default;

bool Engine::process() { return impl_->process(); }

const std::vector<EngineOutput*>& Engine::getOutputs() const { return impl_->outputs(); }

}  // namespace tex_base
