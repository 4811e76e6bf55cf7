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

// What TeX may write, per file: a label's DVI and log are a few kilobytes. A flood of pages or
// messages hits this long before the disk fills.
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
  // confined TeX can write them but make nothing else), and the document: `text` as a file, or
  // with `viaPipe` a named pipe that this side holds open for writing.
  bool prepare(const std::string& text, bool viaPipe);

  // Starts pdfTeX with `format` over the prepared directory. False, with `failure` saying why,
  // when it could not be started or confined as `confinement` demands. A pdfTeX started ahead of
  // time (`ahead`) dies with the thread that started it, since it may wait indefinitely.
  bool start(const EngineSettings& settings, const std::string& format, Confinement confinement, bool ahead,
             ChildOutcome* failure);

  // For a document given through the pipe: writes `text` whole (it must fit the pipe's buffer).
  bool feed(const std::string& text);
  // Closes this side of the pipe, so that TeX sees the end of the file.
  void endFeed();

  // Waits for pdfTeX to end or kills it at `deadline`. A pipe still open on this side is closed
  // once TeX has read everything in it: closed earlier, before TeX has opened it, the pipe would
  // lose its content.
  ChildOutcome finish(std::chrono::steady_clock::time_point deadline);

  bool hasEnded() const { return child_.hasEnded(); }
  // Forgets the process and the directory without touching them, and deletes this object (in a
  // process forked from their owner).
  void disown();
  pid_t pid() const { return child_.pid(); }
  // The thread that started it.
  pid_t starter() const { return starter_; }
  const std::string& directory() const { return directory_.path(); }

  // An output TeX wrote (not the empty placeholder); false when there is none.
  bool readOutput(const std::string& name, std::string* content) const;

 private:
  const StagedSupportTree& tree_;
  JobDirectory directory_;
  ChildProcess child_;
  int pipeFd_;
  pid_t starter_;
};

// pdfTeX's command line for a job over kDocumentFileName with `format`.
std::vector<std::string> pdftexArguments(const EngineSettings& settings, const std::string& format);

// The name of each output TeX writes for the job ("zorarticle.dvi", "zorarticle.log").
std::string dviOutputName();
std::string logOutputName();

}  // namespace tex_base

#endif
