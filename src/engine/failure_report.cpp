#include "engine/failure_report.h"

#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace tex_base {

namespace {

const std::size_t kMostContextLines = 12;
const std::size_t kLongestReportedLine = 240;
const unsigned char kPost = 248;
const unsigned char kPostPost = 249;
const unsigned char kDviId = 2;
const unsigned char kTrailer = 223;
// post, p[4], num[4], den[4], mag[4], l[4], u[4], s[2], then t[2], the page count.
const std::size_t kPageCountOffset = 1 + 6 * 4 + 2;

std::string cut(const std::string& line) {
  return line.size() > kLongestReportedLine ? line.substr(0, kLongestReportedLine) : line;
}

bool isLocationLine(const std::string& line) {
  if (line.size() < 3 || line[0] != 'l' || line[1] != '.') return false;
  return line[2] >= '0' && line[2] <= '9';
}

// The last line that says anything: where pdfTeX says why it stopped.
std::string lastLine(const std::string& text) {
  std::string::size_type end = text.find_last_not_of(" \n\r\t");
  if (end == std::string::npos) return std::string();
  const std::string::size_type start = text.rfind('\n', end);
  return cut(text.substr(start == std::string::npos ? 0 : start + 1, end + 1 - (start == std::string::npos ? 0 : start + 1)));
}

std::string kib(unsigned long long bytes) { return std::to_string(bytes >> 10) + " KiB"; }

std::string errnoText(int error) { return std::string(std::strerror(error)); }

EngineFailure failure(EngineFailureKind kind, std::string message, int error = 0) {
  EngineFailure f;
  f.kind = kind;
  f.message = std::move(message);
  f.error = error;
  return f;
}

}  // namespace

TeXErrorLines firstTeXError(const std::string& log) {
  TeXErrorLines lines;
  std::string::size_type at = log.compare(0, 2, "! ") == 0 ? 0 : log.find("\n! ");
  if (at == std::string::npos) return lines;
  if (at != 0) ++at;
  std::string::size_type end = log.find('\n', at);
  if (end == std::string::npos) end = log.size();
  lines.found = true;
  lines.message = cut(log.substr(at, end - at));
  // The lines after it, up to the "l.<number>" line that shows where TeX stood and the line
  // that continues it. LaTeX's own errors put a blank line and their help pointer first; an
  // error that shows no location ends at its first blank line.
  std::vector<std::string> after;
  std::size_t location = 0;
  bool hasLocation = false;
  while (end < log.size() && after.size() < kMostContextLines) {
    const std::string::size_type start = end + 1;
    end = log.find('\n', start);
    if (end == std::string::npos) end = log.size();
    after.push_back(cut(log.substr(start, end - start)));
    if (hasLocation) break;
    if (isLocationLine(after.back())) {
      hasLocation = true;
      location = after.size() - 1;
    }
  }
  std::size_t count = 0;
  if (hasLocation) {
    count = std::min(after.size(), location + 2);
  } else {
    while (count < after.size() && !after[count].empty()) ++count;
  }
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) lines.context += '\n';
    lines.context += after[i];
  }
  return lines;
}

long dviPageCount(const std::string& dvi) {
  std::size_t end = dvi.size();
  std::size_t trailer = 0;
  while (end > 0 && static_cast<unsigned char>(dvi[end - 1]) == kTrailer) {
    --end;
    ++trailer;
  }
  // post_post, q[4], id, then at least four trailer bytes.
  if (trailer < 4 || end < 6 || static_cast<unsigned char>(dvi[end - 1]) != kDviId ||
      static_cast<unsigned char>(dvi[end - 6]) != kPostPost) {
    return -1;
  }
  std::size_t post = 0;
  for (std::size_t i = end - 5; i < end - 1; ++i) post = (post << 8) | static_cast<unsigned char>(dvi[i]);
  if (post >= end - 6 || end - 6 - post < kPageCountOffset + 2 || static_cast<unsigned char>(dvi[post]) != kPost) {
    return -1;
  }
  return static_cast<long>(static_cast<unsigned char>(dvi[post + kPageCountOffset])) << 8 |
         static_cast<unsigned char>(dvi[post + kPageCountOffset + 1]);
}

EngineFailure describeRun(const RunRecord& run) {
  const ChildOutcome& outcome = run.outcome;
  if (!run.started) {
    return failure(EngineFailureKind::kProgramUnavailable,
                   "pdfTeX could not be started" +
                       (outcome.startError != 0 ? ": " + errnoText(outcome.startError) : std::string()),
                   outcome.startError);
  }
  switch (outcome.ending) {
    case ChildOutcome::Ending::kTimedOut:
      return failure(EngineFailureKind::kTimeout, "TeX ran out of time");
    case ChildOutcome::Ending::kOverOutputLimit:
      return failure(EngineFailureKind::kOutputLimit, "TeX wrote more than a label may (" + kib(run.outputBound) +
                                                          " per output)");
    case ChildOutcome::Ending::kSignaled:
      if (outcome.signal == SIGXFSZ) {
        return failure(EngineFailureKind::kOutputLimit,
                       "an output of TeX grew past its bound of " + kib(run.outputBound));
      }
      return failure(EngineFailureKind::kResourceLimit,
                     std::string("pdfTeX was ended by ") +
                         (outcome.signal == SIGXCPU ? "its CPU time limit"
                                                    : "signal " + std::to_string(outcome.signal) + " (" +
                                                          ::strsignal(outcome.signal) + ")"));
    case ChildOutcome::Ending::kNotStarted:
      return failure(EngineFailureKind::kProgramUnavailable, "pdfTeX could not be started", outcome.startError);
    case ChildOutcome::Ending::kLost:
    case ChildOutcome::Ending::kExited:
      break;
  }
  int exitStatus = outcome.exitStatus;
  if (outcome.ending == ChildOutcome::Ending::kLost) {
    // The host reaped pdfTeX and the kernel kept no status: TeX's log says what its status
    // would have said. Every error TeX reports is a "! " line, and a run it finished names its
    // output last.
    if (run.dviError == 0 && run.logError == 0 && firstTeXError(run.log).found) {
      exitStatus = 1;
    } else if (run.dviError == 0 && run.logError == 0 && run.wroteDvi &&
               run.log.find("\nOutput written on ") != std::string::npos) {
      exitStatus = 0;
    } else {
      return failure(EngineFailureKind::kProgramUnavailable, "pdfTeX's exit status was lost", ECHILD);
    }
  }
  // Whatever TeX wrote must be read whole before anything is said about the label.
  if (run.dviError != 0 || run.logError != 0) {
    const int error = run.dviError != 0 ? run.dviError : run.logError;
    return failure(EngineFailureKind::kOutputUnreadable,
                   std::string("TeX's ") + (run.dviError != 0 ? "DVI" : "log") +
                       " could not be read back: " + errnoText(error),
                   error);
  }
  if (exitStatus == 0) {
    if (!run.wroteDvi) return failure(EngineFailureKind::kTeXError, "TeX made no page");
    const long pages = dviPageCount(run.dvi);
    if (pages == 1) return EngineFailure();
    if (pages < 0) {
      return failure(EngineFailureKind::kOutputUnreadable, "TeX's DVI has no readable postamble", EBADMSG);
    }
    return failure(EngineFailureKind::kTeXError, "the label shipped out " + std::to_string(pages) +
                                                     " pages; a label must be exactly one page");
  }
  const TeXErrorLines error = firstTeXError(run.log);
  if (error.found) {
    EngineFailure f = failure(EngineFailureKind::kTeXError, error.message);
    f.context = error.context;
    return f;
  }
  // No error of TeX's: pdfTeX itself could not go on (a format it cannot load, a library the
  // loader cannot find).
  const std::string said = lastLine(outcome.diagnostics);
  return failure(EngineFailureKind::kProgramUnavailable,
                 "pdfTeX ended with status " + std::to_string(exitStatus) +
                     (said.empty() ? std::string() : ": " + said));
}

bool mayComeFromTheTree(const EngineFailure& failure) {
  // An output gone missing means the run's own directory went with a cleaner, which takes the
  // tree's files as well.
  return failure.kind == EngineFailureKind::kTeXError || failure.kind == EngineFailureKind::kProgramUnavailable ||
         failure.kind == EngineFailureKind::kOutputUnreadable || failure.kind == EngineFailureKind::kNone;
}

}  // namespace tex_base
