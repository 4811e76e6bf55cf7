#ifndef ZOR_ENGINE_PDFTEX_JOB_H
#define ZOR_ENGINE_PDFTEX_JOB_H

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "engine/child_process.h"
#include "engine/confinement.h"
#include "engine/job_directory.h"
#include "engine/settings.h"
#include "engine/support_tree.h"

namespace tex_base {

// What TeX may write, per file (1 MiB): a label's DVI is a few hundred bytes to a few kilobytes,
// its log a few kilobytes. A flood of pages or messages ends here within a fraction of a second,
// and no host ever holds more than this of one output.
extern const unsigned long long kLargestOutputFile;
// What one run may write over all its files: a confined run can write its two outputs only,
// each within the per-file limit; an unconfined one is watched for this total.
extern const unsigned long long kLargestOutputTotal;

// One pdfTeX process over a job directory of its own, for one document. Destroying it kills
// the process if it still runs and removes the directory.
class PdftexJob {
 public:
  explicit PdftexJob(const StagedSupportTree& tree);
  ~PdftexJob();
  PdftexJob(const PdftexJob&) = delete;
  PdftexJob& operator=(const PdftexJob&) = delete;

  // Makes the job directory: the configuration, the two outputs (made empty here, so that a
  // confined TeX can write them but make nothing else), and the files TeX reads for `text`.
  bool prepare(const std::string& text);

  // Starts pdfTeX with `format` over the prepared directory. False, with `failure` saying why,
  // when it could not be started or confined as `confinement` demands.
  bool start(const EngineSettings& settings, const std::string& format, Confinement confinement,
             ChildOutcome* failure);

  // Waits for pdfTeX to end or kills it at `deadline`.
  ChildOutcome finish(std::chrono::steady_clock::time_point deadline);

  // An output TeX wrote: true with its bytes, or true with `content` empty when TeX wrote
  // nothing there (the placeholder is still empty); false when it could not be read, with
  // `error` saying why (an errno value).
  bool readOutput(const std::string& name, std::string* content, int* error) const;

 private:
  const StagedSupportTree& tree_;
  JobDirectory directory_;
  ChildProcess child_;
};

// pdfTeX's command line for a job over kDocumentFileName with `format`.
std::vector<std::string> pdftexArguments(const EngineSettings& settings, const std::string& format);

// The name of each output TeX writes for the job ("zorarticle.dvi", "zorarticle.log").
std::string dviOutputName();
std::string logOutputName();

}  // namespace tex_base

#endif
