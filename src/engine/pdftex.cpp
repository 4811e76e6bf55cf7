// tex_base::Engine over TeX Live's pdfTeX, run as a confined child process.
//
// The support tree is staged once per user and support tree, every file fetched through the
// FileOpener (the only gate), into a read-only directory that the user's processes share. Each
// process() makes a directory of its own for the document, the kpathsea configuration and the
// two outputs, and runs pdfTeX there: the kernel (Landlock) lets it read only the staged tree,
// its own directory and what its loader needs, and write only its two outputs, each bounded.
// TeX sees the whole tree from the start, so one request is one run; a run that may have met a
// damaged tree (files aged out of a temporary directory) has the tree checked, staged again
// and the label run once more.
//
// Most of a run is spent before the label's own text is read (format, class, \begin{document}).
// So, unless ZOR_TEX_WARM=0, a label goes to the fork server: one pdfTeX per process that has
// done all that once and forks for each label (engine/fork_server.h). A label it cannot serve runs
// cold, over the same files a server's child reads.

#include "platform/tex_engine.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/child_process.h"
#include "engine/confinement.h"
#include "engine/document_files.h"
#include "engine/failure_report.h"
#include "engine/fork_server.h"
#include "engine/names.h"
#include "engine/output_stream.h"
#include "engine/pdftex_job.h"
#include "engine/program_files.h"
#include "engine/program_version.h"
#include "engine/settings.h"
#include "engine/statistics.h"
#include "engine/support_tree.h"

namespace tex_base {

namespace {

// Documents are label-sized; anything this large is not one.
const std::size_t kLargestDocument = 1 << 20;
// A run that met a damaged tree is run once more over the tree staged again.
const int kMostRuns = 2;

}  // namespace

class EngineImpl {
 public:
  EngineImpl(std::istringstream& input, FileOpener& opener) : input_(input), opener_(opener) {}

  bool process();
  const std::vector<EngineOutput*>& outputs() const { return outputPointers_; }
  bool lastFailureIsLasting() const { return failure_.lasting; }
  const EngineFailure& lastFailure() const { return failure_; }

 private:
  // One run of pdfTeX over `tree`; what it came to.
  RunRecord run(const StagedSupportTree& tree, const EngineSettings& settings, const FormatRequest& request,
                Confinement confinement);
  // The tree to use after `damaged` was found damaged, or null.
  const StagedSupportTree* restaged(const StagedSupportTree* damaged);
  void keepOutputs(RunRecord& record);
  void clearOutputs();
  bool fail(EngineFailureKind kind, std::string message);

  std::istringstream& input_;
  FileOpener& opener_;
  EngineFailure failure_;
  std::vector<std::unique_ptr<OutputStream>> streams_;
  std::vector<std::unique_ptr<EngineOutput>> outputRecords_;
  std::vector<EngineOutput*> outputPointers_;
};

void EngineImpl::clearOutputs() {
  outputPointers_.clear();
  outputRecords_.clear();
  streams_.clear();
}

void EngineImpl::keepOutputs(RunRecord& record) {
  clearOutputs();
  const std::pair<std::string*, std::string> outputs[] = {{&record.dvi, dviOutputName()},
                                                          {&record.log, logOutputName()}};
  for (const auto& output : outputs) {
    if (output.first->empty()) continue;
    // The bytes move into the stream: the DVI is read from disk once and copied no more here.
    streams_.emplace_back(new OutputStream(std::move(*output.first)));
    output.first->clear();
    outputRecords_.emplace_back(new EngineOutput{streams_.back().get(), output.second});
    outputPointers_.push_back(outputRecords_.back().get());
  }
}

const StagedSupportTree* EngineImpl::restaged(const StagedSupportTree* damaged) {
  const StagedSupportTree* tree = restageSupportTree(opener_, damaged);
  // A fork server started in the directories that went away cannot write its children's outputs.
  if (tree != damaged) stopForkServer();
  return tree;
}

bool EngineImpl::fail(EngineFailureKind kind, std::string message) {
  failure_ = EngineFailure();
  failure_.kind = kind;
  failure_.message = std::move(message);
  return false;
}

RunRecord EngineImpl::run(const StagedSupportTree& tree, const EngineSettings& settings, const FormatRequest& request,
                          Confinement confinement) {
  RunRecord record;
  record.outputBound = kLargestOutputFile;
  std::string rest;
  ForkServerRun served;
  // The time limit starts here, for a request to the fork server as for a cold start.
  const auto deadline = std::chrono::steady_clock::now() + settings.timeout;
  if (settings.forkServer && splitPrimedDocument(request.text, &rest) &&
      typesetOnForkServer(tree, settings, request.format, confinement, rest, deadline, &served)) {
    record.started = true;
    record.outcome = served.outcome;
    record.dvi = std::move(served.dvi);
    record.log = std::move(served.log);
    record.wroteDvi = !record.dvi.empty();
    return record;
  }
  PdftexJob job(tree);
  if (!job.prepare(request.text)) {
    record.outcome.startError = errno;
    return record;
  }
  {
    EngineRunScope counted;
    record.started = job.start(settings, request.format, confinement, &record.outcome);
    if (record.started) record.outcome = job.finish(deadline);
  }
  if (!record.started) return record;
  job.readOutput(dviOutputName(), &record.dvi, &record.dviError);
  job.readOutput(logOutputName(), &record.log, &record.logError);
  record.wroteDvi = !record.dvi.empty();
  return record;
}

bool EngineImpl::process() {
  clearOutputs();
  failure_ = EngineFailure();
  const std::string document = input_.str();
  if (document.size() > kLargestDocument) return fail(EngineFailureKind::kBadDocument, "the document is too large");
  FormatRequest request;
  if (!splitFormatRequest(document, &request)) {
    return fail(EngineFailureKind::kBadDocument, "the document does not name its format");
  }

  const EngineSettings settings = currentEngineSettings();
  std::string refusal;
  const Confinement confinement = currentConfinement(settings, &refusal);
  if (confinement == Confinement::kRefused) return fail(EngineFailureKind::kSandboxUnavailable, refusal);
  const StagedSupportTree* tree = stagedSupportTree(opener_);
  if (tree == nullptr) return fail(EngineFailureKind::kStagingFailed, "the support tree could not be staged");
  const std::string formatFile = request.format + ".fmt";
  if (::faccessat(tree->descriptor, formatFile.c_str(), R_OK, AT_SYMLINK_NOFOLLOW) != 0 &&
      !supportTreeIsIntact(*tree)) {
    tree = restaged(tree);
    if (tree == nullptr) return fail(EngineFailureKind::kStagingFailed, "the damaged support tree could not be staged again");
  }
  if (::faccessat(tree->descriptor, formatFile.c_str(), R_OK, AT_SYMLINK_NOFOLLOW) != 0) {
    return fail(EngineFailureKind::kStagingFailed, "the support tree has no " + formatFile);
  }

  for (int attempt = 1;; ++attempt) {
    RunRecord record = run(*tree, settings, request, confinement);
    failure_ = describeRun(record);
    // A run that may have met a damaged tree (a file gone makes an error, or a font silently
    // substituted) is only believed once the tree is found intact; else it is run once more.
    if (mayComeFromTheTree(failure_) && !supportTreeIsIntact(*tree)) {
      tree = restaged(tree);
      if (tree == nullptr) {
        return fail(EngineFailureKind::kStagingFailed, "the damaged support tree could not be staged again");
      }
      if (attempt < kMostRuns) continue;
      return fail(EngineFailureKind::kStagingFailed, "the support tree was damaged while TeX ran");
    }
    if (failure_.kind == EngineFailureKind::kNone) {
      keepOutputs(record);
      return true;
    }
    // What the program needs to start is looked for again next time: the program or a library
    // it loads may have moved.
    if (failure_.kind == EngineFailureKind::kProgramUnavailable) forgetProgramStartFiles(settings.pdftexPath);
    // TeX itself found the document wrong, over an intact tree: the same document fails the
    // same way again.
    failure_.lasting = failure_.kind == EngineFailureKind::kTeXError;
    keepOutputs(record);
    return false;
  }
}

std::string engineResultIdentity(FileOpener& opener) {
  const StagedSupportTree* tree = stagedSupportTree(opener);
  if (tree == nullptr) return std::string();
  const std::string version = programVersionLine(currentEngineSettings().pdftexPath);
  if (version.empty()) return std::string();
  return tree->manifestDigest + " " + version;
}

Engine::Engine(std::istringstream& input, bool /*flag: no meaning for this engine*/, FileOpener& opener)
    : impl_(new EngineImpl(input, opener)) {}

Engine::~Engine() = default;

bool Engine::process() { return impl_->process(); }

const std::vector<EngineOutput*>& Engine::getOutputs() const { return impl_->outputs(); }

bool Engine::lastFailureIsLasting() const { return impl_->lastFailureIsLasting(); }

const EngineFailure& Engine::lastFailure() const { return impl_->lastFailure(); }

}  // namespace tex_base
