// tex_base::Engine over TeX Live's pdfTeX, run as a confined child process.
//
// The support tree is staged once per process, every file fetched through the FileOpener (the
// only gate), into a private read-only directory. Each process() makes a directory of its own
// for the document, the kpathsea configuration and the two outputs, and runs pdfTeX there: the
// kernel (Landlock) lets it read only the staged tree, its own directory and what its loader
// needs, and write only its two outputs. TeX sees the whole tree from the start, so one request
// is one run.
//
// Most of a run is spent before the label's own text is read (format, class, \begin{document}).
// So, unless ZOR_TEX_WARM=0, a label goes to the fork server: one pdfTeX per process that has
// done all that once and forks for each label (engine/fork_server.h). A label it cannot serve runs
// cold, over the same files a server's child reads.

#include "platform/tex_engine.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/child_process.h"
#include "engine/confinement.h"
#include "engine/document_files.h"
#include "engine/fork_server.h"
#include "engine/names.h"
#include "engine/pdftex_job.h"
#include "engine/settings.h"
#include "engine/statistics.h"
#include "engine/support_tree.h"

namespace tex_base {

namespace {

// Documents are label-sized; anything this large is not one.
const std::size_t kLargestDocument = 1 << 20;

// TeX ran to its end and reported an error (its exit status for an error or a fatal error), or
// ended without a page: the same document would do the same again.
bool isLastingFailure(const ChildOutcome& outcome, bool wroteDvi) {
  if (outcome.ending != ChildOutcome::Ending::kExited) return false;
  return outcome.exitStatus == 1 || (outcome.exitStatus == 0 && !wroteDvi);
}

}  // namespace

class EngineImpl {
 public:
  EngineImpl(std::istringstream& input, FileOpener& opener) : input_(input), opener_(opener) {}

  bool process();
  const std::vector<EngineOutput*>& outputs() const { return outputPointers_; }
  bool lastFailureIsLasting() const { return failure_.lasting; }
  const EngineFailure& lastFailure() const { return failure_; }

 private:
  void collectOutputs(const PdftexJob& job);
  void collectOutputs(ForkServerRun& run);
  void clearOutputs();
  bool fail(EngineFailureKind kind, std::string message);

  std::istringstream& input_;
  FileOpener& opener_;
  EngineFailure failure_;
  std::vector<std::unique_ptr<std::istringstream>> streams_;
  std::vector<std::unique_ptr<EngineOutput>> outputRecords_;
  std::vector<EngineOutput*> outputPointers_;
};

void EngineImpl::clearOutputs() {
  outputPointers_.clear();
  outputRecords_.clear();
  streams_.clear();
}

void EngineImpl::collectOutputs(const PdftexJob& job) {
  clearOutputs();
  for (const std::string& name : {dviOutputName(), logOutputName()}) {
    std::string content;
    if (!job.readOutput(name, &content)) continue;
    streams_.emplace_back(new std::istringstream(std::move(content), std::ios_base::in | std::ios_base::binary));
    outputRecords_.emplace_back(new EngineOutput{streams_.back().get(), name});
    outputPointers_.push_back(outputRecords_.back().get());
  }
}

void EngineImpl::collectOutputs(ForkServerRun& run) {
  clearOutputs();
  const std::pair<std::string, std::string*> written[] = {{dviOutputName(), &run.dvi}, {logOutputName(), &run.log}};
  for (const auto& output : written) {
    // Still the empty placeholder: TeX did not write it.
    if (output.second->empty()) continue;
    streams_.emplace_back(
        new std::istringstream(std::move(*output.second), std::ios_base::in | std::ios_base::binary));
    outputRecords_.emplace_back(new EngineOutput{streams_.back().get(), output.first});
    outputPointers_.push_back(outputRecords_.back().get());
  }
}

bool EngineImpl::fail(EngineFailureKind kind, std::string message) {
  failure_.kind = kind;
  failure_.message = std::move(message);
  return false;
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
  if (::faccessat(tree->descriptor, formatFile.c_str(), R_OK, AT_SYMLINK_NOFOLLOW) != 0) {
    return fail(EngineFailureKind::kStagingFailed, "the support tree has no " + formatFile);
  }

  ChildOutcome outcome;
  std::string rest;
  ForkServerRun served;
  // The time limit starts here, for a request to the fork server as for a cold start.
  const auto deadline = std::chrono::steady_clock::now() + settings.timeout;
  if (settings.forkServer && splitPrimedDocument(request.text, &rest) &&
      typesetOnForkServer(*tree, settings, request.format, confinement, rest, deadline, &served)) {
    outcome = served.outcome;
    collectOutputs(served);
  } else {
    PdftexJob job(*tree);
    if (!job.prepare(request.text)) {
      return fail(EngineFailureKind::kStagingFailed, "the job directory could not be made");
    }
    {
      EngineRunScope counted;
      if (!job.start(settings, request.format, confinement, &outcome)) {
        return fail(EngineFailureKind::kProgramUnavailable, "pdfTeX could not be started");
      }
      outcome = job.finish(deadline);
    }
    collectOutputs(job);
  }
  const std::string dviName = dviOutputName();
  const bool wroteDvi = std::any_of(outputPointers_.begin(), outputPointers_.end(),
                                    [&dviName](const EngineOutput* output) { return output->name == dviName; });
  if (outcome.ending == ChildOutcome::Ending::kExited && outcome.exitStatus == 0 && wroteDvi) return true;
  failure_.lasting = isLastingFailure(outcome, wroteDvi);
  switch (outcome.ending) {
    case ChildOutcome::Ending::kTimedOut:
      return fail(EngineFailureKind::kTimeout, "TeX ran out of time");
    case ChildOutcome::Ending::kOverOutputLimit:
      return fail(EngineFailureKind::kOutputLimit, "TeX wrote more than a label may");
    case ChildOutcome::Ending::kSignaled:
      return fail(EngineFailureKind::kResourceLimit, "TeX was ended by a limit");
    case ChildOutcome::Ending::kNotStarted:
    case ChildOutcome::Ending::kLost:
      return fail(EngineFailureKind::kProgramUnavailable, "pdfTeX could not be run");
    case ChildOutcome::Ending::kExited:
      break;
  }
  return fail(EngineFailureKind::kTeXError, wroteDvi ? "TeX reported an error" : "TeX made no page");
}

std::string engineResultIdentity(FileOpener& /*opener*/) {
  // Until the tree and the program can vouch for their own identity, nothing is shared across
  // processes.
  return std::string();
}

Engine::Engine(std::istringstream& input, bool /*flag: no meaning for this engine*/, FileOpener& opener)
    : impl_(new EngineImpl(input, opener)) {}

Engine::~Engine() = default;

bool Engine::process() { return impl_->process(); }

const std::vector<EngineOutput*>& Engine::getOutputs() const { return impl_->outputs(); }

bool Engine::lastFailureIsLasting() const { return impl_->lastFailureIsLasting(); }

const EngineFailure& Engine::lastFailure() const { return impl_->lastFailure(); }

}  // namespace tex_base
