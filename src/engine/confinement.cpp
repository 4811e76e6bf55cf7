#include "engine/confinement.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "engine/name_guard.h"
#include "engine/program_files.h"

namespace tex_base {

namespace {

// The dynamic loader's cache of library locations: one file, read at every start.
const char kLoaderCache[] = "/etc/ld.so.cache";

const char kUnconfinedNotice[] =
    "zorgraphics_util: this kernel offers no Landlock; ZOR_TEX_SANDBOX=off runs pdfTeX without it, "
    "which is safe for trusted labels only, never for labels that users type\n";

const char kNoLandlockRefusal[] =
    "this kernel offers no Landlock, so pdfTeX cannot be confined and the label is not typeset; "
    "ZOR_TEX_SANDBOX=off allows unconfined runs, for trusted labels only (unsafe for labels that users type)";

std::atomic<bool> noticeGiven(false);
std::atomic<bool> pretendGuardMissing(false);

// A readable ELF program without an interpreter: nothing would load the guard into it. A program
// that cannot be read or is no ELF file is left to fail when it is started.
bool isStaticProgram(const std::string& program) {
  const int fd = ::open(program.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::string interpreter;
  const bool elf = readElfInterpreter(fd, &interpreter);
  ::close(fd);
  return elf && interpreter.empty();
}

}  // namespace

void pretendNameGuardIsMissingForTesting(bool missing) { pretendGuardMissing.store(missing); }

Confinement currentConfinement(const EngineSettings& settings, std::string* refusal) {
  if (nameGuardPath().empty() || pretendGuardMissing.load()) {
    *refusal = nameGuardMissingReason();
    return Confinement::kRefused;
  }
  if (isStaticProgram(settings.pdftexPath)) {
    *refusal = settings.pdftexPath + " is linked statically, so the name guard cannot be loaded into it";
    return Confinement::kRefused;
  }
  if (landlockAbiVersion() > 0) return Confinement::kLandlock;
  if (settings.sandbox != SandboxMode::kOff) {
    *refusal = kNoLandlockRefusal;
    return Confinement::kRefused;
  }
  if (!noticeGiven.exchange(true)) {
    const ssize_t written = ::write(STDERR_FILENO, kUnconfinedNotice, std::strlen(kUnconfinedNotice));
    (void)written;
  }
  return Confinement::kWithoutLandlock;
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
  // The loader maps it before anything of pdfTeX runs; without it the run must not start.
  ok = ok && !nameGuardPath().empty() && ruleset->allow(nameGuardPath(), PathAccess::kRead);
  for (const std::string& directory : readableDirectories) ok = ok && ruleset->allow(directory, PathAccess::kRead);
  for (const std::string& file : writableFiles) ok = ok && ruleset->allow(file, PathAccess::kWriteExisting);
  return ok;
}

}  // namespace tex_base
