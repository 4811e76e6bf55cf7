/*
 * Runs `program --version` as a confined child with a ten-second, 1 GiB limit and remembers its
 * first output line per program in a map guarded by a function-local mutex. The mutex is held
 * across the child's run, so concurrent callers wait for each other.
 */
#include "engine/program_version.h"

#include <chrono>
#include <map>
#include <mutex>

#include "engine/child_process.h"

namespace tex_base {

namespace {

const std::size_t kLongestVersionOutput = 1 << 14;
const std::size_t kLongestVersionLine = 256;

}  // namespace

std::string programVersionLine(const std::string& program) {
  static std::mutex mutex;
  // Never destroyed: usable while the process exits.
  static std::map<std::string, std::string>* known = new std::map<std::string, std::string>;
  std::lock_guard<std::mutex> lock(mutex);
  const auto found = known->find(program);
  if (found != known->end()) return found->second;
  ChildSetup setup;
  setup.program = program;
  setup.arguments = {program, "--version"};
  setup.standardOutputToDiagnostics = true;
  ChildLimits limits;
  limits.wallClock = std::chrono::milliseconds(10000);
  limits.addressSpaceBytes = 1ull << 30;
  limits.fileSizeBytes = 0;
  limits.cpuSeconds = 10;
  limits.openFiles = 64;
  const ChildOutcome outcome = runConfinedChild(setup, limits, kLongestVersionOutput);
  // A status the host took (see ChildProcess) leaves the output to judge by.
  const bool exited = outcome.ending == ChildOutcome::Ending::kExited && outcome.exitStatus == 0;
  // A lost status is accepted even with no output; the empty-line check below then turns that into
  // "".
  if (!exited && outcome.ending != ChildOutcome::Ending::kLost) return std::string();
  // With no newline, find gives npos and the whole output is the line; "pdfTeX 3.14\r\n" ends as
  // "pdfTeX 3.14".
  std::string line = outcome.diagnostics.substr(0, outcome.diagnostics.find('\n'));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  // A line over 256 characters is refused, not cut short, and is not stored.
  if (line.empty() || line.size() > kLongestVersionLine) return std::string();
  known->emplace(program, line);
  return line;
}

}  // namespace tex_base
