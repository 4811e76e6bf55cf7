#include "engine/confinement.h"

#include <unistd.h>

#include <atomic>
#include <cstring>

#include "engine/program_files.h"

namespace tex_base {

namespace {

// The dynamic loader's cache of library locations: one file, read at every start.
const char kLoaderCache[] = "/etc/ld.so.cache";

const char kUnconfinedNotice[] =
    "zorgraphics_util: this kernel offers no Landlock; pdfTeX runs confined by TeX's own file checks "
    "only (ZOR_TEX_SANDBOX=require refuses to typeset instead)\n";

std::atomic<bool> noticeGiven(false);

}  // namespace

Confinement currentConfinement(SandboxMode mode) {
  if (landlockAbiVersion() > 0) return Confinement::kLandlock;
  if (mode == SandboxMode::kRequire) return Confinement::kRefused;
  if (!noticeGiven.exchange(true)) {
    const ssize_t written = ::write(STDERR_FILENO, kUnconfinedNotice, std::strlen(kUnconfinedNotice));
    (void)written;
  }
  return Confinement::kTeXOnly;
}

bool buildRunRuleset(const std::string& program, const std::vector<std::string>& readableDirectories,
                     const std::vector<std::string>& writableFiles, LandlockRuleset* ruleset) {
  ProgramStartFiles start;
  if (!programStartFiles(program, &start) || !ruleset->create()) return false;
  bool ok = ruleset->allow(start.program, PathAccess::kExecute);
  if (!start.interpreter.empty()) ok = ok && ruleset->allow(start.interpreter, PathAccess::kExecute);
  for (const std::string& library : start.libraries) ok = ok && ruleset->allow(library, PathAccess::kRead);
  // Without the cache the loader searches its directories, which it may not read: a system
  // without one must still start the program, so a missing cache is no failure here.
  if (::access(kLoaderCache, F_OK) == 0) ok = ok && ruleset->allow(kLoaderCache, PathAccess::kRead);
  for (const std::string& directory : readableDirectories) ok = ok && ruleset->allow(directory, PathAccess::kRead);
  for (const std::string& file : writableFiles) ok = ok && ruleset->allow(file, PathAccess::kWriteExisting);
  return ok;
}

}  // namespace tex_base
